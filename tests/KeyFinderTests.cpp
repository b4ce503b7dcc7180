/*
 * Writes songs as short chord charts, turns them into notes and checks which keys KeyFinder hears
 * in them. The chords are laid end to end in quarter notes, so the lengths in a chart decide both
 * how much a chord weighs and where a section begins. The tests ask for the key of the whole song,
 * of its stretches and sections, and at single positions. The last test leaves charts aside and
 * checks how MusicalKey turns names and indices into each other.
 */
#include "TestHelpers.h"
#include "music/ChordSymbol.h"
#include "music/KeyFinder.h"

namespace
{
    /** "C:8 G Am:2": chord symbols with their length in quarter notes (4 when not given), one after
        another from position 0; "|Verse" puts a text note there. Moved by semitones. */
    std::vector<Note> song (const char* chart, int semitones = 0)
    {
        std::vector<Note> notes;
        double ppq = 0.0;

        for (const auto& token : juce::StringArray::fromTokens (chart, " ", ""))
        {
            // Two spaces in a row give an empty token, which would otherwise become a nameless
            // chord four quarters long and push back all that follows.
            if (token.isEmpty())
                continue;

            if (token.startsWith ("|"))
            {
                notes.push_back ({ ppq, token.substring (1), false });
                continue;
            }

            // For "C:8 G Am:2" the lengths are 8, 4 and 2, which puts the chords at 0, 8 and 12.
            const auto length = token.containsChar (':') ? token.fromFirstOccurrenceOf (":", false, false).getDoubleValue() : 4.0;
            // Words that are no chord, such as riff, also go in as chord notes and take up time,
            // so KeyFinder has to pass over them.
            notes.push_back ({ ppq, ChordSymbol::transpose (token.upToFirstOccurrenceOf (":", false, false), semitones), true });
            ppq += length;
        }

        return notes;
    }

    // The mode stays and the tonic wraps: A is 9, and up 5 makes 14, which gives 2, D. A negative
    // sum would not wrap, so semitones must not take it below zero.
    MusicalKey moved (MusicalKey key, int semitones) { return { (key.tonic + semitones) % 12, key.minor }; }

    struct KeyCase
    {
        const char* what;
        const char* chart;
        const char* key;
    };

    // Order and weight matter, not just which chords occur: Dm7 G7 ending on a long Cmaj7 is C
    // major, while Dm7 and G7 in turn are D minor, and G F C G is G major though its chords all
    // fit C major.
    const KeyCase keyCases[] = {
        { "pop I V vi IV",             "C G Am F C G Am F",                        "C major" },
        { "pop I IV V",                "G C D G C G D:8",                          "G major" },
        { "doo-wop I vi IV V",         "C Am F G C Am F G",                        "C major" },
        { "i iv V7 i, leading tone",   "Am Dm E7 Am Dm Am E7 Am",                  "A minor" },
        { "i VI VII i",                "Em C D Em C D Em:8",                       "E minor" },
        { "harmonic minor turnaround", "Dm Gm A7 Dm Bb Gm A7 Dm",                  "D minor" },
        { "minor with its relative",   "Cm Fm G7 Cm Ab Eb Fm G7 Cm:8",             "C minor" },
        { "ii-V-I",                    "Dm7 G7 Cmaj7:8",                           "C major" },
        { "minor ii-V-i",              "Bm7b5 E7(b9) Am6:8",                       "A minor" },
        { "jazz I vi ii V",            "Cmaj7 Am7 Dm7 G7 Cmaj7 Am7 Dm7 G7",        "C major" },
        { "twelve-bar blues",          "C7:16 F7:8 C7:8 G7:4 F7:4 C7:4 G7:4",      "C major" },
        { "quick-change blues",        "A7 D7 A7:8 D7:8 A7:8 E7 D7 A7 E7",         "A major" },
        { "Dorian vamp",               "Dm G Dm G Dm G Dm G Dm G Dm G",            "D minor" },
        { "Dorian vamp, sevenths",     "Dm7 G7 Dm7 G7 Dm7 G7 Dm7 G7",              "D minor" },
        { "Mixolydian vamp",           "G F C G G F C G",                          "G major" },
        { "slash chords",              "C G/B Am7 C/G F C/E Dm7 G7 C:8",           "C major" },
        { "sus and power chords",      "D5 Dsus4 G5 A7sus4 D5 G5 A7sus4 D",        "D major" },
        { "N.C. and free text",        "N.C. C F G7 riff C F G7 C",                "C major" },
    };
}

TEST (KeyFinder, ProgressionsInEveryKey)
{
    for (const auto& c : keyCases)
    {
        const auto expected = MusicalKey::fromName (c.key);
        ASSERT_TRUE (expected) << c.key;

        for (int semitones = 0; semitones < 12; ++semitones)
        {
            const auto found = KeyFinder (song (c.chart, semitones)).songKey();
            ASSERT_TRUE (found) << c.what;
            EXPECT_EQ (found->name(), moved (*expected, semitones).name()) << c.what << ", up " << semitones;
        }
    }
}

TEST (KeyFinder, ChordsCountByHowLongTheySound)
{
    // The same two chords in turn: the one the song dwells on is heard as home.
    EXPECT_EQ (KeyFinder (song ("Am:28 C:4 Am:28 C:4 Am:28")).songKey()->name(), "A minor");
    // C sounds for 56 of the 64 quarters and wins although the song opens on Am; above, Am has 84
    // of 92.
    EXPECT_EQ (KeyFinder (song ("Am:4 C:28 Am:4 C:28")).songKey()->name(), "C major");
}

TEST (KeyFinder, NoReadableChordsNoKey)
{
    for (const auto* chart : { "", "N.C. riff", "|Verse" })
    {
        const KeyFinder finder (song (chart));
        EXPECT_FALSE (finder.songKey()) << chart;
        EXPECT_FALSE (finder.keyAt (0.0)) << chart;
        EXPECT_TRUE (finder.sections().empty()) << chart;
    }
}

TEST (KeyFinder, AModulatingSongIsInTheKeyItHoldsLongest)
{
    const KeyFinder finder (song ("C G Am F C G Am F  D A Bm G D A Bm G D A Bm G D:8"));
    EXPECT_EQ (finder.songKey()->name(), "D major");
    ASSERT_EQ (finder.stretches().size(), 2u);
    EXPECT_EQ (finder.stretches()[0].key.name(), "C major");
    EXPECT_EQ (finder.stretches()[1].key.name(), "D major");
    // The eight chords before the D part last 8 x 4 = 32 quarters; the D part lasts 56, hence the
    // song key above.
    EXPECT_DOUBLE_EQ (finder.stretches()[1].startPpq, 32.0);

    const KeyFinder longer (song ("C G Am F C G Am F C G Am F C G Am F  D A Bm G D:8"));
    EXPECT_EQ (longer.songKey()->name(), "C major");

    // Secondary dominants and borrowed chords are colour, not a change of key.
    const KeyFinder coloured (song ("C A7 Dm G7 C E7 Am Fm C D7 G7 Ab Bb C"));
    ASSERT_EQ (coloured.stretches().size(), 1u);
    EXPECT_EQ (coloured.stretches()[0].key.name(), "C major");
}

TEST (KeyFinder, ASectionThatClearlyMovesHasItsOwnKey)
{
    // Chorus up a step, a bridge on the song's own chords that starts on vi, a tag, an unlabelled start.
    const KeyFinder finder (song ("C:2 G:2 |Verse C G Am F C G Am F |Chorus D A Bm G D A Bm G D A Bm G D A Bm G |Verse C G Am F C G Am F "
                                  "|Bridge Am F C G |Tag E7 Am |Outro C:8"));
    // The Chorus is the longest section with 64 quarters, but the sections around it come to 100
    // together.
    EXPECT_EQ (finder.songKey()->name(), "C major");

    // A tag of two chords, however clear, is too short to hear a key in.
    const char* const expected[] = { "C major", "C major", "D major", "C major", "C major", "C major", "C major" };
    // The two chords before the first label make a section of their own, hence seven for six
    // labels.
    ASSERT_EQ (finder.sections().size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (finder.sections()[i].key.name(), expected[i]) << "section " << i;

    EXPECT_EQ (finder.keyAt (-4.0)->name(), "C major");
    EXPECT_EQ (finder.keyAt (36.0)->name(), "D major");
    EXPECT_EQ (finder.keyAt (99.9)->name(), "D major");
    // A section includes its own start: the second Verse begins at 4 + 32 + 64 = 100, so 99.9 is
    // still Chorus.
    EXPECT_EQ (finder.keyAt (100.0)->name(), "C major");
    EXPECT_DOUBLE_EQ (finder.sections()[2].startPpq, 36.0);
}

TEST (MusicalKey, NamesAndIndicesRoundTrip)
{
    for (int i = 0; i < MusicalKey::numKeys; ++i)
    {
        // Majors are numbered by the tonic's semitones above C, and minors follow twelve later.
        const auto key = MusicalKey::fromIndex (i);
        EXPECT_EQ (key.index(), i);
        EXPECT_EQ (MusicalKey::fromName (key.name()), key) << key.name();
    }

    EXPECT_EQ (MusicalKey::fromIndex (7).name(), "G major");
    EXPECT_EQ (MusicalKey::fromIndex (12 + 4).name(), "E minor");
    EXPECT_EQ (MusicalKey::fromIndex (6).name(), "F# major");
    EXPECT_EQ (MusicalKey::fromIndex (12 + 1).name(), "C# minor");
    EXPECT_EQ (MusicalKey::fromIndex (12 + 10).name(), "Bb minor");
    // Either spelling is read, but an index has one name: Gb major is index 6, which is called F#
    // major.
    EXPECT_EQ (MusicalKey::fromName ("Gb major"), MusicalKey::fromIndex (6));
    EXPECT_EQ (MusicalKey::fromName (" D# minor "), MusicalKey::fromIndex (12 + 3));

    // The mode must be major or minor in lower case, and the tonic a plain note name without a
    // chord suffix or bass note.
    for (const auto* text : { "", "G", "G Major", "Gm minor", "H major", "G/B major", "major", "G  dorian" })
        EXPECT_FALSE (MusicalKey::fromName (text)) << text;
}
