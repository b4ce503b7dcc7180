#pragma once

#include "Lv2Headers.h"

#include <cstddef>
#include <cstdint>

/** What a host's atoms claim about their own sizes, checked before anything reads them.

    An atom's size is the host's word: an event near 2^32 bytes long wraps 32-bit
    arithmetic such as the forge's bounds check, and a smaller lie reads past the host's
    buffer. Every size is checked here in 64-bit arithmetic against what holds it. */
class Lv2AtomBounds
{
public:
    /** Calls visit for each event of the sequence that lies wholly inside it, in order, up
        to the first that does not: past that one nothing shows where the next begins.
        A sequence of another type, or too short for its body, has no events. */
    template <typename Visit>
    static void forEachEvent (const LV2_Atom_Sequence& sequence, LV2_URID sequenceType, Visit&& visit)
    {
        if (sequence.atom.type != sequenceType || sequence.atom.size < sizeof (LV2_Atom_Sequence_Body))
            return;

        const auto* body = reinterpret_cast<const uint8_t*> (&sequence.body);
        const uint64_t end = sequence.atom.size;

        for (uint64_t at = sizeof (LV2_Atom_Sequence_Body); at < end;)
        {
            const auto length = eventLength (body, at, end);

            if (length == 0)
                return;

            visit (*reinterpret_cast<const LV2_Atom_Event*> (body + at));
            at += length;
        }
    }

    /** Whether the atom is an object (or blank) whose size holds the object's header and
        every property it lists, each value whole; only such an object may be read. */
    static bool isWholeObject (const LV2_Atom& atom, LV2_URID objectType, LV2_URID blankType) noexcept;

    /** The bytes an atom of this body size takes in a sequence or object, padded to 8. */
    static constexpr uint64_t padded (uint64_t bytes) noexcept { return (bytes + 7u) & ~uint64_t { 7 }; }

private:
    /** The padded length of the event at this offset of a sequence body ending at end, or
        0 when its header or its body reaches past the end. */
    static uint64_t eventLength (const uint8_t* body, uint64_t at, uint64_t end) noexcept;
};
