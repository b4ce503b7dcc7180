#include "QuillaneEditor.h"

#include "LaneGeometry.h"
#include "PlayAlongView.h"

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

    g.fillAll (Palette::background);

    g.setColour (Palette::ruler);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) LaneGeometry::rulerHeight));

    paintGrid (g, laneBottom);

    if (playAlongView)
    {
        const juce::Rectangle<float> lane (0.0f, (float) LaneGeometry::rulerHeight, (float) getWidth(),
                                           laneBottom - (float) LaneGeometry::rulerHeight);
        PlayAlongView::paint (g, lane, notesView, transport.ppqPosition,
                              transport.timeSigNumerator, transport.timeSigDenominator);
        paintPlayhead (g, laneBottom);
    }
    else
    {
        const auto anyOfThisKind = paintLabels (g, laneBottom);
        paintSelection (g);
        paintPlayhead (g, laneBottom);

        if (! anyOfThisKind)
            paintHint (g, laneBottom);
    }

    paintLaneOverlays (g, laneBottom);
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

bool QuillaneEditor::paintLabels (juce::Graphics& g, float laneBottom)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto activeChordIndex = chordMode ? findActiveChord (notesView, transport.ppqPosition) : -1;
    const auto measuringFont = LaneGeometry::labelFont (chordMode, height);
    const auto textFont = chordMode ? measuringFont : juce::Font (juce::FontOptions (12.5f));
    bool anyOfThisKind = false;

    struct VisibleLabel
    {
        int index;
        juce::Rectangle<float> bounds;
        juce::String text;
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

        if (left > (float) width || left + LaneGeometry::maxLabelWidth (note.text, chordMode, height) < 0.0f)
            continue;

        auto label = LaneGeometry::labelText (note.text);
        const auto r = LaneGeometry::labelBoundsForWidth (labelCache.textWidth (measuringFont, label),
                                                          left, chordMode, height);

        if (r.getX() + r.getWidth() < 0.0f || r.getX() > (float) width)
            continue;

        visible.push_back ({ i, r, std::move (label) });
    }

    for (size_t k = 0; k < visible.size(); ++k)
    {
        const auto i = visible[k].index;
        const auto& r = visible[k].bounds;
        const auto& label = visible[k].text;

        if (! chordMode)
        {
            // The next label's fill is opaque: where it covers this text fully,
            // the glyphs need not be drawn, which in a crowded lane is most of
            // them. Its corners are antialiased, so only the band between them counts.
            jassert (Palette::noteLabel.isOpaque() && Palette::dragged.isOpaque());
            const auto next = k + 1 < visible.size() ? visible[k + 1].bounds : juce::Rectangle<float>();
            const auto coveredByNext = next.withTrimmedLeft (noteLabelCorner).withTrimmedRight (noteLabelCorner);

            g.setColour (i == dragIndex ? Palette::dragged : Palette::noteLabel);
            g.fillRoundedRectangle (r, noteLabelCorner);
            g.setColour (Palette::noteStem);
            g.drawVerticalLine ((int) r.getX(), r.getY(), laneBottom);
            g.setColour (juce::Colours::black);
            labelCache.drawText (g, textFont, label,
                                 juce::Rectangle<float> (r.getX() + 6.0f, r.getY() + 2.0f,
                                                         juce::jmax (0.0f, r.getWidth() - 12.0f),
                                                         juce::jmax (0.0f, r.getHeight() - 4.0f)),
                                 juce::Justification::centredLeft, true, coveredByNext);
        }
        else
        {
            const auto isDragged = i == dragIndex;
            const auto isActive = i == activeChordIndex;
            g.setColour (isDragged ? Palette::dragged : isActive ? Palette::activeChordBar : Palette::otherChordBar);
            g.fillRect (r.getX(), r.getY(), 3.0f, r.getHeight());
            g.setColour (isDragged ? Palette::dragged : isActive ? juce::Colours::white : Palette::otherChordText);
            const auto textLeft = r.getX() + 9.0f;
            labelCache.drawText (g, textFont, label,
                                 juce::Rectangle<float> (textLeft, r.getY(),
                                                         juce::jmax (0.0f, (r.getX() + r.getWidth()) - textLeft),
                                                         r.getHeight()),
                                 juce::Justification::centredLeft, false);
        }
    }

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
