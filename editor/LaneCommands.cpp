/*
 * Turns key presses and menu choices into edits of the notes, steps of the selection and changes
 * to how the lane is shown. Both routes end in the same small methods, so undo or transpose acts
 * alike from either. Edits of notes go to processor.history, after which refreshNotesView must run
 * before notesView is read or drawn again. The selection is a plain index into notesView, -1 for
 * none, so whatever changes that list has to clear or shift it.
 */
#include "QuillaneEditor.h"

#include "LaneGeometry.h"
#include "LaneKeys.h"
#include "MoreMenu.h"
#include "music/ChordTransposition.h"
#include "music/KeyFinder.h"

#include <algorithm>
#include <numeric>

namespace
{
    const juce::Colour selectionOutline = juce::Colours::white.withAlpha (0.9f);
}

// Returning true marks the key as used; false lets the framework offer it elsewhere. During a text
// edit or a drag every key is passed on, so no command can change the list while editingIndex or
// dragIndex refers to it.
bool QuillaneEditor::keyPressed (const juce::KeyPress& key)
{
    using Command = LaneKeys::Command;

    if (editingIndex >= 0 || dragIndex >= 0)
        return false;

    // A selection hidden by the play-along view counts as none here.
    const auto command = LaneKeys::commandFor (key, selectedIndex >= 0 && ! playAlongView);

    // The play-along view hides the labels, so the keys that pick or edit one do nothing.
    if (playAlongView && LaneKeys::actsOnANote (command))
        return true;

    switch (command)
    {
        case Command::undo:            undo(); return true;
        case Command::redo:            redo(); return true;
        case Command::transposeUp:     transposeChords (1); return true;
        case Command::transposeDown:   transposeChords (-1); return true;
        case Command::deleteSelected:  deleteSelectedNote(); return true;
        case Command::moveBeatLeft:    moveSelectedNote (-1); return true;
        case Command::moveBeatRight:   moveSelectedNote (1); return true;
        // A bar is as many beat steps as the time signature's numerator: in 6/8 that is six steps
        // of half a quarter note, three quarter notes in all. The lower limit of 1 keeps the key
        // moving the note, and in the right direction, if the numerator is zero or negative.
        case Command::moveBarLeft:     moveSelectedNote (-juce::jmax (1, transport.timeSigNumerator)); return true;
        case Command::moveBarRight:    moveSelectedNote (juce::jmax (1, transport.timeSigNumerator)); return true;
        case Command::editSelected:    beginEditingNote (selectedIndex, false); return true;
        case Command::selectNext:      stepSelection (1); return true;
        case Command::selectPrevious:  stepSelection (-1); return true;
        case Command::clearSelection:  clearSelection(); return true;
        case Command::none:            break;
    }

    return false;
}

//==============================================================================
void QuillaneEditor::showMoreMenu()
{
    MoreMenu::State state;
    state.canUndo = processor.history.canUndo();
    state.canRedo = processor.history.canRedo();
    state.snapToBeats = snapToBeats;
    state.playAlongView = playAlongView;
    state.canListen = true;
    state.listening = processor.isListening();
    state.chordsAsNumbers = chordView.numbers;
    state.capo = chordView.capo;

    if (const auto found = KeyFinder (notesView).songKey())
        state.foundKey = found->name();

    if (const auto set = processor.getSongKey())
        state.setKey = set->index();

    // The result may come after the window has closed: it then does nothing.
    juce::Component::SafePointer<QuillaneEditor> safeThis (this);
    MoreMenu::build (state).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&moreButton),
                                           [safeThis] (int result)
                                           {
                                               if (safeThis != nullptr)
                                                   safeThis->handleMoreMenuResult (result);
                                           });
}

void QuillaneEditor::handleMoreMenuResult (int result)
{
    switch (result)
    {
        case MoreMenu::undo:                 undo(); break;
        case MoreMenu::redo:                 redo(); break;
        case MoreMenu::snapToBeats:          snapToBeats = ! snapToBeats; break;
        case MoreMenu::playAlongView:        setPlayAlongView (! playAlongView); break;
        case MoreMenu::listenForChords:      processor.setListening (! processor.isListening()); break;
        case MoreMenu::transposeUp:          transposeChords (1); break;
        case MoreMenu::transposeDown:        transposeChords (-1); break;
        case MoreMenu::importMusicXmlOrMidi: importInterchangeFromFile(); break;
        case MoreMenu::exportMidiFile:       exportMidiToFile(); break;
        case MoreMenu::exportMusicXml:       exportMusicXmlToFile(); break;
        case MoreMenu::exportChartPdf:       exportChartPdfToFile(); break;
        case MoreMenu::exportChordPro:       exportChordProToFile(); break;
        // The view is replaced whole, so the half that isn't being changed has to be copied from
        // the current one.
        case MoreMenu::chordsAsNumbers:      setChordView ({ ! chordView.numbers, chordView.capo }); break;
        case MoreMenu::keyAuto:              setSongKey (std::nullopt); break;
        default:
            // The key range excludes its upper end, as keys count from 0 to numKeys - 1; the capo
            // range includes it, as 0 (no capo) and maxCapo are both choices. A result of
            // firstCapo + 3 sets capo 3. A result in neither range changes nothing.
            if (result >= MoreMenu::firstKey && result < MoreMenu::firstKey + MusicalKey::numKeys)
                setSongKey (MusicalKey::fromIndex (result - MoreMenu::firstKey));
            else if (result >= MoreMenu::firstCapo && result <= MoreMenu::firstCapo + ChordDisplay::maxCapo)
                setChordView ({ chordView.numbers, result - MoreMenu::firstCapo });
            break;
    }

    repaint();
}

//==============================================================================
void QuillaneEditor::undo() { stepThroughHistory (false); }
void QuillaneEditor::redo() { stepThroughHistory (true); }

void QuillaneEditor::stepThroughHistory (bool forward)
{
    if (editingIndex >= 0)
        finishEditing (false);

    if (forward)
        processor.history.redo();
    else
        processor.history.undo();

    // A step may add or remove notes, so the old index could then name a different note.
    clearSelection();
    refreshNotesView();
    repaint();
}

void QuillaneEditor::transposeChords (int semitones)
{
    if (editingIndex >= 0)
        finishEditing (false);

    // The new texts are worked out from notesView, so it is brought up to date first; the second
    // refresh fetches the result.
    refreshNotesView();
    processor.history.setTexts (ChordTransposition::changedTexts (notesView, semitones),
                                semitones > 0 ? "Transpose chords up" : "Transpose chords down", notesViewGeneration);
    refreshNotesView();
    repaint();
}

//==============================================================================
void QuillaneEditor::selectNote (int index)
{
    // An index out of range, or a note of the mode not being shown, deselects instead.
    selectedIndex = index >= 0 && index < (int) notesView.size() && notesView[(size_t) index].chord == chordMode
                        ? index : -1;
    repaint();
}

void QuillaneEditor::clearSelection()
{
    if (selectedIndex >= 0)
        repaint();

    selectedIndex = -1;
}

// Keeps the selection on the same note as the list closes up: with 5 selected, removing 2 makes it
// 4, removing 5 clears it and removing 7 leaves it alone.
void QuillaneEditor::noteRemovedAt (int index)
{
    if (selectedIndex == index)
        clearSelection();
    else if (selectedIndex > index)
        --selectedIndex;
}

void QuillaneEditor::setPlayAlongView (bool shouldShow)
{
    if (shouldShow)
    {
        if (editingIndex >= 0)
            finishEditing (false);

        clearSelection();
    }

    playAlongView = shouldShow;
    repaint();
}

void QuillaneEditor::setSongKey (std::optional<MusicalKey> key)
{
    processor.history.setKey (key);
    repaint();
}

void QuillaneEditor::setChordView (ChordDisplay::View view)
{
    view.capo = juce::jlimit (0, ChordDisplay::maxCapo, view.capo);
    chordView = view;
    repaint();
}

ChordDisplay QuillaneEditor::chordDisplay() const
{
    return ChordDisplay (notesView, processor.getSongKey(), chordView);
}

juce::String QuillaneEditor::shownTextOf (const Note& note) const
{
    if (chordView.showsStoredText())
        return note.text;

    // Called for its effect: it brings shownChords up to date with the notes, key and view before
    // the text is looked up there.
    shownNotes();
    return shownChords.textOf (note);
}

const std::vector<Note>& QuillaneEditor::shownNotes() const
{
    return shownChords.update (notesView, processor.getSongKey(), chordView);
}

void QuillaneEditor::moveSelectedNote (int beats)
{
    if (selectedIndex < 0 || selectedIndex >= (int) notesView.size())
        return;

    // Positions count quarter notes, so a beat is 1.0 in 4/4 and 0.5 in 6/8. A zero denominator
    // gives infinity and a negative one a negative length; the check below turns both away.
    const auto beatLength = 4.0 / (double) transport.timeSigDenominator;

    if (! (beatLength > 0.0 && std::isfinite (beatLength)))
        return;

    // A move past the start stops at 0: a note at 1.0 moved left by four quarter notes lands on
    // 0.0.
    const auto ppq = juce::jmax (0.0, notesView[(size_t) selectedIndex].ppq + beats * beatLength);
    processor.history.move (selectedIndex, ppq, notesViewGeneration);
    refreshNotesView();
    bringIntoView (ppq);
    repaint();
}

void QuillaneEditor::deleteSelectedNote()
{
    if (selectedIndex < 0)
        return;

    // The selection is emptied as the index is handed over, so it can't pass to the note that
    // slides into the freed place.
    processor.history.remove (std::exchange (selectedIndex, -1), notesViewGeneration);
    refreshNotesView();
    repaint();
}

void QuillaneEditor::stepSelection (int direction)
{
    std::vector<int> order;

    for (int i = 0; i < (int) notesView.size(); ++i)
        if (notesView[(size_t) i].chord == chordMode)
            order.push_back (i);

    if (order.empty())
        return;

    // By position; notes at the same position in list order, the order they are drawn in.
    std::stable_sort (order.begin(), order.end(),
                      [this] (int a, int b) { return notesView[(size_t) a].ppq < notesView[(size_t) b].ppq; });

    const auto current = std::find (order.begin(), order.end(), selectedIndex);
    int next;

    // With nothing selected, stepping forward starts at the first note and backward at the last.
    // Otherwise the step wraps round; adding the size keeps the remainder from going negative.
    // With three notes, back from place 0 gives (0 - 1 + 3) % 3 = 2.
    if (current == order.end())
        next = direction > 0 ? order.front() : order.back();
    else
        next = order[(size_t) (((current - order.begin()) + direction + (int) order.size()) % (int) order.size())];

    selectNote (next);
    bringIntoView (notesView[(size_t) next].ppq);
}

void QuillaneEditor::bringIntoView (double ppq)
{
    const auto visibleBeats = (double) getWidth() / pixelsPerBeat;

    // Only the position is tested, not the label's width, and a position on either edge counts as
    // visible. Otherwise the view is centred on it: with 16 beats visible, 40 puts the start at
    // 32, while 4 would give -4 and is held at 0.
    if (ppq < viewStartPpq || ppq > viewStartPpq + visibleBeats)
    {
        stopFollowing();
        viewStartPpq = juce::jmax (0.0, ppq - visibleBeats * 0.5);
    }
}

void QuillaneEditor::paintSelection (juce::Graphics& g)
{
    if (selectedIndex < 0 || selectedIndex >= (int) notesView.size() || playAlongView)
        return;

    const auto& note = notesView[(size_t) selectedIndex];

    // The mode may have changed since the note was selected, so it is checked again here.
    if (note.chord != chordMode)
        return;

    g.setColour (selectionOutline);
    g.drawRoundedRectangle (noteLabelBounds (note).expanded (1.5f), 4.0f, 1.0f);
}
