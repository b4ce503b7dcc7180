#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The chords the recogniser can name: twelve roots times eight qualities, and
    "N.C." for beats where nothing harmonic sounds. A chord is an index into this
    list, so the tracker's state is one small integer. */
namespace ChordVocabulary
{
    enum Quality { major, minor, dominant7, major7, minor7, diminished, halfDiminished, sus4, numQualities };

    constexpr int numChords = 12 * numQualities + 1;
    constexpr int noChord = numChords - 1;

    constexpr int indexOf (int root, Quality q) noexcept { return (int) q * 12 + ((root % 12) + 12) % 12; }
    constexpr int rootOf (int chord) noexcept { return chord % 12; }
    constexpr Quality qualityOf (int chord) noexcept { return (Quality) (chord / 12); }

    /** Chord tones as semitones above the root; unused entries are -1. */
    std::array<int, 4> intervalsOf (Quality) noexcept;

    /** The chord's tones as pitch classes, bit 0 for C; none for N.C. */
    int pitchClassesOf (int chord) noexcept;

    /** The symbol as a lead sheet writes it: "C", "Am", "G7", "Fmaj7", "Dm7",
        "Bdim", "Em7b5", "Esus4", "N.C."; roots spelt C Db D Eb E F F# G Ab A Bb B. */
    juce::String symbolOf (int chord);

    /** The symbol over a slash bass ("C/E"), the bass spelt as a root is; bass -1
        (or N.C.) writes the chord alone. */
    juce::String symbolOf (int chord, int bass);

    /** The chord of a symbol written as symbolOf writes it; -1 for anything else. */
    int parse (const juce::String& symbol);
}
