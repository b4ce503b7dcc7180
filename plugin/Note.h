#pragma once

#include <juce_core/juce_core.h>

/** One item pinned to a musical position: a text note or a chord symbol. */
struct Note
{
    double ppq = 0.0;   ///< position in quarter notes from the start of the song
    juce::String text;  ///< free text, or the chord symbol
    bool chord = false; ///< true for a chord symbol

    bool operator== (const Note& other) const noexcept
    {
        return juce::exactlyEqual (ppq, other.ppq) && text == other.text && chord == other.chord;
    }

    bool operator!= (const Note& other) const noexcept { return ! operator== (other); }
};
