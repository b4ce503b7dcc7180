#pragma once

#include <cstdint>
#include <optional>

/** One time:Position of the LV2 time extension; a field the host leaves out is empty. */
struct Lv2Position
{
    std::optional<int64_t> frame;
    float speed = 0.0f;                   ///< 0 when stopped, 1 when rolling
    std::optional<int64_t> bar;           ///< bars from the start, 0 for the first
    std::optional<double> barBeat;        ///< beats into the bar
    std::optional<double> beat;           ///< running position, in quarter notes as the framework reads it
    std::optional<int> beatUnit;          ///< note value of a beat: 4 for quarters
    std::optional<double> beatsPerBar;
    std::optional<double> beatsPerMinute;
};

/** Completes a host's time positions for the framework's LV2 wrapper, which reads the
    playhead only from time:beat and only in a block that carries a position. Ardour and
    jalv send time:bar and time:barBeat instead, and jalv sends a position only when the
    transport changes, so without this the playhead would stand still while they play.
    Qtractor sends time:beat as the whole beat in the bar, counted from 1, and
    time:barBeat as the beats before the bar, once a beat: read as the framework reads
    them, its playhead would run within the first bar.

    Runs on the audio thread: no allocation, no locks. */
class Lv2HostTime
{
public:
    explicit Lv2HostTime (double sampleRate) noexcept;

    /** Forgets the transport, as after the host activates the plug-in. */
    void reset() noexcept;

    /** Takes a position the host sent at a sample offset of the current block and returns
        it with time:beat as the song position in quarter notes, filled in from bar, beat
        in the bar and meter when it lacks one, or read from Qtractor's form. */
    Lv2Position received (const Lv2Position& fromHost, uint32_t offset) noexcept;

    /** For a block that carries no position: where the rolling transport is now, moved on
        from the last one received at its tempo and speed; empty when stopped or unknown. */
    std::optional<Lv2Position> extrapolated() const noexcept;

    /** Ends a block of the given length. */
    void advance (uint32_t numSamples) noexcept;

private:
    double fractionOfBeat (const Lv2Position& position, double wholeBeats, double quarters) const noexcept;

    double sampleRate;
    std::optional<Lv2Position> last;   ///< as it stands at sample lastOffset of the block
    uint32_t lastOffset = 0;
    double exactFrame = 0.0;           ///< the frame before rounding, so fractional speeds add up
    double quartersPerBeat = 1.0;      ///< for time:beat's advance: 1 when the host sent it itself
    std::optional<double> lastWholeBeats;   ///< the beats before the beat Qtractor last named
};
