/*
 * Converts between positions in quarter notes and pixels, sizes labels, and works out scrolling,
 * zooming, snapping and the bar grid. No state is kept: each result follows from the arguments and
 * the header's constants. noteLabelBounds measures labelText in labelFont and hands the width to
 * labelBoundsForWidth, and chord sizes rest on chordFontHeight. pixelsPerBeat is a divisor in
 * several functions, so it must not be 0.
 */
#include "LaneGeometry.h"

namespace LaneGeometry
{
    double ppqToX (double ppq, double viewStartPpq, double pixelsPerBeat)
    {
        return (ppq - viewStartPpq) * pixelsPerBeat;
    }

    double xToPpq (double x, double viewStartPpq, double pixelsPerBeat)
    {
        return x / pixelsPerBeat + viewStartPpq;
    }

    float chordFontHeight (int editorHeight)
    {
        // The floor takes over at heights of 84 and below: 84 gives 32 * 0.55 = 17.6, raised to
        // 18, while 300 gives 136.4.
        return juce::jmax (((float) editorHeight - (float) rulerHeight - (float) toolbarHeight) * 0.55f, 18.0f);
    }

    juce::String labelText (const juce::String& noteText)
    {
        return noteText.isNotEmpty() ? noteText : juce::String ("...");
    }

    juce::Font labelFont (bool chordMode, int editorHeight)
    {
        return chordMode ? juce::Font (juce::FontOptions (chordFontHeight (editorHeight)).withStyle ("Bold"))
                         : juce::Font (juce::FontOptions (13.0f));
    }

    juce::Rectangle<float> noteLabelBounds (const juce::String& noteText, float x, bool chordMode, int editorHeight)
    {
        const auto textWidth = juce::GlyphArrangement::getStringWidth (labelFont (chordMode, editorHeight),
                                                                       labelText (noteText));
        return labelBoundsForWidth (textWidth, x, chordMode, editorHeight);
    }

    juce::Rectangle<float> labelBoundsForWidth (float textWidth, float x, bool chordMode, int editorHeight)
    {
        if (! chordMode)
            return { x, 36.0f, juce::jlimit (40.0f, 220.0f, textWidth + 12.0f), 20.0f };

        const auto laneSpan = (float) editorHeight - (float) rulerHeight - (float) toolbarHeight;
        // The lane runs from 26 to height - 26, so this leaves 6 pixels above and below: at height
        // 300 the label spans 32 to 268. Unlike a note label, its width has no upper limit.
        return { x, 32.0f, juce::jmax (textWidth + 12.0f + 16.0f, 40.0f), laneSpan - 12.0f };
    }

    float maxLabelWidth (const juce::String& noteText, bool chordMode, int editorHeight)
    {
        constexpr float maxGlyphWidthInFontHeights = 4.0f;

        if (! chordMode)
            return 220.0f;

        // The 40 covers both the 28 pixels of padding and the minimum width, so the bound holds
        // for short text too.
        return 40.0f + (float) labelText (noteText).length() * chordFontHeight (editorHeight) * maxGlyphWidthInFontHeights;
    }

    double followViewStart (double playheadPpq, double editorWidth, double pixelsPerBeat, bool chordMode)
    {
        const auto fraction = chordMode ? 0.1 : 0.3;
        // With 800 pixels at 40 per beat, 20 beats show; in note mode a playhead at 10 starts the
        // view at 10 - 6 = 4.
        return juce::jmax (0.0, playheadPpq - (editorWidth / pixelsPerBeat) * fraction);
    }

    ZoomResult wheelZoom (double pixelsPerBeat, double viewStartPpq, float deltaY, double mouseX)
    {
        const auto factor = deltaY > 0.0f ? zoomStep : 1.0 / zoomStep;
        const auto oldZoom = pixelsPerBeat;
        const auto newZoom = juce::jlimit (minPixelsPerBeat, maxPixelsPerBeat, oldZoom * factor);
        // Uses the limited zoom, so at either end of the range the view stays put. From 100 to 115
        // with the mouse at 230 and the view at 4, the start becomes 4 + 2.3 - 2 = 4.3, and 6.3
        // stays under the mouse. The clamp to 0 takes precedence over that.
        return { newZoom, juce::jmax (0.0, viewStartPpq + mouseX / oldZoom - mouseX / newZoom) };
    }

    double wheelPan (double viewStartPpq, double pixelsPerBeat, float deltaX, float deltaY)
    {
        const auto delta = std::abs (deltaY) < std::abs (deltaX) ? deltaX : deltaY;
        return juce::jmax (0.0, viewStartPpq + (double) delta * -wheelPanPixels / pixelsPerBeat);
    }

    double snapToBeat (double ppq, int denominator)
    {
        const auto beatLength = 4.0 / (double) denominator;

        // A denominator of 0 makes the beat infinite and a negative one makes it negative; both
        // skip the rounding.
        if (! (beatLength > 0.0 && std::isfinite (beatLength)))
            return juce::jmax (0.0, ppq);

        // In x/8 a beat is 0.5, so 1.3 becomes round (2.6) * 0.5 = 1.5.
        return juce::jmax (0.0, std::round (ppq / beatLength) * beatLength);
    }

    std::vector<GridLine> gridLines (double viewStartPpq, double pixelsPerBeat, int width,
                                     int numerator, int denominator)
    {
        const auto beatLength = 4.0 / (double) denominator;
        const auto barLength = (double) numerator * beatLength;
        const auto v = viewStartPpq;
        const auto visibleEnd = (double) width / pixelsPerBeat + v;
        const auto span = visibleEnd - v;

        std::vector<GridLine> lines;

        // The beat is tested apart from the bar because two negative signature values give a
        // positive bar. The negated form also rejects NaN, which 0 * infinity yields for 0/0.
        if (! (beatLength > 0.0 && barLength > 0.0 && std::isfinite (barLength)
               && std::isfinite (v) && std::isfinite (visibleEnd) && span > 0.0))
            return lines;

        const auto maxLines = maxLinesPerPixel * juce::jmax (1, width);
        // The 2 extra allow for bars cut by the view's edges; the sum also caps the loop below.
        const auto barsInView = span / barLength + 2.0;

        if (barsInView > maxLines)
            return lines;

        // Beats that are too dense are dropped on their own, and the bar lines stay.
        const auto drawBeats = span / beatLength <= maxLines;
        // Starts at the bar line at or before the view, so its x can be negative, and the beats of
        // a bar cut by the left edge are still found. In 4/4 a view at 5 starts from bar 4,
        // numbered 2.
        auto bar = std::floor (v / barLength) * barLength;

        for (int visited = 0; visibleEnd > bar && visited <= (int) barsInView; ++visited)
        {
            const auto barIndex = std::round (bar / barLength);
            const auto numberFits = std::abs (barIndex) < 1.0e15;
            lines.push_back ({ (bar - v) * pixelsPerBeat, true,
                               numberFits ? juce::String ((juce::int64) barIndex + 1) : juce::String() });

            const auto next = barLength + bar;

            if (! (next > bar)) // beyond double precision: the next bar is the same number
                break;

            if (drawBeats)
            {
                // Stops just short of the next bar, so rounding in the summed beats cannot put a
                // beat line on top of the bar line.
                const auto limit = next - 0.001;
                auto beat = bar + beatLength;

                // A bar much longer than the view: start at the beats in view.
                if (beat < v - beatLength)
                    beat = bar + std::floor ((v - bar) / beatLength) * beatLength;

                while (limit > beat && beat <= visibleEnd)
                {
                    lines.push_back ({ (beat - v) * pixelsPerBeat, false, {} });
                    const auto nextBeat = beat + beatLength;

                    if (! (nextBeat > beat))
                        break;

                    beat = nextBeat;
                }
            }

            bar = next;
        }

        return lines;
    }
}
