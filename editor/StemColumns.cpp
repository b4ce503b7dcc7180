#include "StemColumns.h"

#include <cmath>

namespace
{
    bool isWhole (float v) noexcept { return juce::exactlyEqual (v, std::floor (v)); }
}

StemColumns::StemColumns (juce::Colour stemColour, const OcclusionMap::PixelGrid& grid, juce::Graphics& g)
    : colour (stemColour),
      // Half-strength black, whole pixels at one device pixel per unit, where a fill of a
      // rectangle covers its pixels at full strength.
      canGather (stemColour.getARGB() == 0x80000000 && grid.aligned
                 && juce::exactlyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f))
{
}

void StemColumns::draw (juce::Graphics& g, int x, float top, float labelBottom, float bottom)
{
    g.setColour (colour);

    const auto gathers = canGather && top < labelBottom && labelBottom < bottom && isWhole (labelBottom) && isWhole (bottom)
                      && (columns.empty() || (juce::exactlyEqual (labelBottom, gatheredTop) && juce::exactlyEqual (bottom, gatheredBottom)));

    if (! gathers)
    {
        g.drawVerticalLine (x, top, bottom);
        return;
    }

    // Rows apart at a pixel edge are drawn as they are in one fill.
    g.drawVerticalLine (x, top, labelBottom);
    gatheredTop = labelBottom;
    gatheredBottom = bottom;

    if (++countAt[x] == 1)
        columns.push_back (x);
}

void StemColumns::flush (juce::Graphics& g)
{
    for (const auto x : columns)
    {
        const auto count = countAt[x];
        const auto strength = count >= 8 ? 255 : 256 - (256 >> count);
        g.setColour (juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) strength));
        g.drawVerticalLine (x, gatheredTop, gatheredBottom);
    }

    columns.clear();
    countAt.clear();
}
