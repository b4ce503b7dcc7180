#pragma once

#include "MusicalKey.h"

#include <juce_core/juce_core.h>

/** Chord symbols written as Nashville numbers: the root's scale degree in the key,
    then the quality exactly as written, then "/" and the bass's degree: G7/B in C is
    57/7, Am7 is 6m7, Bb is b7. Degrees count from the tonic in major and in minor
    keys alike (A minor: Am is 1m, C is b3, E7 is 57), flats for the degrees off the
    major scale, and #4 between 4 and 5. */
namespace NashvilleNumbers
{
    /** "1" to "7" with b and #: the name of a degree, semitones above the tonic. */
    juce::String degreeName (int semitonesAboveTonic);

    /** The symbol as a number in the key; text the chord model does not read, and N.C., unchanged. */
    juce::String numberOf (const juce::String& chordText, MusicalKey key);
}
