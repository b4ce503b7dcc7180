#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

/** The lane's geometry as plain functions of numbers, shared by drawing, hit
    testing, the text editor's placement and the mouse wheel. */
namespace LaneGeometry
{
    constexpr int rulerHeight = 26;
    constexpr int toolbarHeight = 26;
    constexpr double minPixelsPerBeat = 6.0;
    constexpr double maxPixelsPerBeat = 400.0;
    constexpr double zoomStep = 1.15;
    constexpr double wheelPanPixels = 40.0;
    constexpr double maxLinesPerPixel = 8.0;

    double ppqToX (double ppq, double viewStartPpq, double pixelsPerBeat);
    double xToPpq (double x, double viewStartPpq, double pixelsPerBeat);

    /** max((height - 52) * 0.55, 18), in single precision. */
    float chordFontHeight (int editorHeight);

    /** The label text: the note's own, or "..." when it has none. */
    juce::String labelText (const juce::String& noteText);

    /** The font a label is measured with: 13 regular in note mode, the bold chord font in chord mode. */
    juce::Font labelFont (bool chordMode, int editorHeight);

    /** The label rectangle of a note whose left edge is at x, laid out for note or chord mode. */
    juce::Rectangle<float> noteLabelBounds (const juce::String& noteText, float x, bool chordMode, int editorHeight);

    /** The same for a label already measured: textWidth is the width of its labelText in
        its labelFont, as GlyphArrangement::getStringWidth gives it. */
    juce::Rectangle<float> labelBoundsForWidth (float textWidth, float x, bool chordMode, int editorHeight);

    /** An upper bound of a label's width, known without measuring its text (a
        glyph is taken as at most four font heights wide), so that labels far
        from where it matters can be passed over cheaply. */
    float maxLabelWidth (const juce::String& noteText, bool chordMode, int editorHeight);

    /** Where the view starts when it follows a playhead: 30 percent of the width
        from the left in note mode, 10 percent in chord mode, never before 0. */
    double followViewStart (double playheadPpq, double editorWidth, double pixelsPerBeat, bool chordMode);

    struct ZoomResult
    {
        double pixelsPerBeat;
        double viewStartPpq;
    };

    /** One wheel zoom step, in when deltaY > 0, keeping the position under mouseX in place. */
    ZoomResult wheelZoom (double pixelsPerBeat, double viewStartPpq, float deltaY, double mouseX);

    /** The view start after a wheel pan; the larger delta of the two wins, vertical on a tie. */
    double wheelPan (double viewStartPpq, double pixelsPerBeat, float deltaX, float deltaY);

    /** The nearest beat of the grid (4 / denominator quarter notes from position 0),
        never below 0; the position itself, at 0 or above, when the signature gives no
        positive beat. */
    double snapToBeat (double ppq, int denominator);

    /** One vertical line of the bar-and-beat grid. */
    struct GridLine
    {
        double x;               ///< x in the editor
        bool isBar;             ///< a bar line, else a beat line
        juce::String barNumber; ///< bar lines only; empty when too large to show
    };

    /** The grid lines for a view, in drawing order: each bar line followed by the
        beat lines inside that bar. The grid runs from position 0 in the given
        signature. It is empty when the signature does not give a positive, finite
        bar and beat (a numerator or denominator of 0 or below), and when bars or
        beats would stand denser than maxLinesPerPixel to the pixel: such a wall of
        lines shows nothing and would take unbounded time to draw. */
    std::vector<GridLine> gridLines (double viewStartPpq, double pixelsPerBeat, int width,
                                     int numerator, int denominator);
}
