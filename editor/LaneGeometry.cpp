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
        return juce::jmax (((float) editorHeight - (float) rulerHeight - (float) toolbarHeight) * 0.55f, 18.0f);
    }

    juce::String labelText (const juce::String& noteText)
    {
        return noteText.isNotEmpty() ? noteText : juce::String ("...");
    }

    juce::Rectangle<float> noteLabelBounds (const juce::String& noteText, float x, bool chordMode, int editorHeight)
    {
        const auto label = labelText (noteText);

        if (! chordMode)
        {
            const juce::Font font (juce::FontOptions (13.0f));
            const auto textWidth = juce::GlyphArrangement::getStringWidth (font, label);
            return { x, 36.0f, juce::jlimit (40.0f, 220.0f, textWidth + 12.0f), 20.0f };
        }

        const juce::Font font (juce::FontOptions (chordFontHeight (editorHeight)).withStyle ("Bold"));
        const auto textWidth = juce::GlyphArrangement::getStringWidth (font, label);
        const auto laneSpan = (float) editorHeight - (float) rulerHeight - (float) toolbarHeight;
        return { x, 32.0f, juce::jmax (textWidth + 12.0f + 16.0f, 40.0f), laneSpan - 12.0f };
    }

    double followViewStart (double playheadPpq, double editorWidth, double pixelsPerBeat, bool chordMode)
    {
        const auto fraction = chordMode ? 0.1 : 0.3;
        return juce::jmax (0.0, playheadPpq - (editorWidth / pixelsPerBeat) * fraction);
    }

    ZoomResult wheelZoom (double pixelsPerBeat, double viewStartPpq, float deltaY, double mouseX)
    {
        const auto factor = deltaY > 0.0f ? zoomStep : 1.0 / zoomStep;
        const auto oldZoom = pixelsPerBeat;
        const auto newZoom = juce::jlimit (minPixelsPerBeat, maxPixelsPerBeat, oldZoom * factor);
        return { newZoom, juce::jmax (0.0, viewStartPpq + mouseX / oldZoom - mouseX / newZoom) };
    }

    double wheelPan (double viewStartPpq, double pixelsPerBeat, float deltaX, float deltaY)
    {
        const auto delta = std::abs (deltaY) < std::abs (deltaX) ? deltaX : deltaY;
        return juce::jmax (0.0, viewStartPpq + (double) delta * -wheelPanPixels / pixelsPerBeat);
    }
}
