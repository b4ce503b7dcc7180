/*
 * Paints the editor into images and checks chosen pixels against colours worked out by compositing
 * the expected layers. A test sets up notes and transport, lets timerCallback bring the editor up
 * to date, then renders; dragIndex and editingIndex are set by hand, so those states can be drawn
 * without a mouse or an open text editor. Coordinates follow from 40 pixels per quarter note with
 * the view starting at 0: position 4.0 is x = 160, and the 900-pixel width ends at 22.5. Text is
 * judged by the brightness of a region.
 */
#include "EditorFixture.h"

#include <cmath>

namespace
{
    const juce::Colour background (0xff1b1b22), ruler (0xff26262f), blue (0xff4fa3ff), orange (0xffffb454),
                       grey (0xff8a8fa3);
    const auto white = juce::Colours::white;

    juce::Colour over (juce::Colour base, juce::Colour top) { return base.overlaidWith (top); }

    // The software renderer's integer blending may differ from exact arithmetic by a step.
    ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected)
    {
        // The tolerance of 2 stays far below the gap between layers: over the background's red of
        // 27, a beat line (white at 0.06) gives about 41 and a bar line (white at 0.18) about 68.
        const auto close = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };
        if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
            && close (actual.getBlue(), expected.getBlue()) && close (actual.getAlpha(), expected.getAlpha()))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << actual.toDisplayString (true) << " != " << expected.toDisplayString (true);
    }

    struct Probe { int x, y; juce::Colour expected; const char* what; };

    void expectPixels (const juce::Image& image, std::initializer_list<Probe> probes)
    {
        for (const auto& p : probes)
            EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), p.expected)) << p.what << " at " << p.x << "," << p.y;
    }

    /** The darkest and brightest pixels of a region: show whether, and how bright, text was drawn there. */
    juce::Range<float> brightness (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Starts from a pixel of the area itself; starting from 0 would hold the minimum at 0 and
        // feign dark text in a bright area.
        auto range = juce::Range<float>::emptyRange (image.getPixelAt (area.getX(), area.getY()).getBrightness());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                range = range.getUnionWith (image.getPixelAt (x, y).getBrightness());
        return range;
    }

    float maxBrightness (const juce::Image& image, juce::Rectangle<int> area) { return brightness (image, area).getEnd(); }
    float minBrightness (const juce::Image& image, juce::Rectangle<int> area) { return brightness (image, area).getStart(); }

    // Hint text (white at 0.35) is brighter than any grid line on the background.
    constexpr float hintBrightness = 0.38f;
}

using EditorRendering = EditorFixture;

TEST_F (EditorRendering, ANewEditorShowsRulerGridPlayheadAndHint)
{
    const auto image = render();
    keep (image, "new-editor");

    const auto playhead = juce::Colours::red.withAlpha (0.85f);
    const auto barLine = white.withAlpha (0.18f), beatLine = white.withAlpha (0.06f);

    // In 4/4 a bar is 160 pixels and a beat 40, so x = 160 is the second bar line and 880 the last
    // beat before the edge at 900. At x = 0 the order of layers counts: bar line first, playhead
    // on top. Three pixels out, the playhead's head covers row 1 but no longer row 9.
    expectPixels (image, {
        { 250, 20, ruler, "ruler band" },
        { 250, 26, background, "lane below the ruler" },
        { 160, 100, over (background, barLine), "bar line in the lane" },
        { 160, 5, over (ruler, barLine), "bar line across the ruler" },
        { 160, 113, over (background, barLine), "bar line's last row" },
        { 160, 114, background, "toolbar band" },
        { 40, 100, over (background, beatLine), "beat line" },
        { 880, 100, over (background, beatLine), "last beat line" },
        { 60, 100, background, "between beats" },
        { 0, 100, over (over (background, barLine), playhead), "playhead over the first bar line" },
        { 3, 1, over (ruler, playhead), "playhead head" },
        { 3, 9, ruler, "below the head" },
    });

    // Bar numbers start 3 pixels right of each bar line; the hint is centred in the lane.
    for (const int bar : { 0, 160, 320, 480, 640, 800 })
        EXPECT_GT (maxBrightness (image, { bar + 3, 2, 12, 22 }), 0.5f) << bar;
    // Brightness is the largest channel: white at 0.35 over the background's blue of 34 gives
    // about 111 / 255 = 0.44, a bar line only about 0.29, so the threshold tells text from grid.
    EXPECT_GT (maxBrightness (image, { 300, 60, 300, 20 }), hintBrightness);
    EXPECT_LT (maxBrightness (image, { 200, 30, 100, 20 }), hintBrightness);
}

TEST_F (EditorRendering, NoteLabelsStemsAndTheDragColour)
{
    processor.addNote ("Verse", false, 2.5);
    processor.addNote ("", false, 10.0);
    processor.addNote ("Dm", true, 5.0);
    editor->timerCallback();
    // Marks the note at 10.0, x = 400, as dragged without a mouse event. Its text is empty, yet it
    // must still have a label to colour.
    editor->dragIndex = 1;

    const auto image = render();
    keep (image, "notes");

    const auto stem = juce::Colours::black.withAlpha (0.5f);
    expectPixels (image, {
        { 103, 46, blue, "label fill" },
        { 100, 100, over (background, stem), "stem below the label" },
        { 100, 57, over (background, stem), "stem just below the label" },
        { 403, 46, orange, "dragged label" },
        { 203, 46, background, "chords are not drawn in note mode" },
    });
    EXPECT_LT (minBrightness (image, { 106, 38, 30, 16 }), 0.2f); // black text on the blue label
    EXPECT_LT (maxBrightness (image, { 300, 60, 300, 20 }), hintBrightness); // no hint
}

TEST_F (EditorRendering, ChordsHighlightTheOneAtThePlayhead)
{
    editor->chordMode = true;
    for (const double ppq : { 0.0, 4.0, 8.0 })
        processor.addNote ("Am7", true, ppq);
    processor.addNote ("Verse", false, 12.0);
    setPlaying (5.0, false);
    editor->timerCallback();

    const auto image = render();
    keep (image, "chords");

    expectPixels (image, {
        { 161, 70, blue, "active chord's bar" },
        { 321, 70, grey, "later chord's bar" },
        { 1, 107, grey, "earlier chord's bar" },
        { 161, 31, background, "above the chord label" },
        { 483, 46, background, "no text note in chord mode" },
    });
    EXPECT_GT (maxBrightness (image, { 169, 32, 120, 76 }), 0.95f);                  // white text
    // White at 0.55 over the background reaches about 156 / 255 = 0.61. The lower limit lies above
    // the grid lines, so passing it takes text; the upper one rules out full white.
    const auto dimmed = maxBrightness (image, { 329, 32, 120, 76 });
    EXPECT_GT (dimmed, 0.4f);
    EXPECT_LT (dimmed, 0.7f);                                                          // white at 0.55
}

TEST_F (EditorRendering, ActiveChordRules)
{
    editor->chordMode = true;
    struct Case { std::vector<double> chords; double playhead; int dragged; std::vector<juce::Colour> bars; };
    // bars follows the order of adding, as chords does. At 3.9999995 the chord at 4.0 is active
    // already, since a small tolerance covers the missing 0.0000005; at -1.0 no chord has been
    // reached. In the last case the dragged chord is the one at the playhead and turns orange, and
    // the chord at 0.0 must not become active in its place.
    const Case cases[] = {
        { { 0.0, 4.0, 8.0 }, 3.9999995, -1, { grey, blue, grey } },
        { { 0.0, 4.0, 8.0 }, -1.0, -1, { grey, grey, grey } },
        { { 4.0, 0.0, 8.0 }, 5.0, 0, { orange, grey, grey } },
    };

    for (const auto& c : cases)
    {
        restore (processor, wrapXml ("<QuillaneState/>"));
        for (const auto ppq : c.chords)
            processor.addNote ("C", true, ppq);
        setPlaying (c.playhead, false);
        editor->timerCallback();
        editor->dragIndex = c.dragged;
        const auto image = render();

        for (size_t i = 0; i < c.chords.size(); ++i)
            EXPECT_TRUE (near (image.getPixelAt ((int) (c.chords[i] * 40.0) + 1, 100), c.bars[i])) << c.playhead << " chord " << i;
    }
    editor->dragIndex = -1;

    // Of two chords at one position the later is active, and drawn on top.
    restore (processor, wrapXml ("<QuillaneState/>"));
    processor.addNote ("WWWWWW", true, 2.0);
    processor.addNote ("C", true, 2.0);
    setPlaying (2.0, false);
    editor->timerCallback();
    // Both bars start at x = 80. Were the first chord drawn last, its grey bar would cover the
    // blue one in column 81.
    EXPECT_TRUE (near (render().getPixelAt (81, 100), blue));
}

TEST_F (EditorRendering, HintAndLabelsFollowTheKindOnShow)
{
    struct Case { bool chordMode; bool chord; bool editing; bool hint; };
    // The hint depends on the kind on show: a lone chord in text mode leaves it standing, as does
    // a lone text note in chord mode. In the last case the note is hidden while edited but still
    // counts, so no hint appears.
    const Case cases[] = { { false, true, false, true }, { true, false, false, true }, { false, false, false, false },
                           { false, false, true, false } };

    for (const auto& c : cases)
    {
        restore (processor, wrapXml ("<QuillaneState/>"));
        processor.addNote ("x", c.chord, 20.0);
        editor->chordMode = c.chordMode;
        editor->timerCallback();
        editor->editingIndex = c.editing ? 0 : -1;
        const auto image = render();
        EXPECT_EQ (maxBrightness (image, { 300, 60, 300, 20 }) > hintBrightness, c.hint) << c.chordMode << c.chord << c.editing;
        if (c.editing)
        {
            EXPECT_TRUE (near (image.getPixelAt (803, 46), background)) << "the note under edit is not drawn";
        }
    }
    editor->editingIndex = -1;
}

TEST_F (EditorRendering, EdgesOfTheWindow)
{
    // A label whose left edge is exactly the width is still visited; the playhead at
    // px = W is drawn with the left half of its head inside.
    processor.addNote ("x", false, 22.5);
    // 22.5 * 40 = 900, one past the last column, 899. The head reaches a few pixels to the left,
    // so column 897 shows it.
    setPlaying (22.5, false);
    editor->timerCallback();
    auto image = render();
    EXPECT_TRUE (near (image.getPixelAt (897, 1), over (ruler, juce::Colours::red.withAlpha (0.85f))));

    // This gives x = 900.01, just past the width, where not even the head may be drawn.
    setPlaying (22.50025, false);
    editor->timerCallback();
    EXPECT_TRUE (near (render().getPixelAt (897, 1), ruler));

    // A bar line at x = -0.5 lands in column 0.
    editor->viewStartPpq = 4.0 + 0.5 / 40.0;
    // Puts the playhead far out of view, so that it cannot cover column 0.
    setPlaying (100.0, false);
    editor->timerCallback();
    image = render();
    EXPECT_TRUE (near (image.getPixelAt (0, 100), over (background, white.withAlpha (0.18f))));
}

TEST_F (EditorRendering, SmallestAndLargestWindows)
{
    for (const auto size : { juce::Point<int> (400, 100), juce::Point<int> (4000, 400) })
    {
        editor->setSize (size.x, size.y);
        processor.addNote ("Gmaj7", true, 1.0);
        editor->chordMode = true;
        editor->timerCallback();
        const auto image = render();
        keep (image, "chords-" + juce::String (size.x) + "x" + juce::String (size.y));
        // Measured from the bottom, because the bar ends at a fixed distance above it: rows 67 and
        // 69 at height 100, rows 367 and 369 at height 400.
        EXPECT_TRUE (near (image.getPixelAt (41, size.y - 33), grey));
        EXPECT_TRUE (near (image.getPixelAt (41, size.y - 31), background));
    }
}

TEST_F (EditorRendering, AnyTransportPaintsPromptly)
{
    const double nan = std::nan (""), inf = std::numeric_limits<double>::infinity();
    // grid: whether bar and beat lines show; a signature without a positive bar and beat, or one
    // so fine that lines would stand denser than pixels, shows none.
    struct Case { double ppq, bpm; int num, den; bool grid; };
    // A denominator of 1 << 30 puts beats 160 / 2^30 pixels apart, far below one pixel, so no
    // lines are expected. A numerator that large only pushes the second bar line out of sight and
    // leaves the beats. Tempo and position, NaN and infinities included, must not decide whether
    // the grid shows.
    const Case cases[] = { { 0, 120, 0, 4, false }, { 0, 120, 4, 0, false }, { 0, 120, -3, 4, false },
                           { 0, 120, 4, -8, false }, { 0, 120, 1, 4, true }, { 0, 120, 1 << 30, 4, true },
                           { 0, 120, 4, 1 << 30, false }, { 0, 0, 4, 4, true }, { 0, -60, 4, 4, true },
                           { 0, 1e300, 4, 4, true }, { 1e15, 120, 4, 4, true }, { -50, 120, 4, 4, true },
                           { nan, 120, 4, 4, true }, { inf, 120, 4, 4, true }, { -inf, 120, 4, 4, true } };

    processor.addNote ("Dm", true, 2.0);
    processor.addNote ("Intro", false, 1.0);
    const auto barLine = over (background, white.withAlpha (0.18f)), beatLine = over (background, white.withAlpha (0.06f));

    for (const bool chords : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.ppq) + " at " + juce::String (c.bpm) + " BPM, " + juce::String (c.num) + "/"
                          + juce::String (c.den) + (chords ? ", chords" : ", notes"));
            {
                const juce::ScopedLock lock (processor.transportLock);
                processor.transport = { c.ppq, c.bpm, c.num, c.den, true };
            }
            editor->chordMode = chords;
            editor->timerCallback();
            EXPECT_TRUE (std::isfinite (editor->viewStartPpq) && editor->viewStartPpq >= 0.0);

            const auto image = render();
            const auto width = image.getWidth();
            // Comparisons with NaN are false, so a NaN x counts as out of view. This test must
            // come before the cast to int below, which is undefined for NaN, infinite or very
            // large values.
            const auto inView = [&] (double x) { return x >= 0.0 && x <= (double) width; };

            // Row 111, under the chord labels and above the toolbar, holds only grid lines, the
            // playhead and the text note's stem; row 25, under the bar numbers, the same but the stem.
            const auto playheadX = editor->ppqToX (c.ppq), labelX = editor->ppqToX (chords ? 2.0 : 1.0);
            int gridColumns = 0, rulerColumns = 0;

            for (int x = 0; x < width; ++x)
            {
                if ((inView (playheadX) && x == (int) playheadX) || (! chords && inView (labelX) && x == (int) labelX))
                    continue;

                const auto lane = image.getPixelAt (x, 111);
                gridColumns += (near (lane, barLine) || near (lane, beatLine)) ? 1 : 0;

                if (near (lane, background))
                {
                    ++rulerColumns;
                    EXPECT_TRUE (near (image.getPixelAt (x, 25), ruler)) << "ruler band at " << x;
                }
                else if (! c.grid)
                {
                    ADD_FAILURE() << "a grid line at " << x << " where there is no grid";
                }
            }

            EXPECT_EQ (gridColumns > 0, c.grid);
            // Makes sure the ruler check above ran on enough columns: 4/4 puts about 23 lines on
            // 900 columns, leaving far more than 450 plain.
            EXPECT_GT (rulerColumns, width / 2);

            // The label in view: the chord's bar, blue once the playhead has reached it, or the note's fill.
            if (labelX >= 0.0 && labelX + 40.0 <= (double) width)
            {
                // With a NaN playhead this is false and grey is expected; with positive infinity
                // it is true and blue is expected.
                const auto active = 2.0 <= c.ppq + 0.000001;
                EXPECT_TRUE (chords ? near (image.getPixelAt ((int) labelX + 1, 70), active ? blue : grey)
                                    : near (image.getPixelAt ((int) labelX + 3, 46), blue));
            }

            // A playhead as far off as 1e15 can have moved the view, so the next case starts from
            // 0 again.
            editor->viewStartPpq = 0.0;
        }
}
