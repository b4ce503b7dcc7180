#include "editor/StemColumns.h"

#include <gtest/gtest.h>

namespace
{
    const auto halfBlack = juce::Colours::black.withAlpha (0.5f);

    /** Columns 0 to 5 hold 0 to 5 stems, column 6 twelve; each stem is drawn over a
        label (a fill from its top to labelBottom) as the lane draws them, one column
        after another in turn. */
    juce::Image drawStems (juce::Image::PixelFormat format, juce::Colour background, juce::Colour colour,
                           const juce::AffineTransform& transform, bool gathered)
    {
        juce::Image image (format, 40, 60, true);
        juce::Graphics g (image);
        g.addTransform (transform);

        // Every channel value at some row, so that each shift and rounding shows.
        for (int y = 0; y < 60; ++y)
        {
            g.setColour (background.withMultipliedBrightness ((float) y / 59.0f));
            g.fillRect (0, y, 40, 1);
        }

        constexpr float top = 3.0f, labelBottom = 10.0f, bottom = 58.0f;
        const int counts[] = { 0, 1, 2, 3, 4, 5, 12 };
        StemColumns stems (colour, OcclusionMap::PixelGrid::of (g), g);

        for (int round = 0; round < 12; ++round)
        {
            for (int x = 0; x < (int) std::size (counts); ++x)
            {
                if (round >= counts[x])
                    continue;

                g.setColour (juce::Colour (0xff4fa3ff).withRotatedHue (0.05f * (float) round));
                g.fillRect (juce::Rectangle<float> ((float) x + 0.3f, top, 4.0f, labelBottom - top));

                if (gathered)
                {
                    stems.draw (g, x, top, labelBottom, bottom);
                }
                else
                {
                    g.setColour (colour);
                    g.drawVerticalLine (x, top, bottom);
                }
            }
        }

        stems.flush (g);
        return image;
    }

    int countDifferentPixels (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return count;
    }
}

// Stems drawn together in a column leave exactly the pixels they leave one by one,
// in every pixel format, over opaque and see-through backgrounds, at every scale.
TEST (StemColumns, GatheredStemsLeaveThePixelsOfEachDrawnInTurn)
{
    using T = juce::AffineTransform;
    struct Case { const char* name; juce::Image::PixelFormat format; juce::Colour background, colour; T transform; };
    const Case cases[] = {
        { "RGB", juce::Image::RGB, juce::Colours::white, halfBlack, {} },
        { "ARGB", juce::Image::ARGB, juce::Colour (0xffe0c0a0), halfBlack, {} },
        { "ARGB see-through", juce::Image::ARGB, juce::Colour (0x90ffe0c0), halfBlack, {} },
        { "moved by whole pixels", juce::Image::RGB, juce::Colours::white, halfBlack, T::translation (2.0f, 1.0f) },
        { "moved by a fraction", juce::Image::RGB, juce::Colours::white, halfBlack, T::translation (0.37f, 0.5f) },
        { "at 150 percent", juce::Image::ARGB, juce::Colours::white, halfBlack, T::scale (1.5f) },
        { "at 200 percent", juce::Image::ARGB, juce::Colours::white, halfBlack, T::scale (2.0f) },
        { "another colour", juce::Image::RGB, juce::Colours::white, juce::Colours::black.withAlpha (0.4f), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto oneByOne = drawStems (c.format, c.background, c.colour, c.transform, false);
        const auto gathered = drawStems (c.format, c.background, c.colour, c.transform, true);
        EXPECT_EQ (countDifferentPixels (gathered, oneByOne), 0);
    }
}
