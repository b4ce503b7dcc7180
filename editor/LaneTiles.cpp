#include "LaneTiles.h"

#include <cmath>
#include <cstring>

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

bool LaneTiles::showsContentOf (const LanePicture::Content& c) const
{
    const auto& d = drawnFrom;
    return ! tiles.empty() && c.width == d.width && c.height == d.height
        && juce::exactlyEqual (c.pixelsPerBeat, d.pixelsPerBeat)
        && c.timeSigNumerator == d.timeSigNumerator && c.timeSigDenominator == d.timeSigDenominator
        && c.chordMode == d.chordMode && c.editingIndex == d.editingIndex && c.dragIndex == d.dragIndex
        && c.activeChordIndex == d.activeChordIndex && *c.notes == drawnNotes;
}

namespace
{
    void copyColumns (const juce::Image& from, juce::Image& to, int toX, int width)
    {
        const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData destination (to, toX, 0, width, from.getHeight(), juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < from.getHeight(); ++y)
            std::memcpy (destination.getLinePointer (y), source.getLinePointer (y), (size_t) (width * source.pixelStride));
    }
}

bool LaneTiles::touches (juce::Range<double> overlay, juce::int64 index) const
{
    // A tile is drawn one column wider than it shows.
    return overlay.intersects ({ (double) (index * tileWidth), (double) (index * tileWidth + tileWidth + 1) });
}

void LaneTiles::compose (juce::int64 index, const DrawTile& drawOverlay)
{
    auto& tile = tiles.at (index);
    const auto* shown = &tile.image;

    // The overlay is drawn into a copy of the whole tile, as the tile itself was drawn,
    // so that the ring holds the same pixels however the overlay came to be there.
    if (composedKey >= 0 && touches (composedColumns, index))
    {
        if (scratch.getBounds() != tile.image.getBounds())
            scratch = juce::Image (juce::Image::RGB, tile.image.getWidth(), tile.image.getHeight(), false, juce::SoftwareImageType());

        copyColumns (tile.image, scratch, 0, tile.image.getWidth());
        juce::Graphics g (scratch);
        drawOverlay (g, index * tileWidth);
        shown = &scratch;
    }

    copyColumns (*shown, ring, (int) (index - floorDivide (index, numSlots) * numSlots) * tileWidth, tileWidth);

    // Below the lane a tile is mostly one colour, which is filled far faster than copied.
    const juce::Image::BitmapData pixels (*shown, juce::Image::BitmapData::readOnly);
    tile.plainColour.reset();

    if (plainRows < pixels.height)
    {
        const auto* row = pixels.getLinePointer (plainRows);
        const auto rowBytes = (size_t) (tileWidth * pixels.pixelStride);
        auto plain = true;

        for (size_t i = (size_t) pixels.pixelStride; i < rowBytes && plain; ++i)
            plain = row[i] == row[i - (size_t) pixels.pixelStride];

        for (int y = plainRows + 1; y < pixels.height && plain; ++y)
            plain = std::memcmp (pixels.getLinePointer (y), row, rowBytes) == 0;

        if (plain)
            tile.plainColour = pixels.getPixelColour (0, plainRows).getARGB();
    }
}

void LaneTiles::draw (juce::int64 index, const LanePicture::Content& content, const DrawTile& drawTile,
                      const DrawTile& drawOverlay)
{
    // One column more than is shown: the renderer leaves a fill a trace short in the
    // last column of its clip, and that column is the next tile's.
    auto& tile = tiles[index];

    if (! tile.image.isValid())
        tile.image = juce::Image (juce::Image::RGB, tileWidth + 1, content.height, false, juce::SoftwareImageType());

    {
        juce::Graphics g (tile.image);
        drawResult = drawTile (g, index * tileWidth);
    }

    ++drawn;
    compose (index, drawOverlay);
}

bool LaneTiles::paint (juce::Graphics& g, const LanePicture::Content& content, juce::int64 firstColumn,
                       const DrawTile& drawTile, int overlayKey, const OverlayColumns& overlayColumns,
                       const DrawTile& drawOverlay, int plainFrom)
{
    jassert (content.notes != nullptr && content.width > 0 && content.height > 0);
    const auto columnsOf = [&] (int key) { return key >= 0 ? overlayColumns (key) : juce::Range<double>(); };

    if (! showsContentOf (content) || juce::jmax (0, plainFrom) != plainRows)
    {
        tiles.clear();
        drawnFrom = content;
        drawnNotes = *content.notes;
        drawnFrom.notes = &drawnNotes;
        plainRows = juce::jmax (0, plainFrom);
        composedKey = overlayKey;
        composedColumns = columnsOf (overlayKey);

        // Room for the tiles in view, the one the view moves into next, and one more
        // for a view that does not start on a tile's edge.
        numSlots = content.width / tileWidth + 3;

        if (ring.getWidth() != numSlots * tileWidth || ring.getHeight() != content.height)
            ring = juce::Image (juce::Image::RGB, numSlots * tileWidth, content.height, false, juce::SoftwareImageType());
    }

    const auto first = floorDivide (firstColumn, tileWidth);
    const auto last = floorDivide (firstColumn + content.width - 1, tileWidth);

    // What has scrolled out of view is let go, so that the tiles kept never share a slot;
    // the tile the view moves into next is kept.
    for (auto it = tiles.begin(); it != tiles.end();)
        it = it->first < first || it->first > last + 1 ? tiles.erase (it) : std::next (it);

    // The lane under an overlay that moves on is the same: only the tiles that it leaves
    // or reaches take it again, and none is drawn. Its columns follow from the content.
    if (overlayKey != composedKey)
    {
        const auto before = std::exchange (composedColumns, columnsOf (overlayKey));
        const auto hadOverlay = composedKey >= 0;
        composedKey = overlayKey;

        for (const auto& tile : tiles)
            if ((hadOverlay && touches (before, tile.first)) || (composedKey >= 0 && touches (composedColumns, tile.first)))
                compose (tile.first, drawOverlay);
    }

    auto drewAny = false;
    auto plainColour = std::optional<juce::uint32>();
    auto allPlain = plainRows < content.height;

    for (auto index = first; index <= last; ++index)
    {
        auto found = tiles.find (index);

        if (found == tiles.end())
        {
            draw (index, content, drawTile, drawOverlay);
            drewAny = true;
            found = tiles.find (index);
        }

        const auto& colour = found->second.plainColour;
        allPlain = allPlain && colour.has_value() && (! plainColour.has_value() || *plainColour == *colour);
        plainColour = colour;
    }

    // The ring holds the tiles side by side from the view's first column on, wrapping
    // round once: the view is copied in at most two pieces rather than tile by tile.
    const auto copiedRows = allPlain ? plainRows : content.height;
    const auto ringWidth = numSlots * tileWidth;
    const auto start = (int) (firstColumn - floorDivide (firstColumn, (juce::int64) ringWidth) * ringWidth);
    const auto firstPiece = juce::jmin (content.width, ringWidth - start);

    if (copiedRows > 0)
    {
        g.drawImage (ring, 0, 0, firstPiece, copiedRows, start, 0, firstPiece, copiedRows);

        if (firstPiece < content.width)
            g.drawImage (ring, firstPiece, 0, content.width - firstPiece, copiedRows,
                         0, 0, content.width - firstPiece, copiedRows);
    }

    if (allPlain)
    {
        g.setColour (juce::Colour (*plainColour));
        g.fillRect (0, plainRows, content.width, content.height - plainRows);
    }

    // A frame that drew nothing draws the tile the view moves into next, so that a
    // view moving by less than a tile a frame never draws two in one frame.
    if (! drewAny && tiles.count (last + 1) == 0)
        draw (last + 1, content, drawTile, drawOverlay);

    return drawResult;
}

void LaneTiles::clear()
{
    tiles.clear();
}
