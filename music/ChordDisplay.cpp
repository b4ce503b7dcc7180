#include "ChordDisplay.h"

#include "ChordSymbol.h"
#include "NashvilleNumbers.h"

ChordDisplay::ChordDisplay (const std::vector<Note>& notes, std::optional<MusicalKey> keySet, View viewToShow)
    : found (notes), setKey (keySet), view (viewToShow)
{
    view.capo = juce::jlimit (0, maxCapo, view.capo);
}

std::optional<MusicalKey> ChordDisplay::songKey() const
{
    return setKey ? setKey : found.songKey();
}

std::optional<MusicalKey> ChordDisplay::keyAt (double ppq) const
{
    return setKey ? setKey : found.keyAt (ppq);
}

juce::String ChordDisplay::shownText (const Note& note) const
{
    if (! note.chord || view.showsStoredText())
        return note.text;

    if (view.numbers)
    {
        const auto key = keyAt (note.ppq);
        return key ? NashvilleNumbers::numberOf (note.text, *key) : note.text;
    }

    // The capo raises every fret: the shape is the sounding chord that many semitones down.
    return ChordSymbol::transpose (note.text, -view.capo);
}

std::vector<Note> ChordDisplay::shownNotes (const std::vector<Note>& notes) const
{
    auto shown = notes;

    for (auto& note : shown)
        note.text = shownText (note);

    return shown;
}
