#include "TestHelpers.h"
#include "editor/LabelCache.h"
#include "editor/QuillaneEditor.h"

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

namespace
{
    struct OverlapCase
    {
        const char* name;
        int count;
        double spacing;
        double viewStart;
        double zoom;
        int dragIndex;
        int editingIndex;
        float scale; ///< of the rendering, as on a display with another pixel density
    };

    juce::String labelTextFor (int i)
    {
        switch (i % 5)
        {
            case 0:  return {};
            case 1:  return "\xc3\x9c" "ber " + juce::String (i);
            case 2:  return "  spaced " + juce::String (i) + "  ";
            case 3:  return "A very long description of section " + juce::String (i) + " that will not fit";
            default: return "Section " + juce::String (i);
        }
    }
}

// Labels that overlap are drawn with the glyphs that the next label hides left
// out: the lane must look exactly as if every label were drawn in full.
TEST (LabelCache, CrowdedLanesLookAsIfEveryLabelWereDrawnInFull)
{
    const OverlapCase cases[] = {
        { "labels 8 px apart", 300, 0.2, 0.0, 40.0, -1, -1, 1.0f },
        { "fractional positions, one dragged", 400, 0.137, 0.3711, 33.3, 57, -1, 1.0f },
        { "almost stacked", 600, 0.01, 0.0, 40.0, 300, -1, 1.0f },
        { "one being edited", 200, 0.31, 1.25, 61.7, -1, 12, 1.0f },
        { "far apart", 40, 2.5, 0.0, 40.0, 3, -1, 1.0f },
        { "at 150 percent", 300, 0.2, 0.17, 40.0, -1, -1, 1.5f },
        { "at 60 percent", 300, 0.2, 0.17, 40.0, -1, -1, 0.6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuillaneProcessor processor;

        for (int i = 0; i < c.count; ++i)
            processor.addNote (labelTextFor (i), false, c.spacing * i);

        std::unique_ptr<QuillaneEditor> editor (static_cast<QuillaneEditor*> (processor.createEditor()));
        editor->timerCallback();
        editor->viewStartPpq = c.viewStart;
        editor->pixelsPerBeat = c.zoom;
        editor->dragIndex = c.dragIndex;
        editor->editingIndex = c.editingIndex;
        editor->transport.timeSigNumerator = 0; // no grid, and the playhead out of view:
        editor->transport.ppqPosition = -1.0;   // only the labels are drawn over the bands

        const auto width = editor->getWidth(), height = editor->getHeight();
        const auto imageWidth = juce::roundToInt ((float) width * c.scale);
        const auto imageHeight = juce::roundToInt ((float) height * c.scale);
        juce::Image actual (juce::Image::ARGB, imageWidth, imageHeight, true);
        {
            juce::Graphics g (actual);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            editor->paint (g);
        }

        juce::Image expected (juce::Image::ARGB, imageWidth, imageHeight, true);
        {
            juce::Graphics g (expected);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            g.fillAll (juce::Colour (0xff1b1b22));
            g.setColour (juce::Colour (0xff26262f));
            g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, 26.0f));
            g.setFont (juce::FontOptions (12.5f));

            for (int i = 0; i < c.count; ++i)
            {
                const auto r = editor->noteLabelBounds (editor->notesView[(size_t) i]);

                if (i == c.editingIndex || r.getRight() < 0.0f || r.getX() > (float) width)
                    continue;

                g.setColour (juce::Colour (i == c.dragIndex ? 0xffffb454 : 0xff4fa3ff));
                g.fillRoundedRectangle (r, 4.0f);
                g.setColour (juce::Colours::black.withAlpha (0.5f));
                g.drawVerticalLine ((int) r.getX(), r.getY(), (float) height - 26.0f);
                g.setColour (juce::Colours::black);
                const juce::Rectangle<float> box (r.getX() + 6.0f, r.getY() + 2.0f,
                                                  juce::jmax (0.0f, r.getWidth() - 12.0f),
                                                  juce::jmax (0.0f, r.getHeight() - 4.0f));
                g.drawText (labelTextFor (i).isEmpty() ? "..." : labelTextFor (i), box,
                            juce::Justification::centredLeft, true);
            }
        }

        EXPECT_EQ (countDifferentPixels (expected, actual), 0);
    }
}
