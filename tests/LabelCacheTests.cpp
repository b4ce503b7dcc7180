#include "TestHelpers.h"
#include "editor/LabelCache.h"

namespace
{
    const auto regular13 = juce::Font (juce::FontOptions (13.0f));
    const auto regular12_5 = juce::Font (juce::FontOptions (12.5f));
    const auto bold40 = juce::Font (juce::FontOptions (40.0f).withStyle ("Bold"));

    juce::Image blankImage()
    {
        juce::Image image (juce::Image::ARGB, 400, 80, true);
        juce::Graphics (image).fillAll (juce::Colour (0xff1b1b22));
        return image;
    }

    template <typename Differs>
    int countPixels (const juce::Image& image, Differs&& differs)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += differs (x, y, image.getPixelAt (x, y)) ? 1 : 0;

        return count;
    }

    int countDifferentPixels (const juce::Image& a, const juce::Image& b)
    {
        return countPixels (a, [&] (int x, int y, juce::Colour c) { return c != b.getPixelAt (x, y); });
    }

    int countInkedPixels (const juce::Image& image)
    {
        return countPixels (image, [] (int, int, juce::Colour c) { return c != juce::Colour (0xff1b1b22); });
    }

    struct DrawCase
    {
        const char* name;
        juce::Font font;
        juce::String text;
        juce::Rectangle<float> area;
        juce::Justification justification;
        bool useEllipses;
        juce::Colour colour;
    };
}

// The cache shapes a text once, at the origin, and moves it to each box it is
// drawn in: at any box it must give the framework's own pixels.
TEST (LabelCache, DrawsTheSamePixelsAsDrawText)
{
    const DrawCase cases[] = {
        { "note text", regular12_5, "Verse 2", { 86.37f, 38.0f, 41.6f, 16.0f }, juce::Justification::centredLeft, true, juce::Colours::black },
        { "note text shortened", regular12_5, juce::String::repeatedString ("Wide ", 30), { 6.5f, 38.0f, 208.0f, 16.0f }, juce::Justification::centredLeft, true, juce::Colours::black },
        { "chord text", bold40, "G#dim", { 109.25f, 32.0f, 130.7f, 64.0f }, juce::Justification::centredLeft, false, juce::Colours::white.withAlpha (0.55f) },
        { "chord text too wide, not shortened", bold40, "Cmaj7#11", { 20.0f, 0.0f, 50.0f, 70.0f }, juce::Justification::centredLeft, false, juce::Colours::white },
        { "bar number", juce::Font (juce::FontOptions (12.0f)), "128", { 3.0f, 2.0f, 40.0f, 22.0f }, juce::Justification::left, true, juce::Colours::white.withAlpha (0.7f) },
        { "hint", regular13, "Click the lane to drop a note   |   scroll to pan", { 0.0f, 26.0f, 400.0f, 28.0f }, juce::Justification::centred, true, juce::Colours::white.withAlpha (0.35f) },
        { "spaces and accents", regular13, "  F\xc3\xa9ine  ", { 300.9f, 10.1f, 90.0f, 20.0f }, juce::Justification::centredLeft, true, juce::Colours::red },
        { "partly left of the image", bold40, "Dm", { -20.6f, 5.0f, 120.0f, 60.0f }, juce::Justification::centredLeft, false, juce::Colours::white },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LabelCache cache;

        auto priming = blankImage();
        {
            // Shape the text at another place first, so the box below draws a cached arrangement.
            juce::Graphics g (priming);
            cache.drawText (g, c.font, c.text, c.area + juce::Point<float> (13.3f, -7.9f), c.justification, c.useEllipses);
        }
        ASSERT_EQ (cache.numArrangements(), 1u);

        auto expected = blankImage();
        {
            juce::Graphics g (expected);
            g.setColour (c.colour);
            g.setFont (c.font);
            g.drawText (c.text, c.area, c.justification, c.useEllipses);
        }

        auto actual = blankImage();
        {
            juce::Graphics g (actual);
            g.setColour (c.colour);
            cache.drawText (g, c.font, c.text, c.area, c.justification, c.useEllipses);
        }

        EXPECT_EQ (cache.numArrangements(), 1u);
        EXPECT_GT (countInkedPixels (expected), 20);
        EXPECT_EQ (countDifferentPixels (expected, actual), 0);
    }
}

TEST (LabelCache, WidthsAreThoseOfTheFramework)
{
    const struct { juce::Font font; juce::String text; } cases[] = {
        { regular13, "Verse" },
        { regular13, "..." },
        { regular13, "  padded  " },
        { regular13, juce::String::repeatedString ("W", 80) },
        { bold40, "Fmaj7" },
        { bold40, "Verse" },
        { regular12_5, "Verse" },
        { juce::Font (juce::FontOptions (13.0f).withStyle ("Bold")), "Verse" },
    };

    LabelCache cache;

    for (int pass = 0; pass < 2; ++pass)
        for (const auto& c : cases)
            EXPECT_EQ (cache.textWidth (c.font, c.text), juce::GlyphArrangement::getStringWidth (c.font, c.text))
                << c.text << " at " << c.font.getHeight() << " " << c.font.getTypefaceStyle();

    // One entry per text and font: the second pass found them all.
    EXPECT_EQ (cache.numWidths(), std::size (cases));
}

TEST (LabelCache, EmptiesItselfWhenFull)
{
    LabelCache cache (3, 1000);
    juce::Image image (juce::Image::ARGB, 100, 30, true);
    juce::Graphics g (image);

    for (int i = 0; i < 3; ++i)
    {
        cache.textWidth (regular13, juce::String (i));
        cache.drawText (g, regular13, juce::String (i), { 0.0f, 0.0f, 50.0f, 20.0f }, juce::Justification::left, true);
    }

    EXPECT_EQ (cache.numWidths(), 3u);
    EXPECT_EQ (cache.numArrangements(), 3u);

    // A known text is found without growing; a new one empties that cache first.
    EXPECT_EQ (cache.textWidth (regular13, "1"), juce::GlyphArrangement::getStringWidth (regular13, "1"));
    EXPECT_EQ (cache.numWidths(), 3u);
    EXPECT_EQ (cache.textWidth (regular13, "new"), juce::GlyphArrangement::getStringWidth (regular13, "new"));
    EXPECT_EQ (cache.numWidths(), 1u);
    EXPECT_EQ (cache.numArrangements(), 3u);

    cache.drawText (g, regular13, "new", { 0.0f, 0.0f, 50.0f, 20.0f }, juce::Justification::left, true);
    EXPECT_EQ (cache.numArrangements(), 1u);

    // Long texts empty both once their characters pass the budget.
    cache.textWidth (regular13, juce::String::repeatedString ("a", 990));
    EXPECT_EQ (cache.numWidths(), 1u);
    EXPECT_EQ (cache.numArrangements(), 0u);
}

TEST (LabelCache, ShapesNothingOutsideTheClip)
{
    LabelCache cache;
    juce::Image image (juce::Image::ARGB, 100, 30, true);
    juce::Graphics g (image);

    cache.drawText (g, regular13, "far right", { 100.5f, 0.0f, 50.0f, 20.0f }, juce::Justification::left, true);
    cache.drawText (g, regular13, "", { 0.0f, 0.0f, 50.0f, 20.0f }, juce::Justification::left, true);

    EXPECT_EQ (cache.numArrangements(), 0u);
}
