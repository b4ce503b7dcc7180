#pragma once

#include <juce_graphics/juce_graphics.h>
#include <limits>
#include <utility>
#include <vector>

/** Where opaque fills that are still to be drawn will cover every pixel whole,
    so that whatever an earlier drawing puts there can be left out with the
    same pixels in the end.

    A painter goes through its shapes from the last drawn to the first: it asks
    whether a shape would show at all, then records the shape's opaque core.
    A pixel counts as covered only when one recorded fill covers it whole: two
    fills that each cover a part of a pixel blend at their edges and let what
    lies beneath show through, and so does anything drawn in a colour that is
    not opaque, which is never recorded.

    Coordinates are the user coordinates of the Graphics that the grid was
    taken from. When its whole user units are whole device pixels, coverage is
    worked out pixel by pixel; at any other scale or offset every edge keeps a
    margin of a device pixel, which leaves out less but stays exact. */
class OcclusionMap
{
public:
    /** How user coordinates meet the device's pixels. */
    struct PixelGrid
    {
        bool aligned = false;  ///< every integer coordinate is an edge between device pixels
        float margin = 1.0f;   ///< user units that span at least one device pixel
        float clipRight = std::numeric_limits<float>::infinity(); ///< at or right of the clip's right edge
        float clipLeft = -std::numeric_limits<float>::infinity();  ///< at or left of the clip's left edge
        float clipTop = -std::numeric_limits<float>::infinity(), clipBottom = std::numeric_limits<float>::infinity();
        float shownRight = std::numeric_limits<float>::infinity(); ///< at or right of what is ever seen, as of a tile whose last column the next covers

        /** The grid of g's current transform. Nothing is ever hidden on a vector device. */
        static PixelGrid of (juce::Graphics& g);
    };

    explicit OcclusionMap (PixelGrid);

    /** Records a fill in an opaque colour that covers `core` at full strength: for a
        rectangle its own area, for a rounded rectangle the parts between its corners. */
    void addOpaque (juce::Rectangle<float> core);

    /** True when nothing drawn inside area, antialiased edges included, can show
        through the fills recorded so far, or inside the clip. */
    bool hides (juce::Rectangle<float> area) const;

    /** The same for a glyph with these outline bounds, which renderers also move
        to a whole pixel row and by a fraction of a pixel sideways. */
    bool hidesGlyph (juce::Rectangle<float> outlineBounds) const;

    /** An x from which the part of area to its right is hidden, a hair right of
        the smallest such x so that sums made with it stay inside; area's right
        edge when no part of area is hidden. */
    float hiddenFrom (juce::Rectangle<float> area) const;

private:
    /** The region that holds every pixel that drawing inside r can touch. */
    juce::Rectangle<float> touchedBy (juce::Rectangle<float> r) const;
    float reach() const;

    /** The region whose every pixel a fill covering r at full strength covers whole. */
    juce::Rectangle<float> coveredBy (juce::Rectangle<float> r) const;

    /** Covered stretches of x over one range of rows: start to end, disjoint and apart,
        by start. In a crowded lane they join into a few, so a vector holds them without
        an allocation for each fill. */
    struct Band
    {
        float top, bottom;
        std::vector<std::pair<float, float>> spans;

        /** The start of the stretch that holds x1 to x2, or nullptr. */
        const float* stretchHolding (float x1, float x2) const;
    };

    PixelGrid grid;
    std::vector<Band> bands;
};
