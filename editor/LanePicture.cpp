/*
 * Keeps one opaque image of the lane and redraws it only when the content differs from what it was
 * last drawn from. When the size is empty, notes is null or the target does not fit, drawLane runs
 * straight on the target and the kept image stays as it was.
 */
#include "LanePicture.h"

#include "OcclusionMap.h"

bool LanePicture::fits (juce::Graphics& g)
{
    auto& context = g.getInternalContext();

    return ! context.isVectorDevice() && juce::exactlyEqual (context.getPhysicalPixelScaleFactor(), 1.0f)
        && OcclusionMap::PixelGrid::of (g).aligned;
}

bool LanePicture::paint (juce::Graphics& g, const Content& content, const DrawLane& drawLane)
{
    if (content.width <= 0 || content.height <= 0 || content.notes == nullptr || ! fits (g))
        return drawLane (g);

    if (! isOf (content))
    {
        if (image.getWidth() != content.width || image.getHeight() != content.height)
            image = juce::Image (juce::Image::RGB, content.width, content.height, false, juce::SoftwareImageType());

        // The lane is opaque, filled with its background first: a picture without an
        // alpha channel holds it whole and is copied rather than blended.
        juce::Graphics pictureGraphics (image);
        drawResult = drawLane (pictureGraphics);
        drawnFrom = content;
        drawnNotes = *content.notes;
        // The copied pointer still names the caller's vector, which may change or go after this
        // call, so it is turned to our own copy.
        drawnFrom.notes = &drawnNotes;
        drawn = true;
    }

    g.drawImageAt (image, 0, 0);
    return drawResult;
}

bool LanePicture::isOf (const Content& c) const
{
    const auto& d = drawnFrom;
    // False until a first drawing. The notes are compared by value, and paint has ruled out a null
    // c.notes.
    return drawn && c.width == d.width && c.height == d.height
        && juce::exactlyEqual (c.viewStartPpq, d.viewStartPpq) && juce::exactlyEqual (c.pixelsPerBeat, d.pixelsPerBeat)
        && c.timeSigNumerator == d.timeSigNumerator && c.timeSigDenominator == d.timeSigDenominator
        && c.chordMode == d.chordMode && c.editingIndex == d.editingIndex && c.dragIndex == d.dragIndex
        && c.activeChordIndex == d.activeChordIndex && *c.notes == drawnNotes;
}
