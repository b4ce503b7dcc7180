/*
 * Checks the answers an OcclusionMap gives about drawing that opaque fills already cover. A map is
 * built from a grid holding the pixel alignment and margin, takes its fills through addOpaque, and
 * is then asked hides, hidesGlyph or hiddenFrom. Most tests run tables of rectangles through
 * mapOf, while those at the end take the grid from a real juce::Graphics. A wrong "hidden" would
 * lose visible drawing, so many cases sit just either side of a limit.
 */
#include "editor/OcclusionMap.h"

#include <gtest/gtest.h>

namespace
{
    using Rect = juce::Rectangle<float>;

    OcclusionMap mapOf (bool aligned, const std::vector<Rect>& fills)
    {
        OcclusionMap map ({ aligned, 1.0f });

        for (const auto& fill : fills)
            map.addOpaque (fill);

        return map;
    }
}

// A pixel is hidden only when one fill covers it whole: two fills that share it
// each blend into it, and what lay there before still shows.
TEST (OcclusionMap, HidesOnlyWhatOneFillCoversWhole)
{
    struct Case { const char* name; bool aligned; std::vector<Rect> fills; Rect drawn; bool hidden; };
    // An aligned fill counts from its first whole pixel: one starting at 10.5 covers pixel 10 by
    // half, so drawing from 10.6 shows and drawing from 11 is hidden. An unaligned fill from 10 to
    // 20 gives up two units on each side, which leaves 12 to 18: 12.1 to 17.9 fits, and 11.5 does
    // not.
    const Case cases[] = {
        { "inside, on whole pixels", true, { { 10, 0, 10, 10 } }, { 10, 0, 10, 10 }, true },
        { "half a pixel over the left edge", true, { { 10, 0, 10, 10 } }, { 9.5f, 0, 5, 10 }, false },
        { "edge pixel only partly covered", true, { { 10.5f, 0, 10, 10 } }, { 10.6f, 2, 5, 5 }, false },
        { "next whole pixel in from a fractional edge", true, { { 10.5f, 0, 10, 10 } }, { 11, 2, 5, 5 }, true },
        { "two fills meeting inside a pixel", true, { { 0, 0, 10.5f, 10 }, { 10.5f, 0, 10, 10 } }, { 9, 2, 3, 5 }, false },
        { "two fills overlapping within a pixel", true, { { 0, 0, 10.6f, 10 }, { 10.2f, 0, 10, 10 } }, { 9, 2, 3, 5 }, false },
        { "two fills meeting on a pixel edge", true, { { 0, 0, 10, 10 }, { 10, 0, 10, 10 } }, { 5, 2, 10, 5 }, true },
        { "rows of two fills apart", true, { { 0, 0, 20, 10 }, { 0, 20, 20, 10 } }, { 5, 5, 5, 20 }, false },
        { "a wider fill under a taller one's rows", true, { { 0, 0, 20, 30 }, { 0, 10, 40, 10 } }, { 25, 12, 10, 5 }, true },
        { "out of any fill", true, { { 0, 0, 20, 10 } }, { 30, 0, 5, 5 }, false },
        { "no fill at all", true, {}, { 0, 0, 1, 1 }, false },
        { "over a pixel in from every edge", false, { { 10, 0, 10, 10 } }, { 12.1f, 2.1f, 5.8f, 5.8f }, true },
        { "less than a pixel in", false, { { 10, 0, 10, 10 } }, { 11.5f, 2, 6, 6 }, false },
        { "a fill too small to cover a pixel for sure", false, { { 10, 0, 1.5f, 1.5f } }, { 10.6f, 0.6f, 0.2f, 0.2f }, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (mapOf (c.aligned, c.fills).hides (c.drawn), c.hidden) << c.name << ": " << c.drawn.toString();
    }
}

// Fills over the same rows join into one stretch wherever they meet, in whatever
// order they come; a gap between them stays shown.
TEST (OcclusionMap, FillsOnTheSameRowsJoinInAnyOrder)
{
    struct Case { const char* name; std::vector<Rect> fills; };
    // Each order of fills leaves the same cover, 0 to 30 and 34 to 40, so the checks below hold
    // for the whole table.
    const Case cases[] = {
        { "left to right", { { 0, 0, 10, 10 }, { 10, 0, 10, 10 }, { 20, 0, 10, 10 }, { 34, 0, 6, 10 } } },
        { "right to left", { { 34, 0, 6, 10 }, { 20, 0, 10, 10 }, { 10, 0, 10, 10 }, { 0, 0, 10, 10 } } },
        { "one over three", { { 0, 0, 4, 10 }, { 12, 0, 2, 10 }, { 22, 0, 3, 10 }, { 34, 0, 6, 10 }, { 2, 0, 28, 10 } } },
        { "inside others", { { 0, 0, 30, 10 }, { 5, 0, 5, 10 }, { 34, 0, 6, 10 }, { 29, 0, 1, 10 } } },
        { "the gap's neighbours last", { { 34, 0, 6, 10 }, { 0, 0, 5, 10 }, { 25, 0, 5, 10 }, { 5, 0, 20, 10 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto map = mapOf (true, c.fills);
        for (const auto left : { 0.0f, 4.0f, 11.0f, 13.0f, 21.0f, 23.0f, 29.0f })
            EXPECT_TRUE (map.hides ({ left, 0, 30 - left, 10 })) << left;

        EXPECT_TRUE (map.hides ({ 34, 0, 6, 10 }));
        EXPECT_FALSE (map.hides ({ 29, 0, 6, 10 }));
        EXPECT_FALSE (map.hides ({ 30, 0, 4, 10 }));
        EXPECT_FALSE (map.hides ({ 0, 0, 40, 10 }));
        // The hidden part has to reach the area's right end: between 25 and 40 the gap at 30 to 34
        // cuts off what lies before it, leaving 34. With the right end at 32, inside the gap, the
        // answer is that end itself, which means nothing is hidden.
        EXPECT_NEAR (map.hiddenFrom ({ 25, 0, 15, 10 }), 34.0f, 0.01f);
        EXPECT_EQ (map.hiddenFrom ({ 20, 0, 12, 10 }), 32.0f);
    }
}

// The renderer moves a path's edges that lie past the clip's right edge just inside it.
TEST (OcclusionMap, TheClipsLastColumnIsNeverCoveredWhole)
{
    OcclusionMap map ({ true, 1.0f, 100.0f });
    map.addOpaque ({ 50, 0, 100, 10 });
    // With 100 as the right limit, column 99 does not count as covered although the fill runs to
    // 150. Drawing that ends at 99 is hidden, and drawing that ends at 99.5 enters that column and
    // shows.
    EXPECT_TRUE (map.hides ({ 60, 0, 39, 10 }));
    EXPECT_FALSE (map.hides ({ 60, 0, 39.5f, 10 }));
}

TEST (OcclusionMap, GlyphsKeepARowForTheirPlacement)
{
    const auto map = mapOf (true, { { 0, 10, 100, 20 } });
    // The fill covers rows 10 to 30. A plain shape from 10.5 to 29.5 stays within them, but a
    // glyph needs a row to spare above and below: 11.5 to 28.5 grows to 10.5 to 29.5 and still
    // fits.
    EXPECT_TRUE (map.hides ({ 10, 10.5f, 5, 19 }));
    EXPECT_FALSE (map.hidesGlyph ({ 10, 10.5f, 5, 19 }));
    EXPECT_TRUE (map.hidesGlyph ({ 10, 11.5f, 5, 17 }));
}

TEST (OcclusionMap, HiddenFromIsWhereTheHiddenPartBegins)
{
    struct Case { bool aligned; std::vector<Rect> fills; Rect area; float from; };
    // In the second case the fills give whole pixels 31 to 80 and 12 to 31, which join at 31, so
    // the hidden part starts at 12. The unaligned fill starts at 30 and gives up two units, hence
    // 32.
    const Case cases[] = {
        { true, { { 30.4f, 0, 50, 20 } }, { 10, 0, 60, 20 }, 31.0f },
        { true, { { 30.4f, 0, 50, 20 }, { 12.0f, 0, 19.0f, 20 } }, { 10, 0, 60, 20 }, 12.0f },
        { true, { { 30.4f, 0, 20, 20 } }, { 10, 0, 60, 20 }, 70.0f },         // the right end shows
        { true, { { 30.4f, 5, 50, 10 } }, { 10, 0, 60, 20 }, 70.0f },         // not all the rows
        { false, { { 30.0f, -5, 50, 30 } }, { 10, 0, 60, 20 }, 32.0f },
    };

    for (const auto& c : cases)
    {
        const auto map = mapOf (c.aligned, c.fills);
        const auto from = map.hiddenFrom (c.area);
        EXPECT_NEAR (from, c.from, 0.01f) << c.area.toString();

        // A result equal to the right edge means nothing is hidden and would leave an empty
        // rectangle, so hides is asked only about a real one.
        if (from < c.area.getRight())
            EXPECT_TRUE (map.hides (c.area.withLeft (from)));
    }
}

// Integer coordinates are pixel edges at whole-number scales and offsets only.
TEST (OcclusionMap, PixelGridOfAGraphicsContext)
{
    struct Case { const char* name; juce::AffineTransform transform; juce::Rectangle<int> clip; bool aligned; float margin; };
    // At 50 percent one pixel spans 1 / 0.5 = 2 units, so the margin doubles and odd coordinates
    // fall inside pixels. The larger scales keep a margin of 1.
    const Case cases[] = {
        { "plain", {}, {}, true, 1.0f },
        { "moved by whole pixels", juce::AffineTransform::translation (3.0f, -7.0f), {}, true, 1.0f },
        { "clipped to a part", {}, { 37, 21, 50, 9 }, true, 1.0f },
        { "moved by part of a pixel", juce::AffineTransform::translation (0.5f, 0.0f), {}, false, 1.0f },
        { "at 200 percent", juce::AffineTransform::scale (2.0f), {}, true, 1.0f },
        { "at 150 percent", juce::AffineTransform::scale (1.5f), {}, false, 1.0f },
        { "at 50 percent", juce::AffineTransform::scale (0.5f), {}, false, 2.0f },
    };

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 200, 100, true);
        juce::Graphics g (image);
        g.addTransform (c.transform);

        if (! c.clip.isEmpty())
            g.reduceClipRegion (c.clip);

        const auto before = g.getClipBounds();
        const auto grid = OcclusionMap::PixelGrid::of (g);
        EXPECT_EQ (grid.aligned, c.aligned) << c.name;
        EXPECT_FLOAT_EQ (grid.margin, c.margin) << c.name;
        EXPECT_EQ (g.getClipBounds(), before) << c.name << ": the clip is left as it was";
    }
}

// Nothing drawn outside the clip can show, nor right of what a tile of the lane shows,
// whatever is recorded: a narrow clip hides most of a long label.
TEST (OcclusionMap, NothingShowsOutsideTheClipOrRightOfWhatIsShown)
{
    juce::Image image (juce::Image::ARGB, 100, 50, true);
    juce::Graphics g (image);
    g.reduceClipRegion (juce::Rectangle<int> (10, 5, 60, 30));
    auto grid = OcclusionMap::PixelGrid::of (g);

    struct Case { const char* name; Rect area; float shownRight; bool hidden; };
    // No fill is added here, so a hidden result comes from the grid alone. The clip spans x 10 to
    // 70 and y 5 to 35; drawing from 5 to 10.5 touches its first column and shows.
    const Case cases[] = {
        { "left of the clip", { 0.0f, 0.0f, 9.5f, 50.0f }, 100.0f, true },
        { "right of the clip", { 70.0f, 10.0f, 20.0f, 10.0f }, 100.0f, true },
        { "below the clip", { 20.0f, 35.0f, 10.0f, 10.0f }, 100.0f, true },
        { "over the clip's left edge", { 5.0f, 10.0f, 5.5f, 10.0f }, 100.0f, false },
        { "inside", { 20.0f, 10.0f, 10.0f, 10.0f }, 100.0f, false },
        { "right of what is shown", { 50.0f, 10.0f, 10.0f, 10.0f }, 50.0f, true },
        { "over what is shown", { 45.0f, 10.0f, 10.0f, 10.0f }, 50.0f, false },
    };

    for (const auto& c : cases)
    {
        grid.shownRight = c.shownRight;
        const OcclusionMap map (grid);
        EXPECT_EQ (map.hides (c.area), c.hidden) << c.name;
    }
}
