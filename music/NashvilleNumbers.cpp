/*
 * Rewrites a chord symbol as scale degrees: it is parsed, its root and bass are measured from the
 * tonic, and its quality is joined to the root's degree.
 */
#include "NashvilleNumbers.h"

#include "ChordSymbol.h"

namespace NashvilleNumbers
{
    juce::String degreeName (int semitonesAboveTonic)
    {
        static const char* const names[] = { "1", "b2", "2", "b3", "3", "4", "#4", "5", "b6", "6", "b7", "7" };
        return names[((semitonesAboveTonic % 12) + 12) % 12];
    }

    juce::String numberOf (const juce::String& chordText, MusicalKey key)
    {
        const auto symbol = ChordSymbol::parse (chordText);

        if (! symbol || symbol->noChord)
            return chordText;

        // The difference may be negative: E7 in A minor gives 4 - 9 = -5, which degreeName wraps
        // to 7, the "5".
        auto number = ChordSymbol::joinRootAndQuality (degreeName (symbol->root - key.tonic), symbol->quality);

        if (symbol->hasSlashBass)
            number << "/" << degreeName (symbol->bass - key.tonic);

        return number;
    }
}
