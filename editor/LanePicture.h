#pragma once

#include "plugin/Note.h"

#include <juce_graphics/juce_graphics.h>
#include <functional>
#include <vector>

/** The lane's background, grid and labels as last drawn, kept for the repaints that
    change none of them. The editor repaints 30 times a second, mostly only to move
    the playhead, and a crowded lane takes far longer to draw than to copy.

    The picture is drawn at one device pixel per unit and copied whole, so it serves
    only a Graphics that maps units one to one onto whole pixels; any other paints
    the lane directly. */
class LanePicture
{
public:
    /** Everything the picture is drawn from. */
    struct Content
    {
        int width = 0, height = 0;
        double viewStartPpq = 0.0, pixelsPerBeat = 0.0;
        int timeSigNumerator = 0, timeSigDenominator = 0;
        bool chordMode = false;
        int editingIndex = -1, dragIndex = -1, activeChordIndex = -1;
        const std::vector<Note>* notes = nullptr;
    };

    /** Draws the lane: into the picture, or into g directly. Returns what paint returns. */
    using DrawLane = std::function<bool (juce::Graphics&)>;

    /** Paints the lane of content into g, from the picture when content is what it was
        drawn from, after drawing it anew when not. Returns what drawLane returned. */
    bool paint (juce::Graphics& g, const Content& content, const DrawLane& drawLane);

    /** Whether g takes the picture pixel for pixel: units are device pixels, edges on whole pixels. */
    static bool fits (juce::Graphics& g);

private:
    bool isOf (const Content&) const;

    juce::Image image;
    Content drawnFrom;
    std::vector<Note> drawnNotes;
    bool drawn = false;
    bool drawResult = false;
};
