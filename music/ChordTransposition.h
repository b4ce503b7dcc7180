#pragma once

#include "plugin/Note.h"

#include <utility>
#include <vector>

/** Moving every chord symbol of a note list, worked out without changing the list,
    so that the caller can apply the result as one step. */
namespace ChordTransposition
{
    /** The chords that a move by the given number of semitones changes, as pairs of
        index and new text, in index order. Text notes, chords the model cannot read
        and "N.C." are never in it. */
    std::vector<std::pair<int, juce::String>> changedTexts (const std::vector<Note>& notes, int semitones);
}
