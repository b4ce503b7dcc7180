/*
 * Turns keys into names and index numbers and back; names are read through ChordSymbol, so the
 * root spellings taken are those the chord parser reads.
 */
#include "MusicalKey.h"

#include "ChordSymbol.h"

juce::String MusicalKey::name() const
{
    static const char* const majors[] = { "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    static const char* const minors[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };
    // A remainder keeps its sign in C++, so 12 is added before the second one: a tonic of -1 gives
    // 11, B, not an index before the table.
    const auto pitch = ((tonic % 12) + 12) % 12;
    return juce::String (minor ? minors[pitch] : majors[pitch]) + (minor ? " minor" : " major");
}

std::optional<MusicalKey> MusicalKey::fromName (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto mode = trimmed.fromLastOccurrenceOf (" ", false, false);

    if (mode != "major" && mode != "minor")
        return std::nullopt;

    // The root read as a chord symbol of its own: a bare note name is a major triad.
    const auto rootText = trimmed.upToLastOccurrenceOf (" ", false, false).trim();
    const auto root = ChordSymbol::parse (rootText);

    if (! root || root->noChord || root->hasSlashBass || root->quality.isNotEmpty())
        return std::nullopt;

    return MusicalKey { root->root, mode == "minor" };
}

MusicalKey MusicalKey::fromIndex (int index) noexcept
{
    // Wraps in both directions: 26 becomes 2, D major, and -1 becomes 23, B minor.
    const auto wrapped = ((index % numKeys) + numKeys) % numKeys;
    return { wrapped % 12, wrapped >= 12 };
}
