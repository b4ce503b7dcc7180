#pragma once

#include "Lv2Headers.h"
#include "Lv2HostTime.h"

#include <vector>

/** The plug-in's copy of the host's control sequence for one instance, in which every
    time position is complete and a rolling transport has one in every block (see
    Lv2HostTime). Runs on the audio thread: its buffer is allocated up front. */
class Lv2ControlInput
{
public:
    Lv2ControlInput (const LV2_URID_Map& map, double sampleRate);

    /** Forgets the transport, as after the host activates the plug-in. */
    void reset() noexcept;

    /** The sequence for the framework to read in a block: the completed copy of the
        host's events that lie wholly inside the host's sequence (see Lv2AtomBounds) and
        fit the copy. The rest is dropped: the framework never reads the host's own. */
    const LV2_Atom_Sequence* complete (const LV2_Atom_Sequence& host, uint32_t numSamples) noexcept;

    /** Ends a block of the given length. */
    void advance (uint32_t numSamples) noexcept;

private:
    struct Urids
    {
        explicit Urids (const LV2_URID_Map& map);

        LV2_URID object, blank, boolean, integer, longInteger, real, doubleReal, sequence,
                 position, frame, speed, bar, barBeat, beat, beatUnit, beatsPerBar, beatsPerMinute;
    };

    bool isPosition (const LV2_Atom& atom) const noexcept;
    std::optional<double> real (const LV2_Atom* atom) const noexcept;
    std::optional<int64_t> integer (const LV2_Atom* atom) const noexcept;
    Lv2Position readPosition (const LV2_Atom& atom) const noexcept;
    void writePosition (int64_t frames, const Lv2Position& position) noexcept;

    LV2_URID_Map map;
    Urids urids;
    LV2_Atom_Forge forge;
    std::vector<uint64_t> buffer;
    Lv2HostTime time;
};
