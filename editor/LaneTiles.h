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

    /** The song's pixel columns that the label of a note can touch. */
    using LabelColumns = std::function<juce::Range<double> (int noteIndex)>;

    /** Paints the lane of content, whose view starts at firstColumn, into g from the
        tiles, drawing those that are missing or no longer show content. content's
        view start only says which tiles show. When only the active chord has changed,
        only the tiles under its label and the one before are drawn again.
        Returns what drawTile returned. */
    bool paint (juce::Graphics& g, const LanePicture::Content& content, juce::int64 firstColumn,
                const DrawTile& drawTile, const LabelColumns& labelColumns);

    /** Lets go of every tile. */
    void clear();

    /** How many tiles are kept. */
    size_t numTiles() const noexcept { return tiles.size(); }

private:
    struct Tile
    {
        juce::Image image;
    };

    bool showsContentOf (const LanePicture::Content&, bool ignoringActiveChord) const;
    void forgetTilesUnder (juce::Range<double> columns);
    Tile& draw (juce::int64 index, const LanePicture::Content&, const DrawTile&);

    std::map<juce::int64, Tile> tiles;
    LanePicture::Content drawnFrom;
    std::vector<Note> drawnNotes;
    bool drawResult = false;
};
