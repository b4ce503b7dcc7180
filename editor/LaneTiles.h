#pragma once

#include "LanePicture.h"

#include <juce_graphics/juce_graphics.h>
#include <functional>
#include <map>
#include <optional>
#include <vector>

/** The lane while its view follows a playing host, kept in tiles fixed to the
    song's pixel columns (column = position times zoom): a view that moves by
    whole pixels draws only the tiles it newly shows and copies the others.

    A tile is the lane drawn with the view starting at the tile's left edge, so it
    has the same pixels whichever view shows it, and the lane shown at a view is
    the same however the view got there. Drawing at a fixed origin is what makes
    that exact: the renderer rounds positions to the precision of the numbers it
    is given, so the same label drawn further left or right may differ by a trace.

    The tiles are copied side by side into one ring of columns, with the overlay drawn
    over each tile it touches, so that a repaint copies the view in one or two pieces
    and an overlay that moves on takes only the tiles it leaves or reaches.

    Like LanePicture, tiles serve only a Graphics that LanePicture::fits. */
class LaneTiles
{
public:
    /** Columns of one tile. Small enough that a frame draws a tile quickly, wide
        enough that copying them is cheap. */
    static constexpr int tileWidth = 64;

    /** Draws the lane into g with the view starting at the song's pixel column;
        g is a tile's, one column wider than tileWidth. Returns what paint returns. */
    using DrawTile = std::function<bool (juce::Graphics&, juce::int64 column)>;

    /** The song's pixel column at the left edge of a view, when the view starts on
        a whole pixel; nothing when it does not or the numbers are out of range. */
    static std::optional<juce::int64> columnOf (double viewStartPpq, double pixelsPerBeat);

    /** The view start nearest to viewStartPpq that lies on a whole pixel. */
    static double wholePixelStart (double viewStartPpq, double pixelsPerBeat);

    /** The song's pixel columns that the overlay of a key can touch. */
    using OverlayColumns = std::function<juce::Range<double> (int key)>;

    /** Paints the lane of content, whose view starts at firstColumn, into g from the
        tiles, drawing those that are missing or no longer show content. content's view
        start only says which tiles show.

        Over them goes an overlay that moves on far more often than the lane under it
        changes (the highlight of the chord at the playhead): the overlay of overlayKey,
        none when it is below 0, drawn by drawOverlay as drawTile draws the lane, into
        each tile that it can touch. Rows from plainFrom down that the tiles show in one
        colour are filled with it rather than copied. Returns what drawTile returned. */
    bool paint (juce::Graphics& g, const LanePicture::Content& content, juce::int64 firstColumn,
                const DrawTile& drawTile, int overlayKey, const OverlayColumns& overlayColumns,
                const DrawTile& drawOverlay, int plainFrom);

    /** Lets go of every tile. */
    void clear();

    /** How many tiles are kept. */
    size_t numTiles() const noexcept { return tiles.size(); }

    /** How many tiles have been drawn so far. */
    size_t numDrawn() const noexcept { return drawn; }

private:
    bool showsContentOf (const LanePicture::Content&) const;
    struct Tile
    {
        juce::Image image;           ///< as drawn, without the overlay
        std::optional<juce::uint32> plainColour; ///< of every pixel shown from plainFrom down, with the overlay
    };

    void draw (juce::int64 index, const LanePicture::Content&, const DrawTile&, const DrawTile& drawOverlay);
    void compose (juce::int64 index, const DrawTile& drawOverlay);
    bool touches (juce::Range<double> overlay, juce::int64 index) const;

    std::map<juce::int64, Tile> tiles;
    juce::Image ring;                ///< tile index i with the overlay in slot i modulo numSlots, each tileWidth wide
    juce::Image scratch;             ///< where a tile gets the overlay before it goes into the ring
    int composedKey = -1;            ///< the overlay the ring shows
    juce::Range<double> composedColumns;
    int plainRows = 0;               ///< the rows from which tiles may be filled rather than copied
    int numSlots = 0;
    size_t drawn = 0;
    LanePicture::Content drawnFrom;
    std::vector<Note> drawnNotes;
    bool drawResult = false;
};
