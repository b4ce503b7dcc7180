/*
 * Turns mouse input on the lane into selecting, dragging, adding, editing and deleting notes, and
 * into panning the view. A press hit-tests the labels and leaves either dragIndex or panPressed
 * set, and the later drag and release act on whichever it finds. An index into notesView travels
 * with the generation it was taken under, so that a list replaced in between can be told apart.
 */
#include "QuillaneEditor.h"

#include "LaneGeometry.h"

namespace
{
    enum NoteMenuItem
    {
        // Starts at 1 because the menu reports 0 when it is dismissed without a choice.
        editTextItem = 1,
        deleteItem = 2
    };

    constexpr float clickTolerance = 4.0f;
}

int QuillaneEditor::hitTestNote (juce::Point<float> p) const
{
    const auto font = LaneGeometry::labelFont (chordMode, getHeight());
    // Called for its effect: it brings shownChords up to date, which textAt below reads.
    shownNotes();

    // From the end: the label drawn last lies on top. Labels surely away from
    // the point are passed over before their text is measured.
    for (int i = (int) notesView.size() - 1; i >= 0; --i)
    {
        const auto& note = notesView[(size_t) i];

        if (note.chord != chordMode)
            continue;

        const auto left = (float) ppqToX (note.ppq);

        const auto text = shownChords.textAt ((size_t) i, note);

        // The 2 pixel margins and the open right edge agree with the exact test below, so no label
        // that would be hit is passed over.
        if (left - 2.0f > p.x || left + LaneGeometry::maxLabelWidth (text, chordMode, getHeight()) + 2.0f <= p.x)
            continue;

        const auto textWidth = labelCache.textWidth (font, LaneGeometry::labelText (text));
        const auto bounds = LaneGeometry::labelBoundsForWidth (textWidth, left, chordMode, getHeight());

        if (bounds.expanded (2.0f).contains (p))
            return i;
    }

    return -1;
}

static bool isOnLane (const juce::MouseEvent& e, int editorHeight)
{
    return e.position.y >= (float) LaneGeometry::rulerHeight
        && e.position.y <= (float) (editorHeight - LaneGeometry::toolbarHeight);
}

void QuillaneEditor::mouseDown (const juce::MouseEvent& e)
{
    // Must come before the hit test: committing can remove the edited note, which would shift the
    // indexes.
    if (editingIndex >= 0)
        finishEditing (false);

    // The play-along view hides the labels: nothing on the lane is picked or added.
    if (playAlongView || ! isOnLane (e, getHeight()))
        return;

    const auto index = hitTestNote (e.position);

    if (e.mods.isRightButtonDown())
    {
        if (index < 0)
            return;

        juce::PopupMenu menu;
        menu.addItem (editTextItem, "Edit text");
        menu.addItem (deleteItem, "Delete");

        // The result may come after the window has closed, or after the host has
        // restored a state that replaced the note: both then do nothing.
        const auto generation = notesViewGeneration;
        juce::Component::SafePointer<QuillaneEditor> safeThis (this);

        menu.showMenuAsync (juce::PopupMenu::Options(), [safeThis, index, generation] (int result)
        {
            if (safeThis != nullptr)
                safeThis->handleNoteMenuResult (result, index, generation);
        });
        return;
    }

    if (index >= 0)
    {
        dragIndex = index;
        dragStartX = e.position.x;
        // A copy, since the drag overwrites the position in notesView and the undo step needs the
        // old note.
        dragStartNote = notesView[(size_t) index];
        dragStartPpq = dragStartNote.ppq;
        dragGeneration = notesViewGeneration;
        dragMoved = false;
    }
    else
    {
        // Whether this press pans or adds a note is settled only on release.
        clearSelection();
        panPressed = true;
        pressX = e.position.x;
        pressViewStartPpq = viewStartPpq;
    }
}

void QuillaneEditor::handleNoteMenuResult (int result, int index, int generation)
{
    if (playAlongView)
        return;

    if (result == editTextItem)
    {
        if (notesViewGeneration == generation)
            beginEditingNote (index, false);
    }
    else if (result == deleteItem)
    {
        // The selection is an index too, so it is adjusted only while the view still holds the
        // list the index came from.
        if (processor.history.remove (index, generation) && notesViewGeneration == generation)
            noteRemovedAt (index);

        refreshNotesView();
        repaint();
    }
}

void QuillaneEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (dragIndex >= 0)
    {
        // Measured from the press, not from the last event, so snapping never accumulates: at 40
        // pixels per beat, 60 pixels right of a start at 2.0 gives 3.5.
        const auto distance = (double) (e.position.x - dragStartX);
        auto ppq = juce::jmax (0.0, dragStartPpq + distance / pixelsPerBeat);

        // Shift moves freely while snapping is on.
        if (snapToBeats && ! e.mods.isShiftDown())
            ppq = LaneGeometry::snapToBeat (ppq, transport.timeSigDenominator);

        // Stays set even if the note returns to its start. The position is compared as well
        // because snapping can move an off-beat note at distance 0.
        dragMoved = dragMoved || ! juce::exactlyEqual (distance, 0.0) || ! juce::exactlyEqual (ppq, dragStartPpq);
        dragLastPpq = ppq;

        // Lets the repaint show the new position without waiting for the next refresh.
        if (dragIndex < (int) notesView.size())
            notesView[(size_t) dragIndex].ppq = ppq;

        processor.setNotePosition (dragIndex, ppq, dragGeneration);
        repaint();
    }
    else if (panPressed)
    {
        stopFollowing();
        // Dragging right shows earlier music: from 10.0, 80 pixels at 40 per beat gives 8.0.
        viewStartPpq = juce::jmax (0.0, pressViewStartPpq - (double) (e.position.x - pressX) / pixelsPerBeat);
        repaint();
    }
}

void QuillaneEditor::mouseUp (const juce::MouseEvent& e)
{
    if (dragIndex >= 0)
    {
        // Cleared before anything else runs, so the drag is over whichever branch follows.
        const auto index = std::exchange (dragIndex, -1);
        panPressed = false;

        // The whole drag is one undo step; a press and release that did not drag selects.
        if (dragMoved)
            processor.history.recordMove (index, dragStartNote, dragLastPpq, dragGeneration);
        else if (! e.mouseWasDraggedSinceMouseDown() && dragGeneration == notesViewGeneration)
            selectNote (index);

        return;
    }

    // Only the net horizontal travel counts: under 4 pixels the press adds a note, otherwise it
    // was a pan.
    if (panPressed && std::abs (e.position.x - pressX) < clickTolerance && ! e.mods.isRightButtonDown())
    {
        const auto ppq = xToPpq ((double) pressX);
        addNoteAt (snapToBeats ? LaneGeometry::snapToBeat (ppq, transport.timeSigDenominator) : ppq);
    }

    panPressed = false;
}

void QuillaneEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (playAlongView || ! isOnLane (e, getHeight()))
        return;

    const auto index = hitTestNote (e.position);

    if (index >= 0)
        beginEditingNote (index, false);
}
