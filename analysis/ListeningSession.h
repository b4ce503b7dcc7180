#pragma once

#include "ChordRecogniser.h"
#include "plugin/Note.h"

#include <functional>
#include <vector>

/** Turns recognised beats into chord notes for the lane, on the message thread:
    a note at each beat where the recognised chord changes, with the rule that
    chords already on the lane are the user's and win. Within one stretch of
    continuous playback (a segment), no chord is added within one beat of a
    chord that was there before the stretch began; the first beat of a stretch
    adds nothing when the lane already shows that chord there. */
class ListeningSession
{
public:
    using NotesSink = std::function<void (const std::vector<Note>&, const juce::String& stepName, int joinStepId)>;

    /** Calls its argument with the note list, read where it is. */
    using LaneReader = std::function<void (const std::function<void (const std::vector<Note>&)>&)>;

    /** The undo step's name for the chords of a pass. */
    static juce::String stepName() { return "Listen for chords"; }

    /** Hands the notes for beats to sink, one call per play pass in the batch,
        with the pass number as the step to join; lane is the note list now. */
    void add (const std::vector<RecognisedBeat>& beats, const std::vector<Note>& lane, const NotesSink& sink);

    /** The same, with the lane read in place by readLane (an empty lane without
        one); sink is called once the reading is over, so it may change the lane. */
    void add (const std::vector<RecognisedBeat>& beats, const LaneReader& readLane, const NotesSink& sink);

private:
    /** True when notes hold a chord within one beat of candidate that this segment did not add. */
    bool isBlocked (const Note& candidate, double beatLength, const std::vector<Note>& notes) const;
    static juce::String chordShownAt (double ppq, const std::vector<Note>& lane, const std::vector<Note>& adding);

    int segment = 0;
    int previousChord = -1, previousBass = -1;
    std::vector<Note> addedInSegment;
};
