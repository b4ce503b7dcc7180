#pragma once

#include "BeatChordTracker.h"
#include "ChordEvidence.h"

/** Which chords a step may still be heard as from its bar line: a chord struck
    there over its seventh in the bass ("C/B", "Am/G": its root among the upper
    notes) is the bar's chord while that bass rings on and the upper notes fit it
    nearly as well as any chord, though they alone may spell another (E G over B
    is also Em). The tracker keeps the chord in force at the bar line over such
    steps (see BeatChordTracker::addStep). */
class BarHold
{
public:
    /** Starts a stretch of music with no bar line heard yet. */
    void reset() noexcept { barBass = -1; }

    /** Marks in result the chords this step holds from its bar line; barLine is
        true for a bar's first step, which sets the bass the hold lasts over. */
    void assess (const ChordEvidence&, const BeatChroma&, bool barLine, BeatChordTracker::Held& result);

private:
    int barBass = -1;
};
