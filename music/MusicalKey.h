#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** A major or minor key: its tonic's pitch class and its mode. */
struct MusicalKey
{
    int tonic = 0;      ///< pitch class, 0 = C, 11 = B
    bool minor = false;

    /** "G major", "C# minor": the spelling key signatures use (Db, Eb, F#, Ab, Bb major;
        C#, Eb, F#, G#, Bb minor). */
    juce::String name() const;

    /** Reads a name as name() writes it, also with the enharmonic root ("Gb major",
        "D# minor") or a music sign; nothing for any other text. */
    static std::optional<MusicalKey> fromName (const juce::String& text);

    /** 0 to 23: the majors from C, then the minors from C; fromIndex is its inverse. */
    int index() const noexcept { return tonic + (minor ? 12 : 0); }
    static MusicalKey fromIndex (int index) noexcept;

    static constexpr int numKeys = 24;

    bool operator== (const MusicalKey& other) const noexcept { return tonic == other.tonic && minor == other.minor; }
    bool operator!= (const MusicalKey& other) const noexcept { return ! operator== (other); }
};
