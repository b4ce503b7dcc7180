/*
 * Checks the text exchange from the formatting functions up to files on disk. The first tests run
 * tables through ExchangeFormat, which turns positions into bar, beat and time labels, reads them
 * back from lines and builds the export text. The fixture tests then go through an editor and its
 * processor: an export takes the processor's notes with the editor's tempo and signature, and an
 * import appends to the processor and refreshes notesView. Later tests follow imports and exports
 * that find nothing or fail to the lane message or alert window they end in.
 */
#include "TestHelpers.h"
#include "editor/QuillaneEditor.h"
#include "exchange/ExchangeFormat.h"
#include "exchange/Interchange.h"
#include "exchange/TextExchange.h"

#include <cmath>
#include <functional>
#include <limits>
#include <regex>

namespace
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();

    // Literals passed here are split after some escapes, as in "\xbc" "cke", because a hex escape
    // takes in the hex digits that follow it and c is one of them.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Reads the raw bytes, so that comparisons also see line ends and encoding, which loading the
    // file as text could change.
    std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return { static_cast<const char*> (block.getData()), block.getSize() };
    }
}

//==============================================================================
TEST (ExchangeLabels, BarBeatLabel)
{
    struct Case { double ppq; int numerator, denominator; const char* expected; };

    // The position is divided by the beat's length of 4 / denominator quarter notes, rounded, and
    // then split into bars. In 6/8 a beat is 0.5, so 1.5 is three beats in and gives Beat 4 of Bar
    // 1. Rounding comes before the split: 3.6 in 4/4 becomes beat 4 counted from zero, which is
    // Bar 2 Beat 1. The count stops at 9e18 beats, and 9e18 / 4 + 1 is the long bar number in the
    // last rows.
    const Case cases[] = {
        { 0.0,    4, 4, "Bar 1 Beat 1" },
        { 5.0,    4, 4, "Bar 2 Beat 2" },
        { 3.6,    4, 4, "Bar 2 Beat 1" },
        { 0.5,    4, 4, "Bar 1 Beat 2" },     // halves round away from zero
        { 8.0,    4, 4, "Bar 3 Beat 1" },
        { 130.0,  4, 4, "Bar 33 Beat 3" },
        { 1.5,    6, 8, "Bar 1 Beat 4" },
        { 3.0,    1, 4, "Bar 4 Beat 1" },     // a numerator of 1 makes every beat its own bar
        { 3.0,    0, 4, "Bar 4 Beat 1" },
        { 3.0,   -3, 4, "Bar 4 Beat 1" },
        { 100.0,  4, 0, "Bar 1 Beat 1" },     // denominator 0: an infinite beat
        { inf,    4, 0, "Bar 1 Beat 1" },
        { -3.0,   4, 4, "Bar 1 Beat 1" },
        { -inf,   4, 4, "Bar 1 Beat 1" },
        { notANumber, 4, 4, "Bar 1 Beat 1" },
        { 1.0e300, 4, 4, "Bar 2250000000000000001 Beat 1" }, // beyond 64 bits: the farthest countable beat
        { inf,    4, 4, "Bar 2250000000000000001 Beat 1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ExchangeFormat::barBeatLabel (c.ppq, c.numerator, c.denominator), c.expected)
            << c.ppq << " in " << c.numerator << "/" << c.denominator;
}

TEST (ExchangeLabels, TimeLabel)
{
    struct Case { double seconds; const char* expected; };

    // Seconds are rounded to tenths before they are split, so that a carry reaches minutes and
    // hours: 59.96 becomes 600 tenths and shows 1:00.0 rather than 0:60.0. Likewise 3599.95 turns
    // into a full hour, while 3599.94 stays at 59:59.9. The hours appear from 3600 seconds on.
    // Infinity stops at 9e18 tenths, which is 250000000000000 hours.
    const Case cases[] = {
        { 0.0,     "0:00.0" },
        { 2.0,     "0:02.0" },
        { 59.96,   "1:00.0" },
        { 754.25,  "12:34.3" },
        { 3725.46, "1:02:05.5" },
        { 0.05,    "0:00.1" },
        { 3599.94, "59:59.9" },
        { 3599.95, "1:00:00.0" },
        { 360000.0, "100:00:00.0" },
        { -5.0,    "0:00.0" },
        { notANumber, "0:00.0" },
        { inf,     "250000000000000:00:00.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ExchangeFormat::timeLabel (c.seconds), c.expected) << c.seconds;
}

TEST (ExchangeParsing, ParseImportLine)
{
    struct Case { juce::String line; int numerator, denominator; bool accepted; double ppq; juce::String text; };

    // A position is ((bar - 1) * numerator + beat - 1) * 4 / denominator, so Bar 2 Beat 4 in 6/8
    // gives (6 + 3) * 0.5 = 4.5. The time in square brackets must be there in the second form but
    // does not set the position: [1:23.4] with Bar 10 Beat 2 gives 37. The text runs from the
    // first closing square bracket to the last opening parenthesis, so brackets within it survive.
    // Fields are split at single spaces, which is why a doubled space shifts them.
    const Case cases[] = {
        { "Bar 2 Beat 3 - Chorus",                  4, 4, true,  6.0,  "Chorus" },
        { "[1:23.4] CHORD  F#m7b5 (Bar 10 Beat 2)", 4, 4, true,  37.0, "CHORD  F#m7b5" },
        { "Bar 0 Beat 1 - Pickup",                  4, 4, true,  -4.0, "Pickup" },
        { "Bar 1 Beat 2.5 - x",                     4, 4, true,  1.5,  "x" },
        { "Bar 1 Beat 7 - x",                       4, 4, true,  6.0,  "x" },
        { "Bar  2 Beat 3 - x",                      4, 4, true,  -5.0, "x" },  // empty bar, "Beat" as the beat
        { "Bar 2 Beat 4 - x",                       6, 8, true,  4.5,  "x" },
        { "Bar 3 Beat 2 - x",                       0, 4, true,  1.0,  "x" },  // numerator used as it is
        { "Bar 1 Beat 1 - a - b",                   4, 4, true,  0.0,  "a - b" },
        { "Bar -3 Beat 1 - x",                      4, 4, true,  -16.0, "x" },
        { "Bar \t2x Beat 1 - x",                    4, 4, true,  4.0,  "x" },    // digits up to the first other character
        { "  \t[0:02.0]   Intro   (Bar 1 Beat 3)  ", 4, 4, true, 2.0,  "Intro" },
        { "[0:00.0] Verse (Bar 2) (Bar 3 Beat 1)",  4, 4, true,  8.0,  "Verse (Bar 2)" },
        { "[0:00.0] a]b [c] (Bar 1 Beat 1)",        4, 4, true,  0.0,  "a]b [c]" },
        { "[0:00.0] x (Bar 1 Beat 1 extra)",        4, 4, true,  0.0,  "x" },
        { utf8 ("Bar 1 Beat 2 - Br\xc3\xbc" "cke \xe2\x99\xaa \xe5\x92\x8c\xe5\xbc\xa6"), 4, 4, true, 1.0,
          utf8 ("Br\xc3\xbc" "cke \xe2\x99\xaa \xe5\x92\x8c\xe5\xbc\xa6") },
        { "[0:00.0] (Bar 1 Beat 1)",                4, 4, false, 0.0,  {} },   // empty text
        { "[0:00.0] Intro (Bar 3)",                 4, 4, false, 0.0,  {} },   // too few pieces
        { "Bar 3 - Intro",                          4, 4, false, 0.0,  {} },
        { "Bar 1 Beat 1 - ",                        4, 4, false, 0.0,  {} },
        { "Bar 1 Beat 1 -x",                        4, 4, false, 0.0,  {} },
        { "bar 1 Beat 1 - x",                       4, 4, false, 0.0,  {} },
        { "Bar2 Beat 1 - x",                        4, 4, false, 0.0,  {} },
        { "[0:00.0] x (Bar 1 Beat 1",               4, 4, false, 0.0,  {} },
        { "[0:00.0 x (Bar 1 Beat 1)",               4, 4, false, 0.0,  {} },
        { "[(Bar 1 Beat 1)] x",                     4, 4, false, 0.0,  {} },
        { "x [0:00.0] y (Bar 1 Beat 1)",            4, 4, false, 0.0,  {} },
        { "# Quillane export - 26 Dec 2025 14:05 - 120.00 BPM, 4/4", 4, 4, false, 0.0, {} },
        { "",                                       4, 4, false, 0.0,  {} },
        { "Bar 2 Beat 3 - Chorus",                  4, 0, false, 0.0,  {} },   // no finite beat
        { "[0:00.0] Intro (Bar 1 Beat 1)",          4, 0, false, 0.0,  {} },
        { "Bar 1 Beat 1e309 - x",                   4, 4, false, 0.0,  {} },
    };

    for (const auto& c : cases)
    {
        double ppq = 0.0;
        juce::String text;
        const auto accepted = ExchangeFormat::parseImportLine (c.line, c.numerator, c.denominator, ppq, text);

        EXPECT_EQ (accepted, c.accepted) << c.line;

        // Position and text are compared for accepted lines; in the rows that expect a rejection
        // those columns are just placeholders.
        if (accepted && c.accepted)
        {
            EXPECT_EQ (ppq, c.ppq) << c.line;
            EXPECT_EQ (text, c.text) << c.line;
        }
    }
}

TEST (ExchangeParsing, BarNumbersReadAsTheFrameworkReadsIntegersAndSaturate)
{
    constexpr auto maxInt = std::numeric_limits<int>::max();
    constexpr auto minInt = std::numeric_limits<int>::min();

    // The expected bar is 64 bits wide because the check subtracts 1 from it, which would overflow
    // an int at the smallest value.
    struct Case { const char* bar; juce::int64 expected; };

    // Bars beyond an int must stop at its ends, not wrap round. Cut to 32 bits, 4294967297 would
    // read as bar 1 and put the note at position 0 without any sign of trouble. Text with no
    // leading number reads as 0, which is the bar before the first, at -4.
    const Case cases[] = {
        { "4", 4 }, { "+4", 4 }, { "-3", -3 }, { "007", 7 }, { "2x", 2 }, { "+", 0 }, { "--", 0 },
        { "+-3", 0 }, { "-+3", 0 }, { "x3", 0 }, { "\t+5", 5 },
        { "2147483647", maxInt }, { "-2147483648", minInt },
        { "2147483648", maxInt }, { "4294967297", maxInt }, { "99999999999999999999999", maxInt },
        { "-2147483649", minInt }, { "-99999999999999999999999", minInt },
    };

    for (const auto& c : cases)
    {
        const juce::String field (c.bar);
        double ppq = 0.0;
        juce::String text;
        ASSERT_TRUE (ExchangeFormat::parseImportLine ("Bar " + field + " Beat 1 - x", 4, 4, ppq, text)) << c.bar;
        EXPECT_EQ (ppq, (double) (c.expected - 1) * 4.0) << c.bar;

        // Within an int's range the reading is the framework's own.
        if (c.expected > minInt && c.expected < maxInt)
            EXPECT_EQ (field.getIntValue(), c.expected) << c.bar;
    }
}

TEST (ExchangeParsing, ImportNotesReadsEveryLineEndAndTheChordPrefix)
{
    // Mixes CR, LF, CRLF and LFCR, and ends without a line end, so the last line must be picked up
    // too. The header and the blank lines hold no position and are passed over. The chord prefix
    // counts when it is upper case and followed by a space and a name: CHORD alone, chord Am and
    // CHORDAm stay plain notes with their text whole.
    const auto content = utf8 ("# Quillane export - 26 Dec 2025 14:05 - 120.00 BPM, 4/4\r\n\r\n"
                               "Bar 1 Beat 1 - a\r"
                               "Bar 1 Beat 2 - CHORD  F#m7b5 \r\n"
                               "Bar 1 Beat 3 - CHORD\n"
                               "Bar 1 Beat 4 - chord Am\n\r"
                               "[0:02.0] CHORDAm (Bar 2 Beat 1)\r\r"
                               "[0:02.5] CHORD \xc3\x84m (Bar 2 Beat 2)");

    const std::vector<Note> expected {
        { 0.0, "a",        false },
        { 1.0, "F#m7b5",   true },
        { 2.0, "CHORD",    false },
        { 3.0, "chord Am", false },
        { 4.0, "CHORDAm",  false },
        { 5.0, utf8 ("\xc3\x84m"), true },
    };

    EXPECT_EQ (ExchangeFormat::importNotes (content, 4, 4), expected);
    // With a denominator of 0 no line has a finite position, so each one is rejected and the list
    // is empty.
    EXPECT_TRUE (ExchangeFormat::importNotes (content, 4, 0).empty());
    EXPECT_TRUE (ExchangeFormat::importNotes ({}, 4, 4).empty());
}

TEST (ExchangeFormatting, ExportText)
{
    struct Case { std::vector<Note> notes; double bpm; int numerator, denominator; juce::String expected; };

    const juce::String date ("26 Dec 2025 14:05");
    // Notes are sorted by position and those without text are left out. The header ends in one
    // line feed if nothing remains; otherwise a blank line follows and the note lines are joined
    // without a final line end. At 133.3333 BPM a quarter note lasts 0.45 seconds, so position 2
    // is at 0:00.9, and in 7/8 it is four eighths in, at Beat 5. Position 4 is eight eighths in,
    // one past the bar of seven, at Bar 2 Beat 2.
    const Case cases[] = {
        { {}, 120.0, 4, 4, "# Quillane export - 26 Dec 2025 14:05 - 120.00 BPM, 4/4\n" },
        { { { 1.0, {}, false }, { 2.0, {}, true } }, 120.0, 4, 4,
          "# Quillane export - 26 Dec 2025 14:05 - 120.00 BPM, 4/4\n" },
        // below 1 beat per minute the notes are timed at 1, the header keeps the tempo
        { { { 1.0, "x", false } }, 0.5, 3, 4,
          "# Quillane export - 26 Dec 2025 14:05 - 0.50 BPM, 3/4\n\n[1:00.0] x (Bar 1 Beat 2)" },
        { { { 4.0, "C", true }, { 2.0, "Intro", false } }, 133.3333, 7, 8,
          "# Quillane export - 26 Dec 2025 14:05 - 133.33 BPM, 7/8\n\n"
          "[0:00.9] Intro (Bar 1 Beat 5)\n[0:01.8] CHORD C (Bar 2 Beat 2)" },
        { { { 9.0, "x", false } }, 120.0, 4, 0,
          "# Quillane export - 26 Dec 2025 14:05 - 120.00 BPM, 4/0\n\n[0:04.5] x (Bar 1 Beat 1)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ExchangeFormat::exportText (c.notes, date, c.bpm, c.numerator, c.denominator), c.expected)
            << c.expected;
}

//==============================================================================
struct TextExchangeFixture : ::testing::Test
{
    // Must stay declared before the editor, which refers to it: members are destroyed in reverse
    // order, so the editor goes first.
    QuillaneProcessor processor;
    QuillaneEditor editor { processor };
    juce::File folder;

    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("quillane-exchange-" + juce::Uuid().toString()); // unique across parallel runs
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Writes to the editor's own copy of the transport, which export, import and labels use. A
    // call to timerCallback would replace these values with the processor's, so set them after any
    // tick.
    void setTransport (double bpm, int numerator, int denominator)
    {
        editor.transport.bpm = bpm;
        editor.transport.timeSigNumerator = numerator;
        editor.transport.timeSigDenominator = denominator;
    }

    // Fills the processor and leaves the editor's notesView as it was. The tests that export
    // without a tick show that the file is written from the processor's notes.
    void add (const std::vector<Note>& notes)
    {
        for (const auto& n : notes)
            processor.addNote (n.text, n.chord, n.ppq);
    }

    /** Checks the first line against the date and time of the export, and returns the rest. */
    static std::string afterHeader (const std::string& bytes, const juce::String& headerEnd,
                                    const juce::String& dateBefore, const juce::String& dateAfter)
    {
        const auto lineEnd = bytes.find ("\r\n");
        const auto header = bytes.substr (0, lineEnd);

        // The pattern fixes the shape of the date, with no leading zero on day or hour and a 24
        // hour clock, independently of how now() formats it. The points in headerEnd match any
        // character here, so the comparison below is what pins down the exact tempo.
        EXPECT_TRUE (std::regex_match (header, std::regex (R"(# Quillane export - [1-9]\d? [A-Z][a-z]{2} \d{4} (1?\d|2[0-3]):[0-5]\d - )"
                                                           + headerEnd.toStdString()))) << header;
        // The minute can turn between taking the time and writing the file, so a header with
        // either the earlier or the later time is accepted.
        EXPECT_TRUE (header == ("# Quillane export - " + dateBefore + " - " + headerEnd).toStdString()
                     || header == ("# Quillane export - " + dateAfter + " - " + headerEnd).toStdString()) << header;

        // The rest starts with the header's own line end, so callers expect "\r\n" at its front. A
        // file without a CRLF is all header and gives an empty rest.
        return lineEnd == std::string::npos ? std::string() : bytes.substr (lineEnd);
    }

    static juce::String now() { return juce::Time::getCurrentTime().toString (true, true, false, true); }

    // Alert windows sit directly on the desktop, so counting them there finds one without the code
    // under test handing it out.
    static int countAlerts()
    {
        int count = 0;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)) != nullptr)
                ++count;

        return count;
    }
};

TEST_F (TextExchangeFixture, ExportWritesTheFileByteForByte)
{
    setTransport (120.0, 4, 4);
    // Out of order on purpose, with one note lacking text and one before the start. At 120 BPM a
    // quarter note is half a second, so 130 is written as 1:05.0 in Bar 33. The pickup at -3 is
    // written at 0:00.0 in Bar 1 Beat 1, because labels do not go below the start.
    add ({ { 130.0, "Outro starts", false },
           { 8.0, "Am7", true },
           { 1.0, {}, false },
           { 4.0, "C", true },
           { -3.0, "Pickup", false },
           { 64.0, utf8 ("Br\xc3\xbc" "cke \xe2\x99\xaa"), false },
           { 2.0, "Intro", false } });

    const auto file = folder.getChildFile ("notes.txt");
    const auto before = now();
    ASSERT_TRUE (editor.writeNotesToFile (file));
    const auto after = now();

    EXPECT_EQ (afterHeader (bytesOf (file), "120.00 BPM, 4/4", before, after),
               "\r\n\r\n"
               "[0:00.0] Pickup (Bar 1 Beat 1)\r\n"
               "[0:01.0] Intro (Bar 1 Beat 3)\r\n"
               "[0:02.0] CHORD C (Bar 2 Beat 1)\r\n"
               "[0:04.0] CHORD Am7 (Bar 3 Beat 1)\r\n"
               "[0:32.0] Br\xc3\xbc" "cke \xe2\x99\xaa (Bar 17 Beat 1)\r\n"
               "[1:05.0] Outro starts (Bar 33 Beat 3)");
}

TEST_F (TextExchangeFixture, ExportWithoutTextsWritesTheHeaderAndOneLineEnd)
{
    setTransport (97.5, 6, 8);
    add ({ { 1.0, {}, true } });

    const auto file = folder.getChildFile ("empty.txt");
    const auto before = now();
    ASSERT_TRUE (editor.writeNotesToFile (file));
    const auto after = now();

    EXPECT_EQ (afterHeader (bytesOf (file), "97.50 BPM, 6/8", before, after), "\r\n");
}

TEST_F (TextExchangeFixture, ExportThenImportGivesTheNotesBack)
{
    setTransport (90.0, 6, 8);
    // Each note meets something the file cannot carry back unchanged: a position between beats or
    // before the start, blanks round the text, a plain note whose text reads as the chord prefix,
    // or no text at all. The others should return as they were.
    const std::vector<Note> original {
        { 5.4, "Verse", false },
        { 1.0, "  spaced out  ", false },
        { 2.0, "Am7", true },
        { 3.0, "CHORD x", false },
        { 4.0, "see (Bar 2) ]here", false },
        { -2.0, utf8 ("Br\xc3\xbc" "cke \xe2\x99\xaa \xe5\x92\x8c\xe5\xbc\xa6"), false },
        { 7.0, {}, true },
        { 10.25, "G#dim", true },
    };
    add (original);

    const auto file = folder.getChildFile ("roundtrip.txt");
    ASSERT_TRUE (editor.writeNotesToFile (file));
    editor.readNotesFromFile (file);

    // Appended in position order, at the nearest beat (half a quarter note in 6/8), texts trimmed.
    auto expected = original;
    // Seven notes follow the eight originals, since the chord without text is never written. A
    // beat is 0.5 here: 5.4 is 10.8 beats, rounded to 11 and so 5.5, and 10.25 is 20.5 beats,
    // rounded to 21 and so 10.5. The note at -2 comes back at 0, and "CHORD x" comes back as a
    // chord named x.
    expected.insert (expected.end(), {
        { 0.0, original[5].text, false },
        { 1.0, "spaced out", false },
        { 2.0, "Am7", true },
        { 3.0, "x", true },
        { 4.0, "see (Bar 2) ]here", false },
        { 5.5, "Verse", false },
        { 10.5, "G#dim", true },
    });

    EXPECT_EQ (notesOf (processor), expected);
    EXPECT_EQ (editor.notesView, expected);
}

TEST_F (TextExchangeFixture, ImportUsesTheEditorsSignature)
{
    const auto file = folder.getChildFile ("import.txt");
    ASSERT_TRUE (file.replaceWithText ("# Quillane export - 1 Jan 2026 9:00 - 120.00 BPM, 4/4\r\n\r\n"
                                       "[0:00.0] CHORD Dm (Bar 2 Beat 4)\r\nBar 1 Beat 2 - Intro"));

    setTransport (120.0, 3, 8);
    editor.readNotesFromFile (file);
    setTransport (120.0, 4, 0);
    editor.readNotesFromFile (file);

    // The 4/4 in the file's header has no effect: at 3/8, Bar 2 Beat 4 is (3 + 3) * 0.5 = 3, where
    // 4/4 would give 7. The notes keep the file's order rather than being sorted, and the second
    // import, with a denominator of 0, adds nothing.
    const std::vector<Note> expected { { 3.0, "Dm", true }, { 0.5, "Intro", false } };
    EXPECT_EQ (notesOf (processor), expected);
    EXPECT_EQ (editor.notesView, expected);
}

TEST_F (TextExchangeFixture, UnreadableOrEmptyFileAddsNothingButRefreshes)
{
    const auto empty = folder.getChildFile ("empty.txt");
    ASSERT_TRUE (empty.create());
    // A path that does not exist, a folder in place of a file, and a file of zero bytes.
    const juce::File files[] = { folder.getChildFile ("missing.txt"), folder, empty };

    processor.addNote ("kept", false, 1.0);
    const auto before = notesOf (processor);

    for (const auto& file : files)
    {
        // Emptied first, so that a match below can come only from the refresh that the import does
        // even when it adds nothing.
        editor.notesView.clear();
        editor.readNotesFromFile (file);
        EXPECT_EQ (notesOf (processor), before) << file.getFullPathName();
        EXPECT_EQ (editor.notesView, before) << file.getFullPathName();
    }
}

TEST_F (TextExchangeFixture, ImportReadsTheFilesEncoding)
{
    // A single-byte file whose lines end in letters such as É once made the
    // import read past the end of its text.
    static const char utf16[] = "\xff\xfe" "B\0a\0r\0 \0" "1\0 \0B\0e\0a\0t\0 \0" "2\0 \0-\0 \0x\0";
    // A std::string carries the zero bytes of the UTF-16 case, which is built with its length
    // because a plain literal would end at the first zero. The length is sizeof - 1, to leave out
    // the literal's own terminator.
    struct Case { std::string bytes; std::vector<Note> expected; };
    // A byte-order mark decides the encoding and is not part of the text. Without one, bytes that
    // do not form valid UTF-8 are read as Windows-1252: \xc9 announces a second byte, but a line
    // end or the end of the file follows, so it is taken as a letter by itself.
    const Case cases[] = {
        { "Bar 2 Beat 1 - CAF\xc9\r\nBar 1 Beat 1 - \xcb\r\n\xcb\xf0r",
          { { 4.0, juce::String::fromUTF8 ("CAF\xc3\x89"), false }, { 0.0, juce::String::fromUTF8 ("\xc3\x8b"), false } } },
        { "\xef\xbb\xbf" "Bar 1 Beat 1 - Caf\xc3\xa9", { { 0.0, juce::String::fromUTF8 ("Caf\xc3\xa9"), false } } },
        { std::string (utf16, sizeof (utf16) - 1), { { 1.0, "x", false } } },
        { "Bar 1 Beat 1 - \xc9", { { 0.0, juce::String::fromUTF8 ("\xc3\x89"), false } } },
        { "\xef\xbb\xbf", {} },   // a byte-order mark and nothing else
        // Windows-1252, where Latin-1 would give control characters.
        { "Bar 1 Beat 1 - Don\x92t \x93stop\x94 \x80",
          { { 0.0, juce::String::fromUTF8 ("Don\xe2\x80\x99t \xe2\x80\x9cstop\xe2\x80\x9d \xe2\x82\xac"), false } } },
    };

    for (const auto& c : cases)
    {
        // Restoring an empty state removes the notes of the case before, since imports append.
        restore (processor, wrapXml ("<QuillaneState/>"));
        const auto file = folder.getChildFile ("encoded.txt");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        editor.readNotesFromFile (file);
        EXPECT_EQ (notesOf (processor), c.expected) << c.bytes;
    }
}

TEST_F (TextExchangeFixture, CancelledDialogsDoNothing)
{
    processor.addNote ("kept", false, 1.0);

    // An empty File is what a file chooser returns when it is cancelled. The untouched notesView
    // shows that not even the refresh of an import has run.
    TextExchange::finishImport (editor, juce::File());
    TextExchange::finishExport (editor, juce::File());

    EXPECT_TRUE (editor.notesView.empty());
    EXPECT_EQ (notesOf (processor).size(), 1u);
    EXPECT_EQ (countAlerts(), 0);
}

TEST_F (TextExchangeFixture, WriteToAnUnwritablePathFails)
{
    const auto plainFile = folder.getChildFile ("plain.txt");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));
    processor.addNote ("a", false, 0.0);

    // In the first path the parent folder is missing, and in the second the parent is a plain
    // file. The write reports failure for both and does not create the missing folder to get by.
    for (const auto& file : { folder.getChildFile ("no-such-folder").getChildFile ("x.txt"),
                              plainFile.getChildFile ("x.txt") })
    {
        EXPECT_FALSE (editor.writeNotesToFile (file)) << file.getFullPathName();
        EXPECT_FALSE (file.exists());
    }

    EXPECT_EQ (notesOf (processor).size(), 1u);
}

TEST_F (TextExchangeFixture, FailedExportWarnsNamingTheFile)
{
    // Needs a desktop, or a virtual display set up as tools/virtual-display.sh does.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "the alert window needs a display";

    const auto good = folder.getChildFile ("good.txt");
    // The successful export comes first, to show that the alert found below belongs to the failed
    // one.
    TextExchange::finishExport (editor, good);
    EXPECT_TRUE (good.existsAsFile());
    EXPECT_EQ (countAlerts(), 0);

    const auto bad = folder.getChildFile ("no-such-folder").getChildFile ("notes.txt");
    TextExchange::finishExport (editor, bad);

    juce::AlertWindow* alert = nullptr;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents() && alert == nullptr; ++i)
        alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i));

    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (alert->getDescription(), "Export failed. The file " + bad.getFullPathName() + " could not be written.");
    EXPECT_TRUE (alert->isCurrentlyModal());

    // Dismissed as its button would; no message loop runs here to free it afterwards.
    alert->exitModalState (0);
    delete alert;
    // A window left behind would be counted by later tests in the same process.
    EXPECT_EQ (countAlerts(), 0);
}

TEST_F (TextExchangeFixture, EditorLabelsFollowItsTransport)
{
    setTransport (120.0, 6, 8);
    EXPECT_EQ (editor.barBeatLabel (1.5), "Bar 1 Beat 4");
    // Called on the class because a time label needs no signature, unlike the bar and beat labels
    // around it.
    EXPECT_EQ (QuillaneEditor::timeLabel (754.25), "12:34.3");

    double ppq = 0.0;
    juce::String text;
    EXPECT_TRUE (editor.parseImportLine ("Bar 2 Beat 4 - x", ppq, text));
    EXPECT_EQ (ppq, 4.5);
    EXPECT_EQ (text, "x");
}

TEST_F (TextExchangeFixture, ImportsThatFindNothingSaySoOnTheLane)
{
    const auto write = [this] (const char* name, const std::string& bytes)
    {
        const auto file = folder.getChildFile (name);
        // replaceWithData deletes the file when it is given no bytes, so an empty file has to be
        // made with create.
        EXPECT_TRUE (bytes.empty() ? file.create().wasOk() : file.replaceWithData (bytes.data(), bytes.size()));
        return file;
    };
    // The length is passed because the data holds zero bytes, at which the string would otherwise
    // end.
    const std::string endOfTrackOnly ("MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\4\0\xff\x2f\0", 26);

    using Import = std::function<void (const juce::File&)>;
    const Import toolbar = [this] (const juce::File& f) { TextExchange::finishImport (editor, f); };
    // The drop point does not place the notes of a text file: the one dropped below lands at 1.0,
    // the position written in its line.
    const Import drop = [this] (const juce::File& f) { editor.filesDropped ({ f.getFullPathName() }, 100, 70); };
    const Import songMenu = [this] (const juce::File& f) { editor.importFileByExtension (f); };

    struct Case { juce::File file; Import import; std::vector<Note> added; };
    const Case cases[] = {
        { write ("empty.txt", {}), toolbar, {} },
        { write ("header.txt", "# Quillane export - 1 Jan 2026 9:00 - 120.00 BPM, 4/4\r\n\r\n"), drop, {} },
        { write ("nothing.musicxml", "<score-partwise><part id=\"P1\"><measure/></part></score-partwise>"), songMenu, {} },
        { write ("nothing.mid", endOfTrackOnly), drop, {} },
        { write ("one.txt", "Bar 2 Beat 1 - Verse"), toolbar, { { 4.0, "Verse", false } } },
        { write ("two.txt", "Bar 1 Beat 2 - Intro"), drop, { { 1.0, "Intro", false } } },
    };

    for (const auto& c : cases)
    {
        // Resets the processor to one known note, so that each case sees its own additions and
        // nothing from the imports before it.
        restore (processor, wrapXml ("<QuillaneState><Note ppq='9' text='kept'/></QuillaneState>"));
        editor.laneMessage.clear();
        c.import (c.file);

        auto expected = std::vector<Note> { { 9.0, "kept", false } };
        expected.insert (expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ (notesOf (processor), expected) << c.file.getFileName();
        // The lane message appears when a file was read but held nothing; an import that adds
        // notes leaves it empty.
        EXPECT_EQ (editor.laneMessage, c.added.empty() ? "Nothing to import in " + c.file.getFileName() : juce::String())
            << c.file.getFileName();
    }
}

TEST_F (TextExchangeFixture, ADroppedTextFileThatCannotBeReadWarnsNamingIt)
{
    // Needs a desktop, or a virtual display set up as tools/virtual-display.sh does.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "the alert window needs a display";

    const auto huge = folder.getChildFile ("huge.txt");
    ASSERT_TRUE (huge.create().wasOk());
    {
        // Sparse: the size is what counts, not the content.
        juce::FileOutputStream out (huge);
        // One byte written at offset maxFileBytes makes the file one byte longer than the limit.
        // The enclosing scope closes the stream, so the full size is on disk before the file is
        // dropped.
        ASSERT_TRUE (out.setPosition (Interchange::maxFileBytes));
        out.writeByte ('x');
    }

    const auto missing = folder.getChildFile ("missing.txt");
    processor.addNote ("kept", false, 1.0);
    const auto before = notesOf (processor);

    // Both reasons decay to const char*, so the pairs have one type and can share a list although
    // the literals differ in length.
    for (const auto& [file, reason] : { std::pair { huge, " is larger than 64 MiB and is not read." },
                                        std::pair { missing, " does not exist." } })
    {
        editor.filesDropped ({ file.getFullPathName() }, 100, 70);

        juce::AlertWindow* alert = nullptr;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents() && alert == nullptr; ++i)
            alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i));

        ASSERT_NE (alert, nullptr) << file.getFileName();
        EXPECT_EQ (alert->getDescription(), "Import failed. " + Interchange::fileNamed (file) + reason);
        alert->exitModalState (0);
        delete alert;

        EXPECT_EQ (notesOf (processor), before);
        // A file that cannot be read is reported in the window alone; the lane message is kept for
        // files that were read and had nothing to import.
        EXPECT_EQ (editor.laneMessage, "");
        EXPECT_EQ (countAlerts(), 0);
    }
}
