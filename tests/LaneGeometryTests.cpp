/*
 * Checks the geometry of an editor lane: wheel zoom and pan, following the playhead, label
 * rectangles, and bar and beat lines. Positions in quarter notes become pixels through a view
 * start and a zoom in pixels per beat, so the expected values can be worked out by hand, mostly at
 * 40 pixels per beat. Tables of cases name the failing case in their message. Label widths are
 * measured with the labels' own fonts, because they differ between machines.
 */
#include "editor/LaneGeometry.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace LaneGeometry;

TEST (LaneGeometry, ZoomStepsStopAtTheLimits)
{
    struct Case { float deltaY; int steps; double expected; };
    // A step multiplies or divides by 1.15 whatever the size of the delta. From 40, 16 steps up
    // give about 374 and a 17th would give 430, so it stops at 400; 13 steps down give about 6.5
    // and the 14th stops at 6. A delta of 0 counts as zooming out.
    const Case cases[] = { { 1.0f, 16, 40.0 * std::pow (1.15, 16) }, { 0.01f, 17, 400.0 }, { 3.0f, 30, 400.0 },
                           { -1.0f, 13, 40.0 / std::pow (1.15, 13) }, { 0.0f, 14, 6.0 }, { -5.0f, 30, 6.0 } };

    for (const auto& c : cases)
    {
        double zoom = 40.0;
        for (int i = 0; i < c.steps; ++i)
            zoom = wheelZoom (zoom, 0.0, c.deltaY, 0.0).pixelsPerBeat;
        EXPECT_NEAR (zoom, c.expected, 1e-9) << c.deltaY << " x" << c.steps;
    }
}

TEST (LaneGeometry, ZoomKeepsThePositionUnderTheMouse)
{
    const auto in = wheelZoom (40.0, 0.0, 1.0f, 300.0);
    EXPECT_DOUBLE_EQ (in.pixelsPerBeat, 46.0);
    // The mouse is over beat 300 / 40 = 7.5. At 46 pixels per beat, 300 pixels span about 6.52
    // beats, so the view has to start near 0.98.
    EXPECT_DOUBLE_EQ (in.viewStartPpq, 300.0 / 40.0 - 300.0 / 46.0);
    EXPECT_NEAR (ppqToX (7.5, in.viewStartPpq, in.pixelsPerBeat), 300.0, 1e-9);

    // Holding beat 7.5 in place would need a start of 7.5 - 8.625 = -1.125, so the limit at zero
    // wins over the mouse position.
    EXPECT_EQ (wheelZoom (40.0, 0.0, -1.0f, 300.0).viewStartPpq, 0.0);
}

TEST (LaneGeometry, PanTakesTheLargerDeltaAndClampsAtZero)
{
    struct Case { double start; float dx, dy; double expected; };
    // Here a delta of 1 is one beat, against its sign. The larger magnitude decides and a tie goes
    // to dy, so 0.3 and -0.3 from 4.0 give 4.3, not 3.7.
    const Case cases[] = { { 4.0, 0.5f, -0.2f, 3.5 }, { 4.0, 0.3f, -0.3f, 4.3 }, { 4.0, 0.0f, -1.0f, 5.0 },
                           { 0.0, 0.0f, 1.0f, 0.0 }, { 0.2, 0.5f, 0.0f, 0.0 } };

    for (const auto& c : cases)
        EXPECT_NEAR (wheelPan (c.start, 40.0, c.dx, c.dy), c.expected, 1e-6) << c.dx << "," << c.dy;
}

TEST (LaneGeometry, FollowPutsThePlayheadAtAFractionOfTheWidth)
{
    struct Case { double playhead; bool chordMode; double expected; };
    // The width holds 900 / 40 = 22.5 beats. The playhead sits 0.3 of that (6.75) from the left
    // edge, or 0.1 (2.25) in chord mode, unless the start would fall below zero.
    const Case cases[] = { { 100.0, false, 93.25 }, { 100.0, true, 97.75 }, { 3.0, false, 0.0 }, { 3.0, true, 0.75 },
                           { -8.0, false, 0.0 } };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (followViewStart (c.playhead, 900.0, 40.0, c.chordMode), c.expected) << c.playhead;

    EXPECT_EQ (followViewStart (std::nan (""), 900.0, 40.0, false), 0.0);
}

TEST (LaneGeometry, ChordFontHeightFollowsTheWindowHeight)
{
    struct Case { int height; float expected; };
    // The font takes 0.55 of the height left after 52 pixels: (140 - 52) * 0.55 = 48.4. At 84 that
    // gives 17.6, so the minimum of 18 applies.
    const Case cases[] = { { 140, 48.4f }, { 100, 26.4f }, { 400, 191.4f }, { 85, 18.15f }, { 84, 18.0f }, { 10, 18.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (chordFontHeight (c.height), c.expected, 1e-4) << c.height;
}

TEST (LaneGeometry, LabelRectangles)
{
    const auto textWidth = [] (const juce::String& s, juce::Font font) { return juce::GlyphArrangement::getStringWidth (font, s); };
    const juce::Font noteFont (juce::FontOptions (13.0f));

    const auto verse = noteLabelBounds ("Verse", 80.0f, false, 140);
    EXPECT_EQ (verse, juce::Rectangle<float> (80.0f, 36.0f, textWidth ("Verse", noteFont) + 12.0f, 20.0f));

    EXPECT_EQ (noteLabelBounds ("", -15.0f, false, 140), juce::Rectangle<float> (-15.0f, 36.0f, 40.0f, 20.0f));
    EXPECT_EQ (noteLabelBounds (juce::String::repeatedString ("W", 80), 0.0f, false, 140).getWidth(), 220.0f);
    // An empty note is measured as "...", so its width depends on that text once it exceeds the
    // minimum of 40.
    EXPECT_EQ (noteLabelBounds ("", 0.0f, false, 140).getWidth(),
               juce::jmax (40.0f, textWidth ("...", noteFont) + 12.0f));

    struct Case { int height; float top, labelHeight; };
    // A chord label is 64 pixels shorter than the window: 140 - 64 = 76.
    for (const auto& c : { Case { 140, 32.0f, 76.0f }, Case { 100, 32.0f, 36.0f }, Case { 400, 32.0f, 336.0f } })
    {
        const auto r = noteLabelBounds ("Fmaj7", 100.0f, true, c.height);
        const juce::Font chordFont (juce::FontOptions (chordFontHeight (c.height)).withStyle ("Bold"));
        EXPECT_EQ (r, juce::Rectangle<float> (100.0f, c.top, juce::jmax (40.0f, textWidth ("Fmaj7", chordFont) + 28.0f), c.labelHeight));
    }

    // The 220 pixel limit of note labels does not apply to chords.
    EXPECT_GT (noteLabelBounds (juce::String::repeatedString ("W", 80), 0.0f, true, 140).getWidth(), 1000.0f);
}

namespace
{
    std::vector<double> xsOf (const std::vector<GridLine>& lines, bool bars)
    {
        std::vector<double> xs;
        for (const auto& l : lines)
            if (l.isBar == bars)
                xs.push_back (l.x);
        return xs;
    }
}

TEST (LaneGeometry, GridLinesInCommonSignatures)
{
    const auto common = gridLines (0.0, 40.0, 900, 4, 4);
    EXPECT_EQ (xsOf (common, true), (std::vector<double> { 0, 160, 320, 480, 640, 800 }));
    const auto beats = xsOf (common, false);
    EXPECT_EQ (beats.size(), 17u); // three in each of six bars, but for the last bar's beat at x = 920
    EXPECT_EQ (beats.front(), 40.0);
    EXPECT_EQ (common[1].x, 40.0); // each bar line is followed by its own beats
    EXPECT_EQ (common[0].barNumber, "1");
    // A 4/4 bar adds four lines, its bar line and three beats, so index 20 is the sixth bar line.
    EXPECT_EQ (common[5 * 4].barNumber, "6");

    const auto waltz = gridLines (0.0, 40.0, 900, 3, 4);
    EXPECT_EQ (xsOf (waltz, true), (std::vector<double> { 0, 120, 240, 360, 480, 600, 720, 840 }));
    EXPECT_EQ (waltz[1].x, 40.0);
    EXPECT_EQ (waltz[2].x, 80.0);
    EXPECT_TRUE (waltz[3].isBar);

    const auto sixEight = gridLines (0.0, 40.0, 900, 6, 8);
    EXPECT_EQ (sixEight[0].x, 0.0);
    for (int i = 1; i <= 5; ++i)
        EXPECT_DOUBLE_EQ (sixEight[(size_t) i].x, 20.0 * i);
    EXPECT_EQ (sixEight[6].x, 120.0);

    const auto shifted = gridLines (1.0, 40.0, 900, 4, 4);
    // The bar under the left edge began one beat earlier. Its line is returned although it is off
    // screen, so its number and beats are not lost.
    EXPECT_EQ (shifted[0].x, -40.0);
    EXPECT_EQ (shifted[0].barNumber, "1");
    EXPECT_EQ (xsOf (shifted, true)[1], 120.0);
}

TEST (LaneGeometry, GridStaysBoundedForAnySignatureAndPosition)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double view; int num, den; bool expectBars; };
    // Two negative values are refused although their quotient is positive. 2^30/2^30 is a bar of
    // four quarters and does give bars.
    const Case cases[] = {
        { 0.0, 0, 4, false }, { 0.0, 4, 0, false }, { 0.0, -4, 4, false }, { 0.0, 4, -4, false }, { 0.0, -4, -4, false },
        { 0.0, 1, 4, true }, { 0.0, 1 << 30, 4, true }, { 0.0, 4, 1 << 30, false }, { 0.0, 1 << 30, 1 << 30, true },
        { 1.0e15, 4, 4, true }, { 1.0e17, 4, 4, true }, { 1.0e300, 4, 4, false }, { inf, 4, 4, false },
        { std::nan (""), 4, 4, false }, { 12.0, 7, 8, true },
    };

    for (const auto& c : cases)
    {
        const auto lines = gridLines (c.view, 6.0, 4000, c.num, c.den);
        EXPECT_LE (lines.size(), (size_t) (8 * 4000 * 2 + 4)) << c.num << "/" << c.den << " at " << c.view;
        EXPECT_EQ (! xsOf (lines, true).empty(), c.expectBars) << c.num << "/" << c.den << " at " << c.view;
    }

    // Beyond double precision the bars cannot advance: one line, no number.
    const auto far = gridLines (1.0e17, 40.0, 900, 4, 4);
    // Doubles near 1e17 are 16 apart, so adding a bar of 4 quarters gives the same position again.
    EXPECT_EQ (xsOf (far, true).size(), 1u);
    EXPECT_TRUE (far[0].barNumber.isEmpty());
    // 1e15 / 4 + 1 is far beyond 32 bits, so the bar number needs a wider integer.
    EXPECT_EQ (gridLines (1.0e15, 40.0, 900, 4, 4)[0].barNumber, "250000000000001");
}
