#include "QuillaneEditor.h"

#include "LaneGeometry.h"

#include <cmath>

QuillaneEditor::QuillaneEditor (QuillaneProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (900, 140);
    setResizable (true, true);
    setResizeLimits (400, 100, 4000, 400);
    setWantsKeyboardFocus (true);
    setUpToolbar();
    startTimerHz (30);
}

QuillaneEditor::~QuillaneEditor()
{
    stopTimer();
    isClosing = true;

    // Closing the window must not lose what the user was typing.
    if (editingIndex >= 0)
        finishEditing (false);
}

void QuillaneEditor::refreshNotesView (bool onlyIfChanged)
{
    const auto generationBefore = notesViewGeneration;

    // The timer's copy is skipped while nothing changed; one after the editor's own
    // work is always taken, as the editor may have moved notes in its copy meanwhile.
    if (! onlyIfChanged)
        notesViewRevision = ~juce::uint64();

    processor.copyNotesIfChanged (notesView, notesViewGeneration, notesViewRevision);

    // A restore replaced the notes the selection named.
    if (notesViewGeneration != generationBefore || selectedIndex >= (int) notesView.size())
        selectedIndex = -1;
}

void QuillaneEditor::stopFollowing()
{
    followPlayhead = false;
    followButton.setToggleState (false, juce::dontSendNotification);
}

void QuillaneEditor::timerCallback()
{
    transport = processor.copyTransport();

    if (dragIndex < 0 && editingIndex < 0)
        refreshNotesView (true);

    keepKeyboard();

    if (laneMessage.isNotEmpty() && juce::Time::getMillisecondCounter() >= laneMessageEnd)
        laneMessage.clear();

    if (followPlayhead && transport.isPlaying && editingIndex < 0)
    {
        const auto start = LaneGeometry::followViewStart (transport.ppqPosition, (double) getWidth(),
                                                          pixelsPerBeat, chordMode);
        // A host reporting an infinite position leaves the view where it was.
        // On a whole pixel, so that the lane moves by whole pixels and its tiles are reused.
        if (std::isfinite (start))
            viewStartPpq = LaneTiles::wholePixelStart (start, pixelsPerBeat);
    }

    repaint();
}

double QuillaneEditor::ppqToX (double ppq) const
{
    return LaneGeometry::ppqToX (ppq, viewStartPpq, pixelsPerBeat);
}

double QuillaneEditor::xToPpq (double x) const
{
    return LaneGeometry::xToPpq (x, viewStartPpq, pixelsPerBeat);
}

float QuillaneEditor::chordFontHeight() const
{
    return LaneGeometry::chordFontHeight (getHeight());
}

juce::Rectangle<float> QuillaneEditor::noteLabelBounds (const Note& note) const
{
    return LaneGeometry::noteLabelBounds (shownTextOf (note), (float) ppqToX (note.ppq), chordMode, getHeight());
}

void QuillaneEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        const auto zoom = LaneGeometry::wheelZoom (pixelsPerBeat, viewStartPpq, wheel.deltaY, (double) e.position.x);
        pixelsPerBeat = zoom.pixelsPerBeat;
        viewStartPpq = zoom.viewStartPpq;
    }
    else
    {
        stopFollowing();
        viewStartPpq = LaneGeometry::wheelPan (viewStartPpq, pixelsPerBeat, wheel.deltaX, wheel.deltaY);
    }

    repaint();
}

void QuillaneEditor::resized()
{
    layOutToolbar();
    placeNoteTextEditor();
}
