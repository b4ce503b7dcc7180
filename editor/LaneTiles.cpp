#include "LaneTiles.h"

#include <cmath>

namespace
{
    juce::int64 floorDivide (juce::int64 a, juce::int64 b)
    {
        const auto q = a / b;
        return q * b > a ? q - 1 : q;
    }

    // Columns beyond this are past any position a double holds to the pixel.
    constexpr double largestColumn = 4.0e15;
}

std::optional<juce::int64> LaneTiles::columnOf (double viewStartPpq, double pixelsPerBeat)
{
    const auto column = viewStartPpq * pixelsPerBeat;

    if (! std::isfinite (column) || std::abs (column) > largestColumn)
        return {};

    // A start made by wholePixelStart comes back a rounding error away from its column.
    const auto whole = std::round (column);

    if (std::abs (column - whole) > 1.0e-6)
        return {};

    return (juce::int64) whole;
}

double LaneTiles::wholePixelStart (double viewStartPpq, double pixelsPerBeat)
{
    const auto column = viewStartPpq * pixelsPerBeat;

    if (! std::isfinite (column) || std::abs (column) > largestColumn || ! (pixelsPerBeat > 0.0))
        return viewStartPpq;

    return std::round (column) / pixelsPerBeat;
}

bool LaneTiles::showsContentOf (const LanePicture::Content& c, bool ignoringActiveChord) const
{
    const auto& d = drawnFrom;
    return ! tiles.empty() && c.width == d.width && c.height == d.height
        && juce::exactlyEqual (c.pixelsPerBeat, d.pixelsPerBeat)
        && c.timeSigNumerator == d.timeSigNumerator && c.timeSigDenominator == d.timeSigDenominator
        && c.chordMode == d.chordMode && c.editingIndex == d.editingIndex && c.dragIndex == d.dragIndex
        && (ignoringActiveChord || c.activeChordIndex == d.activeChordIndex) && *c.notes == drawnNotes;
}

void LaneTiles::forgetTilesUnder (juce::Range<double> columns)
{
    if (columns.isEmpty())
        return;

    // A tile also draws one column of the next.
    const auto first = floorDivide ((juce::int64) std::floor (columns.getStart()), tileWidth) - 1;
    const auto last = floorDivide ((juce::int64) std::ceil (columns.getEnd()), tileWidth);

    for (auto it = tiles.lower_bound (first); it != tiles.end() && it->first <= last;)
        it = tiles.erase (it);
}

LaneTiles::Tile& LaneTiles::draw (juce::int64 index, const LanePicture::Content& content, const DrawTile& drawTile)
{
    auto& tile = tiles[index];

    // One column more than is shown: the renderer leaves a fill a trace short in the
    // last column of its clip, and that column is covered by the next tile.
    if (! tile.image.isValid())
        tile.image = juce::Image (juce::Image::RGB, tileWidth + 1, content.height, false, juce::SoftwareImageType());

    juce::Graphics g (tile.image);
    drawResult = drawTile (g, index * tileWidth);
    return tile;
}

bool LaneTiles::paint (juce::Graphics& g, const LanePicture::Content& content, juce::int64 firstColumn,
                       const DrawTile& drawTile, const LabelColumns& labelColumns)
{
    jassert (content.notes != nullptr && content.width > 0 && content.height > 0);

    // The chord at the playhead changes as the host plays: only its label and the
    // one it takes over from are drawn differently.
    if (content.activeChordIndex != drawnFrom.activeChordIndex && showsContentOf (content, true))
    {
        for (const auto index : { drawnFrom.activeChordIndex, content.activeChordIndex })
            if (index >= 0)
                forgetTilesUnder (labelColumns (index));

        drawnFrom.activeChordIndex = content.activeChordIndex;
    }

    if (! showsContentOf (content, false))
    {
        tiles.clear();
        drawnFrom = content;
        drawnNotes = *content.notes;
        drawnFrom.notes = &drawnNotes;
    }

    const auto first = floorDivide (firstColumn, tileWidth);
    const auto last = floorDivide (firstColumn + content.width - 1, tileWidth);

    // What has scrolled out of view is let go; the tile the view moves into next is kept.
    for (auto it = tiles.begin(); it != tiles.end();)
        it = it->first < first || it->first > last + 1 ? tiles.erase (it) : std::next (it);

    auto drewAny = false;

    for (auto index = first; index <= last; ++index)
    {
        auto found = tiles.find (index);
        auto& tile = found != tiles.end() ? found->second : draw (index, content, drawTile);
        drewAny = drewAny || found == tiles.end();

        // Left to right, so that each tile covers the extra column of the one before.
        g.drawImageAt (tile.image, (int) (index * tileWidth - firstColumn), 0);
    }

    // A frame that drew nothing draws the tile the view moves into next, so that a
    // view moving by less than a tile a frame never draws two in one frame.
    if (! drewAny && tiles.find (last + 1) == tiles.end())
        draw (last + 1, content, drawTile);

    return drawResult;
}

void LaneTiles::clear()
{
    tiles.clear();
}
