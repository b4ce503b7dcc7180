#include "QuillaneEditor.h"

#include "LaneGeometry.h"
#include "LanePicture.h"
#include "LaneTiles.h"
#include "OcclusionMap.h"
#include "PlayAlongView.h"
#include "StemColumns.h"

namespace
{
    namespace Palette
    {
        const juce::Colour background (0xff1b1b22);
        const juce::Colour ruler (0xff26262f);
        const juce::Colour noteLabel (0xff4fa3ff);
        const juce::Colour dragged (0xffffb454);
        const juce::Colour activeChordBar (0xff4fa3ff);
        const juce::Colour otherChordBar (0xff8a8fa3);
        const juce::Colour barLine = juce::Colours::white.withAlpha (0.18f);
        const juce::Colour barNumber = juce::Colours::white.withAlpha (0.7f);
        const juce::Colour beatLine = juce::Colours::white.withAlpha (0.06f);
        const juce::Colour noteStem = juce::Colours::black.withAlpha (0.5f);
        const juce::Colour otherChordText = juce::Colours::white.withAlpha (0.55f);
        const juce::Colour playhead = juce::Colours::red.withAlpha (0.85f);
        const juce::Colour hint = juce::Colours::white.withAlpha (0.35f);
    }

    constexpr double activeChordTolerance = 0.000001;
    constexpr float noteLabelCorner = 4.0f;

    /** Where a text note's label puts its text. */
    juce::Rectangle<float> noteTextBox (juce::Rectangle<float> label)
    {
        return { label.getX() + 6.0f, label.getY() + 2.0f,
                 juce::jmax (0.0f, label.getWidth() - 12.0f), juce::jmax (0.0f, label.getHeight() - 4.0f) };
    }

    /** A chord label's bar on its left edge, and the box of its text, which ends at the label's right edge. */
    juce::Rectangle<float> chordBar (juce::Rectangle<float> label)
    {
        return { label.getX(), label.getY(), 3.0f, label.getHeight() };
    }

    juce::Rectangle<float> chordTextBox (juce::Rectangle<float> label)
    {
        const auto textLeft = label.getX() + 9.0f;
        return { textLeft, label.getY(), juce::jmax (0.0f, (label.getX() + label.getWidth()) - textLeft), label.getHeight() };
    }

    /** The chord sounding at the playhead: the latest at or before it, the later index on a tie. */
    int findActiveChord (const std::vector<Note>& notes, double playheadPpq)
    {
        int active = -1;

        for (int i = 0; i < (int) notes.size(); ++i)
        {
            const auto& note = notes[(size_t) i];

            if (note.chord && note.ppq <= playheadPpq + activeChordTolerance
                && (active < 0 || note.ppq >= notes[(size_t) active].ppq))
                active = i;
        }

        return active;
    }
}

void QuillaneEditor::paint (juce::Graphics& g)
{
    const auto laneBottom = (float) (getHeight() - LaneGeometry::toolbarHeight);
    // The notes with their chords as the view shows them; the pictures are kept by these.
    const auto& shown = shownNotes();

    if (playAlongView)
    {
        paintBackground (g, laneBottom);
        const juce::Rectangle<float> lane (0.0f, (float) LaneGeometry::rulerHeight, (float) getWidth(),
                                           laneBottom - (float) LaneGeometry::rulerHeight);
        PlayAlongView::paint (g, lane, shown, transport.ppqPosition,
                              transport.timeSigNumerator, transport.timeSigDenominator);
        paintPlayhead (g, laneBottom);
    }
    else
    {
        const auto activeChordIndex = chordMode ? findActiveChord (notesView, transport.ppqPosition) : -1;
        const LanePicture::Content content { getWidth(), getHeight(), viewStartPpq, pixelsPerBeat,
                                             transport.timeSigNumerator, transport.timeSigDenominator, chordMode,
                                             editingIndex, dragIndex, activeChordIndex, &shown };

        const auto drawLaneWith = [this, laneBottom] (juce::Graphics& lane, int activeIndex)
        {
            paintBackground (lane, laneBottom);
            return paintLabels (lane, laneBottom, activeIndex);
        };

        // While the view follows a playing host it moves by whole pixels, and the lane is
        // shown from tiles drawn at fixed origins; a still view keeps one picture.
        const auto following = followPlayhead && transport.isPlaying && editingIndex < 0;
        const auto column = following ? LaneTiles::columnOf (viewStartPpq, pixelsPerBeat) : std::nullopt;
        bool anyOfThisKind;

        if (column.has_value() && getWidth() > 0 && getHeight() > 0 && LanePicture::fits (g))
        {
            // The chord at the playhead changes several times a second while the host plays,
            // and a chord's label spans many tiles: the tiles show every chord plain, and the
            // columns of the sounding one are drawn again with it highlighted.
            auto tilesContent = content;
            tilesContent.activeChordIndex = -1;

            // A dragged label is drawn in the drag's colour with the others.
            const auto highlighted = activeChordIndex != dragIndex ? activeChordIndex : -1;
            // Each is drawn as a view starting at the tile's left edge.
            const auto inTile = [this] (juce::int64 left, const std::function<bool()>& draw)
            {
                const juce::ScopedValueSetter<double> tileView (viewStartPpq, (double) left / pixelsPerBeat);
                const juce::ScopedValueSetter<int> tileShown (laneShownWidth, LaneTiles::tileWidth);
                return draw();
            };

            anyOfThisKind = laneTiles.paint (g, tilesContent, *column,
                                             [&] (juce::Graphics& tile, juce::int64 left)
                                             { return inTile (left, [&] { return drawLaneWith (tile, -1); }); },
                                             highlighted, [this] (int index) { return labelColumns (index); },
                                             [&] (juce::Graphics& tile, juce::int64 left)
                                             { return inTile (left, [&] { paintActiveChordOver (tile, highlighted, laneBottom); return true; }); },
                                             (int) laneBottom);
        }
        else
        {
            anyOfThisKind = lanePicture.paint (g, content, [&drawLaneWith, activeChordIndex] (juce::Graphics& lane)
                                                           { return drawLaneWith (lane, activeChordIndex); });
        }

        paintSelection (g);
        paintPlayhead (g, laneBottom);

        if (! anyOfThisKind)
            paintHint (g, laneBottom);
    }

    paintLaneOverlays (g, laneBottom);
}

juce::Range<double> QuillaneEditor::labelColumns (int index) const
{
    if (index < 0 || index >= (int) notesView.size())
        return {};

    const auto& note = notesView[(size_t) index];
    const auto text = shownChords.textAt ((size_t) index, note);
    const auto label = LaneGeometry::labelText (text);
    const auto font = LaneGeometry::labelFont (chordMode, getHeight());
    const auto textFont = chordMode ? font : juce::Font (juce::FontOptions (12.5f));
    const auto r = LaneGeometry::labelBoundsForWidth (labelCache.textWidth (font, label), 0.0f, chordMode, getHeight());
    const auto box = chordMode ? chordTextBox (r) : noteTextBox (r);

    // The label's fill and its text's ink, a pixel of edges around them; without the
    // ink's outline, as far as glyphs four font heights wide could reach.
    auto touched = r.expanded (1.0f);

    if (const auto ink = labelCache.inkBounds (textFont, label, box, juce::Justification::centredLeft, ! chordMode))
        touched = touched.getUnion (*ink);
    else
        touched = touched.withLeft (r.getX() - 4.0f * textFont.getHeight()).withRight (r.getRight() + 4.0f * textFont.getHeight());

    const auto left = note.ppq * pixelsPerBeat;
    return { left + (double) touched.getX(), left + (double) touched.getRight() };
}

void QuillaneEditor::paintActiveChordOver (juce::Graphics& g, int index, float laneBottom)
{
    if (index < 0 || index >= (int) notesView.size())
        return;

    // The columns the sounding chord's label can touch are drawn again as a whole paint
    // draws them, highlight and all: the labels after it still cover it where they overlap.
    const auto columns = labelColumns (index);
    const auto origin = viewStartPpq * pixelsPerBeat;
    const auto left = std::floor (columns.getStart() - origin) - 1.0;
    const auto right = std::ceil (columns.getEnd() - origin) + 1.0;

    if (right < 0.0 || left > (double) getWidth())
        return;

    const auto clipLeft = (int) juce::jmax (-1.0, left);
    const auto clipRight = (int) juce::jmin ((double) getWidth() + 1.0, right);
    g.reduceClipRegion (clipLeft, 0, clipRight - clipLeft, getHeight());
    paintBackground (g, laneBottom);
    paintLabels (g, laneBottom, index);
}

void QuillaneEditor::paintBackground (juce::Graphics& g, float laneBottom)
{
    g.fillAll (Palette::background);

    g.setColour (Palette::ruler);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) LaneGeometry::rulerHeight));

    paintGrid (g, laneBottom);
}

void QuillaneEditor::paintGrid (juce::Graphics& g, float laneBottom)
{
    const auto width = getWidth();
    const auto barNumberFont = juce::Font (juce::FontOptions (12.0f));

    for (const auto& line : LaneGeometry::gridLines (viewStartPpq, pixelsPerBeat, width,
                                                     transport.timeSigNumerator, transport.timeSigDenominator))
    {
        const auto column = (int) (float) line.x;

        if (line.isBar)
        {
            g.setColour (Palette::barLine);
            g.drawVerticalLine (column, 0.0f, laneBottom);
            g.setColour (Palette::barNumber);
            labelCache.drawText (g, barNumberFont, line.barNumber, juce::Rectangle<int> (column + 3, 2, 40, 22).toFloat(),
                                 juce::Justification::left, true);
        }
        else
        {
            g.setColour (Palette::beatLine);
            g.drawVerticalLine (column, 0.0f, laneBottom);
        }
    }
}

bool QuillaneEditor::paintLabels (juce::Graphics& g, float laneBottom, int activeChordIndex)
{
    // Labels right of the clip cannot show; a tile of the lane is far narrower than the window.
    const auto width = juce::jmin (getWidth(), g.getClipBounds().getRight());
    const auto height = getHeight();
    const auto measuringFont = LaneGeometry::labelFont (chordMode, height);
    const auto textFont = chordMode ? measuringFont : juce::Font (juce::FontOptions (12.5f));
    bool anyOfThisKind = false;

    struct VisibleLabel
    {
        int index;
        juce::Rectangle<float> bounds;
        juce::String text;
        bool measured = true;   ///< bounds has the label's width, else the narrowest a label has
        bool fillShows = true;  ///< the label's fill, or a chord's bar, leaves a pixel behind
        float fillWidth = 0.0f; ///< the width the fill is drawn at
        int glyphsShown = 0;    ///< how many glyphs of the text, from the first, leave one
    };

    std::vector<VisibleLabel> visible;

    for (int i = 0; i < (int) notesView.size(); ++i)
    {
        const auto& note = notesView[(size_t) i];

        if (note.chord != chordMode)
            continue;

        anyOfThisKind = true;

        if (i == editingIndex)
            continue;

        // Notes far out of view are passed over before their text is measured.
        const auto left = (float) ppqToX (note.ppq);

        const auto text = shownChords.textAt ((size_t) i, note);

        if (left > (float) width || left + LaneGeometry::maxLabelWidth (text, chordMode, height) < 0.0f)
            continue;

        auto label = LaneGeometry::labelText (text);

        // A text note's label is measured only once it is known to show (below): in a
        // crowded lane most do not, and measuring is the dearest part of a paint.
        const auto measured = chordMode;
        const auto r = LaneGeometry::labelBoundsForWidth (measured ? labelCache.textWidth (measuringFont, label) : 0.0f,
                                                          left, chordMode, height);
        const auto right = measured ? r.getRight() : left + LaneGeometry::maxLabelWidth (label, false, height);

        if (right < 0.0f || r.getX() > (float) width)
            continue;

        visible.push_back ({ i, r, std::move (label), measured });
    }

    // From the last label drawn to the first: whatever the opaque fills of the labels
    // after one will cover whole need not be drawn. Every fill is opaque; the stems
    // and chord texts are not and hide nothing, and the stems run on below the labels.
    jassert (Palette::noteLabel.isOpaque() && Palette::dragged.isOpaque()
             && Palette::activeChordBar.isOpaque() && Palette::otherChordBar.isOpaque());
    auto pixelGrid = OcclusionMap::PixelGrid::of (g);

    if (laneShownWidth > 0)
        pixelGrid.shownRight = (float) laneShownWidth;

    OcclusionMap cover (pixelGrid);

    for (auto k = visible.size(); k-- > 0;)
    {
        auto& label = visible[k];

        if (! label.measured)
        {
            // Drawn without its width when no text can show where this one could leave
            // ink, and its fill either hides under later labels or stops short, hidden
            // from inside the narrowest label on; the cover then has that label's core.
            const auto& narrowest = label.bounds;
            const auto widest = narrowest.withWidth (LaneGeometry::maxLabelWidth (label.text, false, height));
            const auto box = noteTextBox (narrowest);
            const auto reach = labelCache.inkReach (textFont, label.text, noteTextBox (widest).getWidth(), box.getHeight());
            auto known = reach.has_value() && cover.hidesGlyph (*reach + box.getPosition());

            if (known && cover.hides (widest))
            {
                label.fillShows = false;
            }
            else if (known && ! cover.hides (narrowest))
            {
                const auto shortWidth = juce::jmax (2.0f * noteLabelCorner,
                                                    cover.hiddenFrom (widest) - widest.getX() + noteLabelCorner);
                known = shortWidth < narrowest.getWidth()
                     && cover.hides (widest.withLeft (widest.getX() + shortWidth - noteLabelCorner));
                label.fillWidth = shortWidth;
            }
            else
            {
                known = false;
            }

            if (known)
            {
                label.glyphsShown = 0;
                cover.addOpaque (narrowest.reduced (noteLabelCorner, 0.0f));
                cover.addOpaque (narrowest.reduced (0.0f, noteLabelCorner));
                continue;
            }

            label.bounds = LaneGeometry::labelBoundsForWidth (labelCache.textWidth (measuringFont, label.text),
                                                              narrowest.getX(), false, height);
            label.measured = true;
        }

        const auto& r = label.bounds;

        if (chordMode)
        {
            label.fillShows = ! cover.hides (chordBar (r));
            label.glyphsShown = labelCache.glyphsShown (textFont, label.text, chordTextBox (r),
                                                        juce::Justification::centredLeft, false, cover);
            cover.addOpaque (chordBar (r));
            continue;
        }

        label.fillShows = ! cover.hides (r);
        label.fillWidth = r.getWidth();

        // Left of its right corners a narrower rounded rectangle is the same shape, so
        // where later labels hide the right end the fill can stop short.
        if (label.fillShows)
        {
            const auto shortWidth = juce::jmax (2.0f * noteLabelCorner, cover.hiddenFrom (r) - r.getX() + noteLabelCorner);

            if (shortWidth < r.getWidth() && cover.hides (r.withLeft (r.getX() + shortWidth - noteLabelCorner)))
                label.fillWidth = shortWidth;
        }

        // Shaped only when it may show where its glyphs can leave ink.
        const auto box = noteTextBox (r);
        const auto reach = labelCache.inkReach (textFont, label.text, box.getWidth(), box.getHeight());
        label.glyphsShown = reach.has_value() && cover.hidesGlyph (*reach + box.getPosition())
                              ? 0
                              : labelCache.glyphsShown (textFont, label.text, box, juce::Justification::centredLeft, true, cover);
        cover.addOpaque (r.reduced (noteLabelCorner, 0.0f));
        cover.addOpaque (r.reduced (0.0f, noteLabelCorner));
    }

    StemColumns stems (Palette::noteStem, pixelGrid, g);

    for (const auto& label : visible)
    {
        const auto i = label.index;
        const auto& r = label.bounds;

        if (! chordMode)
        {
            if (label.fillShows)
            {
                // The renderer lays out a path's edges over every row of the clip: clipped to
                // a pixel around what the fill touches, it does only those, with the same pixels
                // (an edge that falls on the clip's border would be moved into it).
                const auto fill = r.withWidth (label.fillWidth);
                const juce::Graphics::ScopedSaveState saved (g);

                if (pixelGrid.aligned)
                    g.reduceClipRegion (fill.getSmallestIntegerContainer().expanded (1));

                g.setColour (i == dragIndex ? Palette::dragged : Palette::noteLabel);
                g.fillRoundedRectangle (fill, noteLabelCorner);
            }

            stems.draw (g, (int) r.getX(), r.getY(), r.getBottom(), laneBottom);

            if (label.glyphsShown > 0)
                stems.flush (g);

            g.setColour (juce::Colours::black);
            labelCache.drawText (g, textFont, label.text, noteTextBox (r), juce::Justification::centredLeft, true,
                                 label.glyphsShown);
        }
        else
        {
            const auto isDragged = i == dragIndex;
            const auto isActive = i == activeChordIndex;

            if (label.fillShows)
            {
                g.setColour (isDragged ? Palette::dragged : isActive ? Palette::activeChordBar : Palette::otherChordBar);
                g.fillRect (chordBar (r));
            }

            g.setColour (isDragged ? Palette::dragged : isActive ? juce::Colours::white : Palette::otherChordText);
            labelCache.drawText (g, textFont, label.text, chordTextBox (r), juce::Justification::centredLeft, false,
                                 label.glyphsShown);
        }
    }

    stems.flush (g);
    return anyOfThisKind;
}

void QuillaneEditor::paintPlayhead (juce::Graphics& g, float laneBottom)
{
    const auto px = (float) ppqToX (transport.ppqPosition);

    if (px >= 0.0f && px <= (float) getWidth())
    {
        g.setColour (Palette::playhead);
        g.drawVerticalLine ((int) px, 0.0f, laneBottom);
        juce::Path head;
        head.addTriangle (px - 5.0f, 0.0f, px + 5.0f, 0.0f, px, 8.0f);
        g.fillPath (head);
    }
}

void QuillaneEditor::paintHint (juce::Graphics& g, float laneBottom)
{
    g.setColour (Palette::hint);
    const auto laneTop = juce::jmin ((float) LaneGeometry::rulerHeight, laneBottom);
    labelCache.drawText (g, juce::Font (juce::FontOptions (13.0f)),
                         chordMode ? "Click the lane to drop a chord (Dm, Fmaj7, G#dim...)   |   ctrl+scroll to zoom   |   scroll to pan"
                                   : "Click the lane to drop a note   |   ctrl+scroll to zoom   |   scroll to pan",
                         juce::Rectangle<float> (0.0f, laneTop, (float) getWidth(),
                                                 juce::jmax (0.0f, laneBottom - (float) LaneGeometry::rulerHeight)),
                         juce::Justification::centred, true);
}
