#pragma once

#include "KeyFinder.h"
#include "MusicalKey.h"
#include "plugin/Note.h"

#include <optional>
#include <vector>

/** What a chord label shows under the view settings: the stored text, the chord as
    a Nashville number in the key, or the shape a guitar with a capo plays. The lane,
    the play-along view and the chart exports all take their text from here; the
    stored chords never change.

    The numbers are in the key the user set, else in the key found for the section
    the chord lies in. With numbers on, the capo changes nothing: the numbers are
    the same for every shape. */
class ChordDisplay
{
public:
    struct View
    {
        bool numbers = false;
        int capo = 0;            ///< frets, 0 to maxCapo

        bool showsStoredText() const noexcept { return ! numbers && capo == 0; }
        bool operator== (const View& o) const noexcept { return numbers == o.numbers && capo == o.capo; }
        bool operator!= (const View& o) const noexcept { return ! operator== (o); }
    };

    static constexpr int maxCapo = 11;

    /** The display of these notes; setKey is the key the user set, or nothing to use the found one. */
    ChordDisplay (const std::vector<Note>& notes, std::optional<MusicalKey> setKey, View view);

    /** The song's key: the one set, else the one found; nothing when neither is. */
    std::optional<MusicalKey> songKey() const;

    /** The key the numbers take at a position. */
    std::optional<MusicalKey> keyAt (double ppq) const;

    /** A text note's text as it is; a chord's text under the view. */
    juce::String shownText (const Note& note) const;

    /** The notes in the same order, positions and kinds, each with its shown text. */
    std::vector<Note> shownNotes (const std::vector<Note>& notes) const;

    /** The key the notes' chords give, whatever the user set. */
    const KeyFinder& foundKeys() const noexcept { return found; }

private:
    KeyFinder found;
    std::optional<MusicalKey> setKey;
    View view;
};
