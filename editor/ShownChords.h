#pragma once

#include "music/ChordDisplay.h"

#include <optional>
#include <vector>

/** The editor's notes as the lane and the play-along view show them under the view
    settings, worked out again only when the notes, the set key or the view change.
    Under the plain view the notes are shown as they are and nothing is kept. */
class ShownChords
{
public:
    /** Brings the shown notes up to date and returns them: the notes themselves under the plain view. */
    const std::vector<Note>& update (const std::vector<Note>& notes, std::optional<MusicalKey> setKey, ChordDisplay::View view);

    /** The text a note shows under the view and keys of the last update. */
    juce::String textOf (const Note& note) const;

    /** The same for the note at index of the notes last updated with, taken from what was worked out then. */
    juce::String textAt (size_t index, const Note& note) const;

private:
    std::vector<Note> source, shown;
    std::optional<MusicalKey> key;
    ChordDisplay::View view;
    std::optional<ChordDisplay> display;
};
