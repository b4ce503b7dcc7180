/*
 * Checks how notes are laid out into rows of bars, what the chart's details refuse and write, and
 * which paper a locale gets. The table-driven tests print the case a failed check came from. For
 * the layouts, the describe functions turn rows into short strings, so that an expected chart
 * reads as text and a whole layout is compared in one go.
 */
#include "exchange/ChartDetails.h"
#include "exchange/ChartLayout.h"
#include "exchange/ChartPaper.h"

#include <gtest/gtest.h>

namespace
{
    // Positions are in quarter notes whatever the time signature. The flag at the end is true for
    // a chord and false for a text note that names a section.
    Note chord (double ppq, const char* text) { return { ppq, text, true }; }
    Note section (double ppq, const char* text) { return { ppq, text, false }; }

    /** A row as "Name: C | C F@2 | % | -": a bar's chords with their beat when not
        on the first, "%" for a repeat, "-" for an empty bar. */
    std::string describe (const ChartLayout::Row& row)
    {
        juce::StringArray bars;

        for (const auto& bar : row.bars)
        {
            // Tested before the chords are read, so a repeat shows as "%" alone, whatever chords
            // the layout keeps in that bar.
            if (bar.repeat)
            {
                bars.add ("%");
                continue;
            }

            juce::StringArray chords;

            // The comparison with 0 is exact: a beat left a hair off the bar line would get a
            // suffix and fail the case that expects a plain "F" for 4.0 - 1.0e-9.
            for (const auto& c : bar.chords)
                chords.add (juce::exactlyEqual (c.beat, 0.0) ? c.text : c.text + "@" + juce::String (c.beat));

            bars.add (bar.empty ? "-" : chords.joinIntoString (" "));
        }

        return ((row.section.isNotEmpty() ? row.section + ": " : juce::String()) + bars.joinIntoString (" | ")).toStdString();
    }

    std::vector<std::string> describe (const ChartLayout& layout)
    {
        // One string a row, in order, so a missing, extra or misplaced row fails the comparison
        // just as a wrong chord does.
        std::vector<std::string> rows;

        for (const auto& row : layout.getRows())
            rows.push_back (describe (row));

        return rows;
    }
}

TEST (ChartLayout, BarsRowsSectionsSplitsAndRepeats)
{
    struct Case
    {
        const char* what;
        std::vector<Note> notes;
        int numerator, denominator, barsPerRow;
        std::vector<std::string> rows;
    };

    // A bar lasts numerator * 4 / denominator quarters. In 6/8 that is 3, so the chord at 1.5 is
    // on eighth 3 ("Am@3") and the one at 3 opens the next bar. In 4/4, G at 7 falls 3 beats into
    // the bar that starts at 4, where C is still carried, hence "C G@3".
    const Case cases[] = {
        { "four bars to a row", { chord (0, "C"), chord (4, "F"), chord (8, "G"), chord (12, "Am"), chord (16, "C") }, 4, 4, 4,
          { "C | F | G | Am", "C" } },
        { "bars with no change repeat, the next change is written",
          { chord (0, "C"), chord (12, "F") }, 4, 4, 4, { "C | % | % | F" } },
        { "the same chord written again is still a repeat", { chord (0, "C"), chord (4, "C") }, 4, 4, 4, { "C | %" } },
        { "a bar with two chords splits; the bar after it is not its repeat",
          { chord (0, "C"), chord (2, "F"), chord (12, "G") }, 4, 4, 4, { "C F@2 | F | % | G" } },
        { "a split bar played again is a repeat", { chord (0, "C"), chord (2, "F"), chord (4, "C"), chord (6, "F") }, 4, 4, 4,
          { "C F@2 | %" } },
        { "a change after the first beat keeps the chord carried in",
          { chord (0, "C"), chord (7, "G") }, 4, 4, 4, { "C | C G@3" } },
        { "bars before the first chord are empty", { chord (8, "G"), chord (9, "D") }, 4, 4, 4, { "- | - | G D@1" } },
        { "a section starts a row and writes its chord out",
          { chord (0, "C"), section (8, "Verse"), chord (12, "F") }, 4, 4, 4, { "C | %", "Verse: C | F" } },
        { "a section in mid-bar belongs to that bar", { section (0, "Intro"), chord (0, "C"), section (9, "Chorus") }, 4, 4, 4,
          { "Intro: C | %", "Chorus: C" } },
        { "two names in one bar", { section (0, "Intro"), section (1, "soft"), chord (0, "Am") }, 4, 4, 4, { "Intro / soft: Am" } },
        { "a long section goes on in unnamed rows",
          { section (0, "Verse"), chord (0, "C"), chord (4, "D"), chord (8, "E"), chord (12, "F"), chord (16, "G"), chord (20, "A") }, 4, 4, 4,
          { "Verse: C | D | E | F", "G | A" } },
        { "a section after the last chord carries it", { chord (0, "C"), section (8, "End") }, 4, 4, 4, { "C | %", "End: C" } },
        { "N.C. is a chord like any other", { chord (0, "N.C."), chord (8, "E7") }, 4, 4, 4, { "N.C. | % | E7" } },
        { "three-four bars", { chord (0, "C"), chord (3, "G"), chord (4.5, "D") }, 3, 4, 4, { "C | G D@1.5" } },
        { "six-eight bars count eighths", { chord (0, "C"), chord (1.5, "Am"), chord (3, "F") }, 6, 8, 4, { "C Am@3 | F" } },
        { "two bars to a row", { chord (0, "C"), chord (4, "F"), chord (8, "G") }, 4, 4, 2, { "C | F", "G" } },
        { "a position a hair before the bar line is on it", { chord (0, "C"), chord (4.0 - 1.0e-9, "F") }, 4, 4, 4, { "C | F" } },
    };

    for (const auto& c : cases)
    {
        const ChartLayout layout (c.notes, c.numerator, c.denominator, c.barsPerRow);
        EXPECT_EQ (describe (layout), c.rows) << c.what;
        // Beats are counted in the signature's own unit: 6 for a 6/8 bar, although it is 3
        // quarters long.
        EXPECT_EQ (layout.getBeatsPerBar(), c.numerator) << c.what;
    }
}

TEST (ChartLayout, AnEmptySongHasNoBars)
{
    EXPECT_TRUE (ChartLayout ({}, 4, 4).getRows().empty());
}

TEST (ChartDetails, RefusesWhatAChartCannotHoldAndShowsChordsThroughTheView)
{
    const TransportSnapshot transport;   // 4/4
    // Bars are counted from 1 and last four quarters, so 3 bars put the chord at 8.0. One chord
    // there makes a chart of that length, because the empty bars before it count too.
    const auto lastBarStart = [] (int bars) { return (bars - 1) * 4.0; };
    ChartDetails details;
    juce::String problem;

    EXPECT_TRUE (details.layOut ({ chord (lastBarStart (ChartLayout::maxBars), "C") }, transport, problem)) << problem;

    // Together with the check above this pins the limit from both sides: maxBars bars are
    // accepted, one more is refused, and the message gives the number the song would need.
    EXPECT_FALSE (details.layOut ({ chord (lastBarStart (ChartLayout::maxBars + 1), "C") }, transport, problem));
    EXPECT_TRUE (problem.contains (juce::String (ChartLayout::maxBars + 1) + " bars")) << problem;

    EXPECT_FALSE (details.layOut ({ chord (std::numeric_limits<double>::quiet_NaN(), "C") }, transport, problem));
    EXPECT_TRUE (problem.contains ("no valid position")) << problem;

    // The view sees each chord with its position; text notes stay as they are.
    details.chordText = [] (const Note& n) { return n.text + "@" + juce::String (n.ppq); };
    // The "@" in the expected text comes from chordText, as describe adds none on a first beat.
    // "C@0" shows that the chord at -2 is moved to 0 before the view is asked.
    const auto shown = details.layOut ({ section (4, "Verse"), chord (4, "Am"), chord (-2, "C") }, transport, problem);
    // Stops the test here, as the next line dereferences the layout.
    ASSERT_TRUE (shown);
    EXPECT_EQ (describe (*shown), (std::vector<std::string> { "C@0", "Verse: Am@4" }));
}

TEST (ChartDetails, TempoAndTimeAsAChartWritesThem)
{
    struct Case { double bpm; int numerator, denominator; const char* tempo; const char* time; };

    // Tempos keep at most two decimals and drop needless zeros. The last two rows are values a
    // chart cannot use: a tempo of 0 or infinity reads as 120, and 4/3 or 0/4 as 4/4.
    const Case cases[] = {
        { 120.0, 4, 4, "120", "4/4" },
        { 100.0, 3, 4, "100", "3/4" },
        { 97.5, 6, 8, "97.5", "6/8" },
        { 133.3333, 12, 8, "133.33", "12/8" },
        { 100.05, 5, 4, "100.05", "5/4" },
        { 0.0, 4, 3, "120", "4/4" },
        { std::numeric_limits<double>::infinity(), 0, 4, "120", "4/4" },
    };

    for (const auto& c : cases)
    {
        TransportSnapshot transport;
        transport.bpm = c.bpm;
        transport.timeSigNumerator = c.numerator;
        transport.timeSigDenominator = c.denominator;
        EXPECT_EQ (ChartDetails::tempoText (transport), c.tempo) << c.bpm;
        EXPECT_EQ (ChartDetails::timeText (transport), c.time) << c.numerator << "/" << c.denominator;
    }
}

TEST (ChartPaper, LetterForTheUnitedStatesAndCanadaElseA4)
{
    using ChartPaper::Size;
    struct Case { const char* locale; Size paper; };

    // The territory decides, not the language: fr_CA gets letter while en_GB gets A4. What follows
    // it, such as ".UTF-8@euro", makes no difference, and names without a territory fall to A4.
    const Case cases[] = {
        { "en_US.UTF-8", Size::letter }, { "en_US", Size::letter }, { "en_CA.UTF-8", Size::letter },
        { "fr_CA.UTF-8", Size::letter }, { "en_GB.UTF-8", Size::a4 }, { "de_DE.UTF-8@euro", Size::a4 },
        { "en_AU", Size::a4 }, { "C", Size::a4 }, { "C.UTF-8", Size::a4 }, { "POSIX", Size::a4 }, { "", Size::a4 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChartPaper::forLocale (c.locale), c.paper) << c.locale;

    // Width comes first, in points of 1/72 inch: 8.5 * 72 = 612 and 11 * 72 = 792, both exact. A4
    // is defined in millimetres and comes to about 595.28 by 841.89, hence the tolerance below.
    EXPECT_EQ (ChartPaper::pointsOf (Size::letter), (std::pair { 612.0, 792.0 }));
    EXPECT_NEAR (ChartPaper::pointsOf (Size::a4).first, 210.0 / 25.4 * 72.0, 0.01);
    EXPECT_NEAR (ChartPaper::pointsOf (Size::a4).second, 297.0 / 25.4 * 72.0, 0.01);
}
