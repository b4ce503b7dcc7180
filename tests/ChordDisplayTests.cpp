/*
 * Checks how chord text is rewritten for display: as a degree of a key, as the shape played behind
 * a capo, or not at all. Two tables drive the single-chord tests. The later tests build whole
 * lanes of notes, because without a set key the display works the key out from the lane's own
 * chords.
 */
#include "TestHelpers.h"
#include "music/ChordDisplay.h"
#include "music/NashvilleNumbers.h"

namespace
{
    MusicalKey key (const char* name) { return *MusicalKey::fromName (name); }

    struct NumberCase
    {
        const char* chord;
        const char* key;
        const char* number;
    };

    // Degrees count semitones up from the tonic and are named against the major scale even in
    // minor: C in A minor is 3 up, so b3. Only the root and a slash bass are replaced, so Db7(#9)
    // in C gives b2 followed by 7(#9).
    const NumberCase numberCases[] = {
        { "C",        "C major",  "1" },
        { "F",        "C major",  "4" },
        { "G",        "C major",  "5" },
        { "Am",       "C major",  "6m" },
        { "Dm7",      "C major",  "2m7" },
        { "G/B",      "C major",  "5/7" },
        { "Bb",       "C major",  "b7" },
        { "G7",       "C major",  "57" },
        { "F#m7b5",   "C major",  "#4m7b5" },
        { "Ebmaj7",   "C major",  "b3maj7" },
        { "C/E",      "C major",  "1/3" },
        { "Db7(#9)",  "C major",  "b27(#9)" },
        { "D",        "G major",  "5" },
        { "F#dim7",   "G major",  "7dim7" },
        { "E-7",      "G major",  "6-7"  },    // what stands after the root stays as typed
        { "C#m",      "E major",  "6m" },
        { "Dbm",      "E major",  "6m" },      // the spelling of the root does not matter
        { "Am",       "A minor",  "1m" },
        { "C",        "A minor",  "b3" },
        { "E7",       "A minor",  "57" },
        { "F/A",      "A minor",  "b6/1" },
        { "G",        "A minor",  "b7" },
        { "Bbm6",     "Eb major", "5m6" },
        { "N.C.",     "C major",  "N.C." },
        { "riff",     "C major",  "riff" },
        { "H7",       "C major",  "H7" },
    };

    struct CapoCase
    {
        const char* chord;
        int capo;
        const char* shape;
    };

    // Each shape is the chord lowered by the capo's semitones, wrapping below C: C with capo 3 is
    // 0 - 3 = -3, which is 9, A. A slash bass moves along.
    const CapoCase capoCases[] = {
        { "Eb",       3,  "C" },
        { "Bb",       1,  "A" },
        { "F#m7",     2,  "Em7" },
        { "Ab/C",     1,  "G/B" },
        { "C",        3,  "A" },
        { "C",        11, "Db" },
        { "Db",       1,  "C" },
        { "G",        0,  "G" },
        { "N.C.",     5,  "N.C." },
        { "Chorus",   2,  "Chorus" },
    };
}

TEST (NashvilleNumbers, ChordsInTheirKey)
{
    for (const auto& c : numberCases)
        EXPECT_EQ (NashvilleNumbers::numberOf (c.chord, key (c.key)), juce::String (c.number)) << c.chord << " in " << c.key;
}

TEST (NashvilleNumbers, DegreeNamesWrapRound)
{
    const char* const names[] = { "1", "b2", "2", "b3", "3", "4", "#4", "5", "b6", "6", "b7", "7" };

    // In C++ -1 % 12 is -1, so 12 is added before the second remainder: -1 becomes 11, named 7.
    for (int semitones = -24; semitones < 24; ++semitones)
        EXPECT_EQ (NashvilleNumbers::degreeName (semitones), juce::String (names[((semitones % 12) + 12) % 12])) << semitones;
}

TEST (ChordDisplay, CapoShowsTheShapes)
{
    for (const auto& c : capoCases)
    {
        // Every case is flagged as a chord, so N.C. and Chorus must survive by how their text
        // reads.
        const std::vector<Note> notes { { 0.0, c.chord, true } };
        const ChordDisplay display (notes, std::nullopt, { false, c.capo });
        EXPECT_EQ (display.shownText (notes[0]), juce::String (c.shape)) << c.chord << " capo " << c.capo;
    }
}

TEST (ChordDisplay, NumbersTakeTheSetKeyElseTheSectionsKey)
{
    // A verse in C and a chorus a step up, each twice through I V vi IV.
    std::vector<Note> notes;
    std::vector<juce::String> expected;

    for (const auto& [section, chords] : { std::pair<const char*, const char*> { "Verse", "C G Am F C G Am F" },
                                           std::pair<const char*, const char*> { "Chorus", "D A Bm G D A Bm G" } })
    {
        notes.push_back ({ 4.0 * (double) notes.size(), section, false });
        expected.push_back (section);

        for (const auto& chord : juce::StringArray::fromTokens (chords, false))
        {
            notes.push_back ({ 4.0 * (double) notes.size(), chord, true });
            // The note is already added, so size - 2 skips it and the first label. A section is
            // nine notes, a round four chords: the chorus's first D has size 11, and 9 % 9 % 4 = 0
            // gives 1.
            expected.push_back (juce::StringArray ({ "1", "5", "6m", "4" })[(notes.size() - 2) % 9 % 4]);
        }
    }

    // With no key set, D counts as 1 in the chorus; the capo must not alter numbers.
    const ChordDisplay found (notes, std::nullopt, { true, 5 });
    const auto shown = found.shownNotes (notes);
    ASSERT_EQ (shown.size(), notes.size());

    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ (shown[i].text, expected[i]) << i;
        EXPECT_EQ (shown[i].ppq, notes[i].ppq);
        EXPECT_EQ (shown[i].chord, notes[i].chord);
    }

    const ChordDisplay set (notes, key ("G major"), { true, 0 });
    EXPECT_EQ (set.songKey(), key ("G major"));
    EXPECT_EQ (set.shownText (notes[1]), "4");
    EXPECT_EQ (set.shownText (notes[10]), "5");
    EXPECT_EQ (set.shownText (notes[0]), "Verse");
}

TEST (ChordDisplay, ThePlainViewShowsWhatIsStored)
{
    // The spaces around Eb7 would reveal any trimming or respelling.
    const std::vector<Note> notes { { 0.0, " Eb7 ", true }, { 4.0, "Ab", true }, { 8.0, "Bb7", true }, { 9.0, "x", false } };
    const ChordDisplay display (notes, key ("C major"), {});

    EXPECT_EQ (display.shownNotes (notes), notes);
    EXPECT_EQ (display.songKey(), key ("C major"));
    // Eb7, Ab and Bb7 are I, IV and V of Eb, which decides when no key is set.
    EXPECT_EQ (ChordDisplay (notes, std::nullopt, {}).songKey(), key ("Eb major"));
    EXPECT_FALSE (ChordDisplay ({}, std::nullopt, { true, 0 }).songKey());
}
