#pragma once

#include "OcclusionMap.h"

#include <juce_graphics/juce_graphics.h>
#include <unordered_map>
#include <vector>

/** The note labels' stems, drawn with the same pixels but fewer fills.

    Below the labels nothing but other stems is drawn over a stem, so there the
    stems of one pixel column can be drawn together, and in a crowded lane many
    share a column. Black at half strength halves each channel, rounded down, and
    n such fills shift it right by n bits, which one fill of black at a strength of
    256 - 2^(8 - n) in 256ths does at once. Only then, and only where every edge
    lies on a pixel edge, are they gathered; otherwise each is drawn at once. */
class StemColumns
{
public:
    /** Stems in colour, drawn in g's pixel grid. */
    StemColumns (juce::Colour colour, const OcclusionMap::PixelGrid& grid, juce::Graphics& g);

    /** Draws like g.setColour (colour) and g.drawVerticalLine (x, top, bottom): the part
        above labelBottom at once, the part below it perhaps only at flush(). */
    void draw (juce::Graphics& g, int x, float top, float labelBottom, float bottom);

    /** Draws the parts not drawn yet. Call it before anything else is drawn below the
        labels, and when done. */
    void flush (juce::Graphics& g);

private:
    const juce::Colour colour;
    const bool canGather;
    float gatheredTop = 0.0f, gatheredBottom = 0.0f; ///< the rows every gathered part covers
    std::unordered_map<int, int> countAt;            ///< how many parts, by column
    std::vector<int> columns;                        ///< the columns with parts, in the order first gathered
};
