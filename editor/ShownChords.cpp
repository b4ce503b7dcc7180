/*
 * Caches the notes as the chord view shows them; update must run before the text lookups, which
 * answer from its last result.
 */
#include "ShownChords.h"

const std::vector<Note>& ShownChords::update (const std::vector<Note>& notes, std::optional<MusicalKey> setKey,
                                              ChordDisplay::View newView)
{
    // The caller's own vector is returned here, so the result lives only as long as that does.
    if (newView.showsStoredText())
    {
        view = newView;
        display.reset();
        source.clear();
        shown.clear();
        return notes;
    }

    if (! display || newView != view || setKey != key || notes != source)
    {
        view = newView;
        key = setKey;
        source = notes;
        display.emplace (notes, setKey, newView);
        shown = display->shownNotes (notes);
    }

    return shown;
}

juce::String ShownChords::textOf (const Note& note) const
{
    return display ? display->shownText (note) : note.text;
}

juce::String ShownChords::textAt (size_t index, const Note& note) const
{
    // A note changed since the last update no longer equals its source and is worked out singly.
    if (display && index < source.size() && source[index] == note)
        return shown[index].text;

    return textOf (note);
}
