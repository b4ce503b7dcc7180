/*
 * Converts chord indices to intervals, pitch-class masks and symbols, and symbols back to indices.
 * An index is the quality times 12 plus the root, so both name tables must keep the order of the
 * Quality enum and of the pitch classes from C.
 */
#include "ChordVocabulary.h"

namespace ChordVocabulary
{
    namespace
    {
        const char* const rootNames[12] = { "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
        const char* const suffixes[numQualities] = { "", "m", "7", "maj7", "m7", "dim", "m7b5", "sus4" };
    }

    std::array<int, 4> intervalsOf (Quality q) noexcept
    {
        switch (q)
        {
            case major:          return { 0, 4, 7, -1 };
            case minor:          return { 0, 3, 7, -1 };
            case dominant7:      return { 0, 4, 7, 10 };
            case major7:         return { 0, 4, 7, 11 };
            case minor7:         return { 0, 3, 7, 10 };
            case diminished:     return { 0, 3, 6, -1 };
            case halfDiminished: return { 0, 3, 6, 10 };
            case sus4:           return { 0, 5, 7, -1 };
            case numQualities:   break;
        }

        return { -1, -1, -1, -1 };
    }

    int pitchClassesOf (int chord) noexcept
    {
        if (chord < 0 || chord >= noChord)
            return 0;

        int mask = 0;

        // G7 is index 2 * 12 + 7 = 31: its tones 7, 11, 14 and 17 wrap to pitch classes 7, 11, 2
        // and 5.
        for (const auto interval : intervalsOf (qualityOf (chord)))
            if (interval >= 0)
                mask |= 1 << ((rootOf (chord) + interval) % 12);

        return mask;
    }

    juce::String symbolOf (int chord)
    {
        if (chord < 0 || chord >= noChord)
            return "N.C.";

        return juce::String (rootNames[rootOf (chord)]) + suffixes[qualityOf (chord)];
    }

    juce::String symbolOf (int chord, int bass)
    {
        if (bass < 0 || bass >= 12 || chord < 0 || chord >= noChord)
            return symbolOf (chord);

        return symbolOf (chord) + "/" + rootNames[bass];
    }

    // Compares against symbolOf for each index, so the spelling must match exactly: "C#" and "C/E"
    // give -1, while "N.C." gives noChord.
    int parse (const juce::String& symbol)
    {
        for (int chord = 0; chord < numChords; ++chord)
            if (symbolOf (chord) == symbol)
                return chord;

        return -1;
    }
}
