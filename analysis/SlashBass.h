#pragma once

#include "ChordVocabulary.h"

/** Decides, beat by beat along the recognised chords, when a chord is written
    over a bass other than its root ("C/E", "Am/G"): only when the bass is one of
    the chord's own tones or its seventh, holds for the whole beat and the beat
    after it, and the chord is plainly what the beat sounds. A bass that moves
    every beat (a walking line, root and fifth in turn) leaves the chord as it
    was, so the lane does not fill with a new symbol each beat. */
class SlashBass
{
public:
    /** What one beat tells about its bass. */
    struct Beat
    {
        int bassNote = -1;      ///< pitch class held under the whole beat; -1 when it changes or is unclear
        bool chordClear = false; ///< the chord written is the best match in every part of the beat
    };

    /** Starts a stretch of music with no chord before it. */
    void reset() noexcept;

    /** The bass to write after the slash for this beat's chord, or -1 for none;
        next is the beat after it, with bassNote -1 when it is not heard yet. */
    int bassFor (int chord, const Beat& beat, const Beat& next) noexcept;

    /** True when bassNote may stand after a slash under chord: a chord tone other
        than the root, or a seventh above the root. */
    static bool fitsUnder (int chord, int bassNote) noexcept;

    /** The chord to write over bass: a seventh chord over its own seventh is its
        triad ("C/B", not "Cmaj7/B"), since that seventh is the bass line's note. */
    static int chordOver (int chord, int bass) noexcept;

private:
    int chord = -1, bass = -1;
};
