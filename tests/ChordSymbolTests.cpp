/*
 * Tests how chord text is read, spelt and moved by semitones, and which notes of a list a
 * transposition changes. One table of symbols holds the expected reading of each text. The parse
 * test checks it directly, and the twelve-step test sends its entries round the octave, parsing
 * the text again after each step. Text that is no chord matters on both sides: parse() returns
 * nothing for it, and transpose() hands it back as it was. The last test applies this to notes,
 * where a result names a note by its index.
 */
#include "TestHelpers.h"
#include "music/ChordSymbol.h"
#include "music/ChordTransposition.h"

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Intervals are semitones above the root, not the bass, folded into one octave and listed in
    // ascending order. A ninth is thus 2, an eleventh 5 and a thirteenth 9, and C/E has { 0, 4, 7
    // } just like C.
    struct ParseCase
    {
        // Some literals are cut in two, as in "\xc2\xb0" "7", because a hex escape takes in the
        // hex digits that follow it and would swallow the 7.
        const char* text;     // UTF-8
        // Pitch classes from 0 to 11. Without a slash bass, bass equals root. The octave wraps, so
        // C flat is 11.
        int root, bass;
        // The part between the root and a slash bass, without surrounding spaces. An accidental
        // right after the root letter belongs to the root, so "Cb9" leaves "9". The slash of "6/9"
        // stays in the quality: "G6/9/B" has quality "6/9" and bass 11. Spellings such as "ma7"
        // and "M7" share their intervals but are kept as typed.
        const char* quality;  // UTF-8, as written
        std::vector<int> intervals;
    };

    // C=0 C#/Db=1 D=2 D#/Eb=3 E=4 F=5 F#/Gb=6 G=7 G#/Ab=8 A=9 A#/Bb=10 B=11
    const ParseCase symbols[] = {
        { "C",            0,  0, "",        { 0, 4, 7 } },
        { "Dm",           2,  2, "m",       { 0, 3, 7 } },
        { "Emin",         4,  4, "min",     { 0, 3, 7 } },
        { "F-",           5,  5, "-",       { 0, 3, 7 } },
        { "Gmaj",         7,  7, "maj",     { 0, 4, 7 } },
        { "AM",           9,  9, "M",       { 0, 4, 7 } },
        { "Bb\xce\x94",   10, 10, "\xce\x94", { 0, 4, 7, 11 } },
        { "Ebma7",        3,  3, "ma7",     { 0, 4, 7, 11 } },
        { "Abmaj7",       8,  8, "maj7",    { 0, 4, 7, 11 } },
        { "CM7",          0,  0, "M7",      { 0, 4, 7, 11 } },
        { "CMaj7",        0,  0, "Maj7",    { 0, 4, 7, 11 } },
        { "BbMA7",        10, 10, "MA7",    { 0, 4, 7, 11 } },
        { "EbMI7",        3,  3, "MI7",     { 0, 3, 7, 10 } },
        { "C6",           0,  0, "6",       { 0, 4, 7, 9 } },
        { "Dm6",          2,  2, "m6",      { 0, 3, 7, 9 } },
        { "G7",           7,  7, "7",       { 0, 4, 7, 10 } },
        { "A9",           9,  9, "9",       { 0, 2, 4, 7, 10 } },
        { "D11",          2,  2, "11",      { 0, 2, 5, 7, 10 } },       // the third gives way to the 11th
        { "E13",          4,  4, "13",      { 0, 2, 4, 7, 9, 10 } },    // the 11th gives way to the third
        { "Am7",          9,  9, "m7",      { 0, 3, 7, 10 } },
        { "Cmi7",         0,  0, "mi7",     { 0, 3, 7, 10 } },
        { "C-7",          0,  0, "-7",      { 0, 3, 7, 10 } },
        { "Bm9",          11, 11, "m9",     { 0, 2, 3, 7, 10 } },
        { "F#m11",        6,  6, "m11",     { 0, 2, 3, 5, 7, 10 } },
        { "C#m13",        1,  1, "m13",     { 0, 2, 3, 5, 7, 9, 10 } },
        { "Fmaj9",        5,  5, "maj9",    { 0, 2, 4, 7, 11 } },
        { "Dbmaj13",      1,  1, "maj13",   { 0, 2, 4, 7, 9, 11 } },
        { "Bdim",         11, 11, "dim",    { 0, 3, 6 } },
        { "G#dim7",       8,  8, "dim7",    { 0, 3, 6, 9 } },
        { "F#\xc2\xb0",   6,  6, "\xc2\xb0", { 0, 3, 6 } },
        { "Eb\xc2\xb0" "7", 3, 3, "\xc2\xb0" "7", { 0, 3, 6, 9 } },
        { "Caug",         0,  0, "aug",     { 0, 4, 8 } },
        { "E+",           4,  4, "+",       { 0, 4, 8 } },
        { "Eb+7",         3,  3, "+7",      { 0, 4, 8, 10 } },
        { "F#m7b5",       6,  6, "m7b5",    { 0, 3, 6, 10 } },
        { "Cm7-5",        0,  0, "m7-5",    { 0, 3, 6, 10 } },
        { "B\xc3\xb8",    11, 11, "\xc3\xb8", { 0, 3, 6, 10 } },
        { "Dsus",         2,  2, "sus",     { 0, 5, 7 } },
        { "Asus2",        9,  9, "sus2",    { 0, 2, 7 } },
        { "Esus4",        4,  4, "sus4",    { 0, 5, 7 } },
        { "G7sus4",       7,  7, "7sus4",   { 0, 5, 7, 10 } },
        { "D9sus4",       2,  2, "9sus4",   { 0, 2, 5, 7, 10 } },
        { "Cadd9",        0,  0, "add9",    { 0, 2, 4, 7 } },
        { "Dm(add9)",     2,  2, "m(add9)", { 0, 2, 3, 7 } },
        { "Fadd11",       5,  5, "add11",   { 0, 4, 5, 7 } },
        { "E5",           4,  4, "5",       { 0, 7 } },
        { "G6/9",         7,  7, "6/9",     { 0, 2, 4, 7, 9 } },
        { "G7b9",         7,  7, "7b9",     { 0, 1, 4, 7, 10 } },
        { "A7#9",         9,  9, "7#9",     { 0, 3, 4, 7, 10 } },
        { "D7(b9)",       2,  2, "7(b9)",   { 0, 1, 4, 7, 10 } },
        { "E7#5",         4,  4, "7#5",     { 0, 4, 8, 10 } },
        { "Bb7b5",        10, 10, "7b5",    { 0, 4, 6, 10 } },
        { "C7(#11)",      0,  0, "7(#11)",  { 0, 4, 6, 7, 10 } },
        { "Fmaj7#11",     5,  5, "maj7#11", { 0, 4, 6, 7, 11 } },
        { "F13#11",       5,  5, "13#11",   { 0, 2, 4, 6, 7, 9, 10 } },
        { "Ab7b13",       8,  8, "7b13",    { 0, 4, 7, 8, 10 } },
        { "G7(b9,#11)",   7,  7, "7(b9,#11)", { 0, 1, 4, 6, 7, 10 } },
        { "Db7b13b9",     1,  1, "7b13b9",  { 0, 1, 4, 7, 8, 10 } },
        { "Db7b9b13",     1,  1, "7b9b13",  { 0, 1, 4, 7, 8, 10 } },
        { "C7(13)",       0,  0, "7(13)",   { 0, 4, 7, 9, 10 } },
        { "G7alt",        7,  7, "7alt",    { 0, 1, 3, 4, 6, 8, 10 } },
        { "Cm(maj7)",     0,  0, "m(maj7)", { 0, 3, 7, 11 } },
        { "C+maj7",       0,  0, "+maj7",   { 0, 4, 8, 11 } },
        { "Caug(maj7)",   0,  0, "aug(maj7)", { 0, 4, 8, 11 } },
        { "Ebmaj7sus4",   3,  3, "maj7sus4", { 0, 5, 7, 11 } },
        { "Dmaj9sus4",    2,  2, "maj9sus4", { 0, 2, 5, 7, 11 } },
        { "C7no3",        0,  0, "7no3",    { 0, 7, 10 } },
        { "G(no3)",       7,  7, "(no3)",   { 0, 7 } },
        { "Fno5",         5,  5, "no5",     { 0, 4 } },
        { "Am7(no5)",     9,  9, "m7(no5)", { 0, 3, 10 } },
        { "E9no3",        4,  4, "9no3",    { 0, 2, 7, 10 } },
        { "Bbm6/9",       10, 10, "m6/9",   { 0, 2, 3, 7, 9 } },
        { "AmM7",         9,  9, "mM7",     { 0, 3, 7, 11 } },
        { "Cb9",          11, 11, "9",      { 0, 2, 4, 7, 10 } },       // C flat nine, not C with a flat nine
        { "E\xe2\x99\xad" "maj7", 3, 3, "maj7", { 0, 4, 7, 11 } },
        { "F\xe2\x99\xaf" "m", 6, 6, "m",   { 0, 3, 7 } },
        { "C/E",          0,  4, "",        { 0, 4, 7 } },
        { "D/F#",         2,  6, "",        { 0, 4, 7 } },
        { "Bb/D",         10, 2, "",        { 0, 4, 7 } },
        { "Am7/G",        9,  7, "m7",      { 0, 3, 7, 10 } },
        { "F#m7b5/A",     6,  9, "m7b5",    { 0, 3, 6, 10 } },
        { "Ebm9/Bb",      3,  10, "m9",     { 0, 2, 3, 7, 10 } },
        { "G6/9/B",       7,  11, "6/9",    { 0, 2, 4, 7, 9 } },
        { "  Am7 ",       9,  9, "m7",      { 0, 3, 7, 10 } },
    };
}

TEST (ChordSymbolParse, RealSymbols)
{
    // Among the rules the table fixes: sus takes the place of the third, and an altered fifth
    // replaces the plain one, so E7#5 has 8 but no 7. A sharp eleventh is added beside the fifth,
    // so C7(#11) has both 6 and 7. A plain 11 pushes out a major third but not a minor one, as D11
    // and F#m11 show. The order of alterations does not matter: 7b13b9 and 7b9b13 give the same
    // set.
    for (const auto& c : symbols)
    {
        const auto text = utf8 (c.text);
        const auto chord = ChordSymbol::parse (text);
        // The checks below dereference chord, so the test has to stop at a text that was not read.
        ASSERT_TRUE (chord.has_value()) << c.text;
        EXPECT_FALSE (chord->noChord) << c.text;
        EXPECT_EQ (chord->root, c.root) << c.text;
        EXPECT_EQ (chord->bass, c.bass) << c.text;
        // Testing the end of the text tells the two slashes apart: "G6/9" has no slash bass, but
        // "G6/9/B" ends in "/B" and has one.
        EXPECT_EQ (chord->hasSlashBass, text.contains ("/") && ! text.endsWith ("6/9")) << c.text;
        EXPECT_EQ (chord->quality, utf8 (c.quality)) << c.text;
        EXPECT_EQ (chord->intervals, c.intervals) << c.text;
    }
}

TEST (ChordSymbolParse, NoChord)
{
    for (const auto* text : { "N.C.", "NC", " N.C. " })
    {
        // N.C. is a successful reading with noChord set, which keeps it apart from unreadable
        // text, where the optional is empty.
        const auto chord = ChordSymbol::parse (text);
        ASSERT_TRUE (chord.has_value()) << text;
        EXPECT_TRUE (chord->noChord) << text;
        EXPECT_FALSE (chord->hasSlashBass) << text;
    }
}

TEST (ChordSymbolParse, Refusals)
{
    // A good beginning is not enough. "Chorus", "Bridge" and "Fine" start with a root letter,
    // "C/H" has a valid root but no valid bass, and "C7)" closes a bracket that was not opened.
    // Each is refused whole instead of being read up to the point where it goes wrong.
    const char* const refused[] = {
        "H7", "Cb9b", "", "   ", "Chorus", "Bridge", "Coda", "Intro", "Fine",
        "cm7",          // roots are capitals
        "Am I", "C 7",  // no spaces inside, except between parenthesised alterations
        "C7+", "Cm7b", "C#b7", "C7b11", "C7#13", "Cadd3", "C711", "Csus3", "Csus7",
        "C/", "C/H", "C//E", "C/E/", "Dm7/x",
        "Cmaj7(", "C7)", "C7((b9))", "Cm(maj)", "C6add9add", "C2",
        "N.C.7", "Cno", "C7no7", "Cno9", "Cnone",   // only the third or the fifth is left out
    };

    for (const auto* text : refused)
        EXPECT_FALSE (ChordSymbol::parse (utf8 (text)).has_value()) << text;

    // A text far longer than any symbol is free text, though it starts like one.
    EXPECT_FALSE (ChordSymbol::parse ("C" + juce::String::repeatedString ("(b9)", 20)).has_value());
    // Spaces around the symbol do not count towards its length: these 203 characters are still
    // read as Am7, while the 81 without spaces above are refused.
    EXPECT_TRUE (ChordSymbol::parse ("Am7" + juce::String::repeatedString (" ", 200)).has_value());
}

TEST (ChordSymbolSpell, TableAndSharps)
{
    // The tables differ at pitch classes 1, 3, 8 and 10. Pitch class 6 is F# in both.
    const char* const flats[] = { "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    const char* const sharps[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // Covers three octaves, so values below 0 and above 11 have to wrap: -1 is spelt B and 12 is
    // spelt C.
    for (int pc = -12; pc < 24; ++pc)
    {
        // In C++ the remainder keeps the sign of its left side, so -1 % 12 is -1 and would turn
        // into a huge index. Adding 12 first gives 11.
        const auto index = (size_t) ((pc + 12) % 12);
        EXPECT_EQ (ChordSymbol::spell (pc, false), flats[index]) << pc;
        EXPECT_EQ (ChordSymbol::spell (pc, true), sharps[index]) << pc;
    }
}

TEST (ChordSymbolTranspose, AnAlterationAfterANewBareRootIsBracketedSoItKeepsItsMeaning)
{
    struct Case { const char* text; int semitones; const char* expected; };
    // "Bbb5" is B flat with a flat fifth. One step up the root is a bare B, and "Bb5" would be
    // read as B flat with quality "5", hence "B(b5)". Three steps up, 10 + 3 = 13 wraps to 1,
    // which is Db. Its own flat already fills the place after the letter, so "Dbb5" is read
    // correctly without brackets.
    const Case cases[] = {
        { "Bbb5", 1, "B(b5)" }, { "E#b5", 12, "F(b5)" }, { "Dbb9", 1, "D(b9)" }, { "C##5", 1, "D(#5)" },
        { "Dbb9sus4", 1, "D(b9)sus4" }, { "Bbb5", 3, "Dbb5" },   // a root with its own accidental needs none
    };

    for (const auto& c : cases)
    {
        const auto moved = ChordSymbol::transpose (c.text, c.semitones);
        EXPECT_EQ (moved, juce::String::fromUTF8 (c.expected)) << c.text;

        const auto before = ChordSymbol::parse (c.text);
        const auto after = ChordSymbol::parse (moved);
        ASSERT_TRUE (before.has_value() && after.has_value()) << c.text;
        // For "E#b5" moved by 12 this is (5 + 0 + 12) % 12 = 5. The root is still F in pitch, yet
        // the name changes from E# to F, because a move by a whole octave looks the spelling up
        // again.
        EXPECT_EQ (after->root, (before->root + c.semitones % 12 + 12) % 12) << c.text;
        // Compares intervals and not the quality, whose text changes from "b5" to "(b5)".
        EXPECT_EQ (after->intervals, before->intervals) << c.text;
    }
}

TEST (ChordSymbolTranspose, RootAndBassMoveTheRestStaysAsTyped)
{
    struct Case { const char* text; int semitones; const char* expected; };
    // The new pitch class picks the name, and the accidental as typed picks the table: a sharp
    // stays with sharps, a flat or a bare letter uses the flats. D#7 down two is 3 - 2 = 1, so
    // C#7, while C up 13 wraps to 1 and becomes Db. C down 13 wraps to 11, so B. N.C. and text
    // that parse() refuses come back unchanged.
    const Case cases[] = {
        { "F#m7b5/A",     1, "Gm7b5/Bb" },
        { "C7",           1, "Db7" },
        { "D#7",         -1, "D7" },
        { "D#7",         -2, "C#7" },        // written with a sharp: stays with sharps
        { "B#7",          1, "C#7" },
        { "C#m7",         2, "D#m7" },
        { "C#m7",         1, "Dm7" },
        { "G#m",          2, "A#m" },
        { "A#dim",        1, "Bdim" },
        { "Dbmaj7",      -1, "Cmaj7" },
        { "Db",           2, "Eb" },
        { "F#",           1, "G" },
        { "F",            1, "F#" },         // F sharp is the table's own spelling
        { "B7",           1, "C7" },
        { "C",           -1, "B" },
        { "C",           13, "Db" },
        { "C",          -13, "B" },
        { "Eb",          12, "Eb" },
        { "Cb9",          1, "C9" },
        { "Cb9",          0, "Cb9" },        // no move, no new spelling
        { "C/E",          1, "Db/F" },
        { "Bb/D",         2, "C/E" },
        { "G/B",          1, "Ab/C" },
        { "D/F#",         1, "Eb/G" },
        { "D/F#",         3, "F/A" },
        { "Eb/G#",        1, "E/A" },
        { "Bb/F#",        2, "C/G#" },       // root and bass each keep their own accidental
        { "Am(maj7)/G#",  1, "Bbm(maj7)/A" },
        { "C6/9",         2, "D6/9" },       // the slash of 6/9 is no bass
        { "G7(b9,#11)",   5, "C7(b9,#11)" },
        { "Bb7b13b9",    -3, "G7b13b9" },
        { "  Am7 ",       2, "  Bm7 " },
        { "E\xe2\x99\xad" "m7", 5, "A\xe2\x99\xad" "m7" }, // music signs stay music signs
        { "E\xe2\x99\xad" "m7", 3, "F\xe2\x99\xaf" "m7" }, // F sharp is the table's own spelling
        { "F\xe2\x99\xaf" "m",  2, "G\xe2\x99\xaf" "m" },
        { "F\xe2\x99\xaf" "m",  1, "Gm" },
        { "N.C.",         1, "N.C." },
        { "Chorus",       1, "Chorus" },
        { "H7",           1, "H7" },
        { "Cb9b",         1, "Cb9b" },
        { "",             1, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChordSymbol::transpose (utf8 (c.text), c.semitones), utf8 (c.expected))
            << c.text << " by " << c.semitones;
}

TEST (ChordSymbolTranspose, TwelveStepsBringTableSpeltChordsBack)
{
    // The round trip returns the same text only if the root and bass start in the spelling of the
    // flats table. G#dim7 would go up to Adim7, continue as Bbdim7 and arrive as Abdim7, so such
    // symbols are left out and the rest are counted.
    int tableSpelt = 0;

    for (const auto& c : symbols)
    {
        const auto text = utf8 (c.text);
        // Trimmed just for the spelling check. The moves below start from text with its spaces, so
        // "  Am7 " must return with them.
        const auto symbol = text.trim();
        const auto original = *ChordSymbol::parse (text);
        const auto rootName = ChordSymbol::spell (c.root, false);
        // An accidental after the full root name is an alteration, as in "Bbb5". A step up would
        // put it in brackets, and the quality comparison below would no longer hold.
        const auto nextIsAccidental = juce::String ("#b").containsChar (symbol[rootName.length()]);

        // C#m13 is skipped because pitch class 1 is named Db in the table, and symbols with music
        // signs are skipped because the table uses plain letters. The bass is held to the same
        // spelling: D/F# stays in, as F# is the table's name for 6.
        if (! symbol.startsWith (rootName) || nextIsAccidental
            || (original.hasSlashBass && ! symbol.endsWith ("/" + ChordSymbol::spell (c.bass, false))))
            continue;

        ++tableSpelt;

        for (const int step : { 1, -1 })
        {
            auto moved = text;

            for (int k = 1; k <= 12; ++k)
            {
                // Each step starts from the text the last one produced, so a spelling that drifts
                // or a quality that gets altered carries on and shows up in a later check.
                moved = ChordSymbol::transpose (moved, step);
                const auto chord = ChordSymbol::parse (moved);
                ASSERT_TRUE (chord.has_value()) << c.text << " after " << k * step << ": " << moved;
                // k * step lies between -12 and 12, so adding 12 keeps the sum from going
                // negative. Root 0 after eleven steps down gives 0 + 12 - 11 = 1.
                EXPECT_EQ (chord->root, (c.root + 12 + k * step) % 12) << moved;
                EXPECT_EQ (chord->bass, (c.bass + 12 + k * step) % 12) << moved;
                EXPECT_EQ (chord->quality, original.quality) << moved;
                EXPECT_EQ (chord->intervals, original.intervals) << moved;
            }

            EXPECT_EQ (moved, text) << c.text << " twelve steps by " << step;
        }
    }

    // Guards the filter above. If it skipped nearly every symbol, the loops would pass with hardly
    // anything tested.
    EXPECT_GT (tableSpelt, 50);
}

TEST (ChordTransposition, OnlyChordsTheModelReadsAndChangedOnes)
{
    // The positions are deliberately out of order: C/E lies at -2.0 but is reported as index 5,
    // its place in the list.
    const std::vector<Note> notes {
        { 0.0, "Am7", true },
        { 0.0, "Am7", false },         // a text note that reads like a chord
        { 4.0, "Chorus", true },       // a chord the model cannot read
        { 8.0, "N.C.", true },
        { 8.0, "F#m7b5/A", true },
        { -2.0, "C/E", true },
        { 12.0, "Verse", false },
    };

    using Changes = std::vector<std::pair<int, juce::String>>;

    struct Case { int semitones; Changes expected; };
    // Notes 1 and 6 are not chords, and notes 2 and 3 keep their text, so none of them is listed.
    // For -1, F#m7b5/A goes from 6 and 9 to 5 and 8, which gives Fm7b5/Ab.
    const Case cases[] = {
        { 1,  { { 0, "Bbm7" }, { 4, "Gm7b5/Bb" }, { 5, "Db/F" } } },
        { -1, { { 0, "Abm7" }, { 4, "Fm7b5/Ab" }, { 5, "B/Eb" } } },
        { 0,  {} },
        { 12, {} },                    // all of them in their own spelling already
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChordTransposition::changedTexts (notes, c.semitones), c.expected) << c.semitones;

    EXPECT_TRUE (ChordTransposition::changedTexts ({}, 1).empty());
}
