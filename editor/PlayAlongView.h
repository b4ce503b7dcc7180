#pragma once

#include "plugin/Note.h"

#include <juce_graphics/juce_graphics.h>
#include <vector>

/** The play-along view: the chord at the playhead in large type, the next chord
    beside it, a row of beat marks counting down to the change, and the section
    (the last text note) above them. What is shown is worked out from the notes and
    the playhead alone, so it does not depend on the editor's scroll or zoom. */
namespace PlayAlongView
{
    /** What the view shows at one playhead position. Indices are into the notes given. */
    struct Moment
    {
        int currentChord = -1;      ///< the last chord at or before the playhead (the later index on a tie), or -1
        int nextChord = -1;         ///< the chord that will be current next, or -1 after the last
        int section = -1;           ///< the last text note at or before the playhead, or -1
        int beats = 0;              ///< beat marks: the beats from the current chord to the next; before the
                                    ///< first chord, those left from the playhead's beat; 0 without a next chord
        int beatsPassed = 0;        ///< how many of the marks lie wholly before the playhead's beat
        double firstBeatPpq = 0.0;  ///< position of the first mark
        double beatLength = 1.0;    ///< quarter notes per mark: 4 / denominator
    };

    /** The moment at a playhead position, in a time signature. A signature that does not
        give a positive beat leaves the beat marks out. */
    Moment momentAt (const std::vector<Note>& notes, double playheadPpq, int numerator, int denominator);

    /** Whether the mark at index begins a bar of the signature (bars run from position 0). */
    bool markStartsBar (const Moment& moment, int mark, int numerator);

    /** Where the view's parts go in a lane rectangle. Fonts scale with the lane's height;
        a symbol too wide for its room is set smaller until it fits. */
    struct Layout
    {
        juce::Rectangle<float> section;         ///< the section text's box
        float baseline = 0.0f;                  ///< shared by both chords
        float currentX = 0.0f, currentWidth = 0.0f, currentFontHeight = 0.0f;
        float nextX = 0.0f, nextWidth = 0.0f, nextFontHeight = 0.0f;
        juce::Rectangle<float> currentBar, nextBar; ///< the accent bars left of each chord
        juce::Rectangle<float> beatRow;         ///< the room for the beat marks
    };

    /** The layout for these texts; an empty text is a chord that is not shown. */
    Layout layOut (juce::Rectangle<float> lane, const juce::String& currentText, const juce::String& nextText);

    /** Draws the view into the lane rectangle, in place of the labels. */
    void paint (juce::Graphics& g, juce::Rectangle<float> lane, const std::vector<Note>& notes,
                double playheadPpq, int numerator, int denominator);
}
