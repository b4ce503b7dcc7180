#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** What a lead-sheet chord symbol such as "F#m7b5/A" means: root, slash bass and
    chord tones. Pure music theory: no GUI, no plug-in state.

    The text a user typed is never rewritten; only transposition changes the root
    and bass letters and leaves everything between them as written. */
struct ChordSymbol
{
    bool noChord = false;         ///< "N.C.": root, bass and intervals are then unused
    int root = 0;                 ///< pitch class of the root, 0 = C, 11 = B
    int bass = 0;                 ///< pitch class of the bass: the slash note, or the root
    bool hasSlashBass = false;    ///< written with "/" and a note name
    juce::String quality;         ///< what stands between root and slash, exactly as written ("m7b5")
    std::vector<int> intervals;   ///< chord tones as semitones above the root, 0..11, ascending, unique; starts with 0

    /** Reads a symbol; nothing when the text is not a chord symbol this model knows
        (empty text, free text such as "Chorus", "H7"). Surrounding white space is ignored. */
    static std::optional<ChordSymbol> parse (const juce::String& text);

    /** The text with its root and bass moved by the given number of semitones and
        spelt anew; any text that parse refuses, and "N.C.", come back unchanged. */
    static juce::String transpose (const juce::String& text, int semitones);

    /** A root name followed by what stands after it. A quality that begins with an
        accidental ("b5", "#11") after a bare letter would be read as part of the root
        ("C" and "#11" would be C#11), so its leading alteration is then written in
        parentheses: C(#11). */
    static juce::String joinRootAndQuality (const juce::String& root, const juce::String& quality);

    /** The name of a pitch class: C Db D Eb E F F# G Ab A Bb B, or with
        preferSharps the black keys as C# D# F# G# A#. */
    static juce::String spell (int pitchClass, bool preferSharps);
};
