#include "QuillaneEditor.h"
#include "editor/HostWindowFocus.h"

#include <cmath>

void QuillaneEditor::addNoteAt (double ppq)
{
    // A host reporting a non-finite playhead would put the view where nothing can
    // bring it back, and the note would not survive the next restore.
    if (! std::isfinite (ppq))
        return;

    ppq = juce::jmax (ppq, 0.0);
    bringIntoView (ppq);

    // Committed first, so that only one new note is ever live in the history.
    if (editingIndex >= 0)
        finishEditing (false);

    const auto generation = processor.addNote ({}, chordMode, ppq);
    refreshNotesView();

    // A restore that replaced the list in between took the new note with it.
    if (generation == notesViewGeneration)
        beginEditingNote ((int) notesView.size() - 1, true);
}

void QuillaneEditor::beginEditingNote (int index, bool isNew)
{
    if (index < 0 || index >= (int) notesView.size())
        return;

    // Whatever was typed into an open edit is committed, never dropped. The
    // commit may remove a note before the one asked for, which then moves down.
    if (editingIndex >= 0)
    {
        const auto openIndex = editingIndex;
        const auto sizeBefore = notesView.size();
        const auto generationBefore = notesViewGeneration;
        finishEditing (false);

        // The index was read from a list that a restore has since replaced.
        if (notesViewGeneration != generationBefore)
            return;

        if (notesView.size() < sizeBefore)
        {
            if (openIndex == index)
                return;

            if (openIndex < index)
                --index;
        }

        if (index >= (int) notesView.size())
            return;
    }

    editingIndex = index;
    editingIsNew = isNew;
    editingGeneration = notesViewGeneration;

    // The history leaves a new note out of the steps recorded while it is typed.
    if (isNew)
        processor.history.beginLiveNote (index, editingGeneration);

    editingHadKeyboard = false;
    editingLostKeyboard = false;
    keyboardAwaySince.reset();
    hostKeyboard.userActed();

    noteTextEditor = std::make_unique<juce::TextEditor>();
    auto& textEditor = *noteTextEditor;
    textEditor.setText (notesView[(size_t) index].text, false);
    textEditor.applyFontToAllText (juce::Font (juce::FontOptions (chordMode ? 28.0f : 12.5f)));
    textEditor.setSelectAllWhenFocused (true);

    juce::Component::SafePointer<QuillaneEditor> safeThis (this);
    textEditor.onReturnKey = [safeThis] { if (safeThis != nullptr) safeThis->finishEditing (false); };
    textEditor.onEscapeKey = [safeThis] { if (safeThis != nullptr) safeThis->finishEditing (true); };
    textEditor.onFocusLost = [safeThis] { if (safeThis != nullptr) safeThis->textEditorLostFocus(); };

    addAndMakeVisible (textEditor);
    placeNoteTextEditor();
    HostWindowFocus::dropHostsUserTime (getPeer());
    textEditor.grabKeyboardFocus();
    keepCaretWhenFocusReturns();
    repaint();
}

void QuillaneEditor::finishEditing (bool discard)
{
    if (editingIndex < 0 || noteTextEditor == nullptr)
    {
        noteTextEditor.reset();
        editingIndex = -1;
        return;
    }

    const auto index = editingIndex;
    const auto wasNew = editingIsNew;
    const auto text = noteTextEditor->getText().trim();
    const auto hadKeyboard = noteTextEditor->hasKeyboardFocus (true) && windowHasKeyboard();

    // A keyboard that has gone to another window stays there: the framework would
    // hand it to the editor as the text editor goes.
    if (! hadKeyboard && noteTextEditor->hasKeyboardFocus (true))
    {
        noteTextEditor->onFocusLost = nullptr;
        noteTextEditor->giveAwayKeyboardFocus();
    }

    noteTextEditor.reset();
    editingIndex = -1;
    editingIsNew = false;

    // Back to the lane, never to a toolbar button, so the next key is the lane's.
    if (hadKeyboard && ! isClosing && isShowing())
        grabKeyboardFocus();

    // Passing the edit's generation makes these do nothing when the host has
    // restored a state since the edit began: the restored notes win. A new note
    // becomes one undo step together with its text; a discarded one leaves none.
    const auto known = index < (int) notesView.size();
    const auto before = known ? notesView[(size_t) index] : Note {};

    if (! discard && text.isNotEmpty())
    {
        if (wasNew || ! known || before.text == text)
            processor.setNoteText (index, text, editingGeneration);
        else
            processor.history.setText (index, text, editingGeneration);

        if (wasNew && known)
            processor.history.recordAddedNote (index, { before.ppq, text, before.chord }, editingGeneration);
    }
    else if (wasNew || text.isEmpty())
    {
        const auto removed = wasNew ? processor.history.dropLiveNote()
                                    : known && processor.history.remove (index, editingGeneration);

        if (removed)
            noteRemovedAt (index);
    }

    refreshNotesView();
    repaint();
}

void QuillaneEditor::placeNoteTextEditor()
{
    if (noteTextEditor == nullptr || editingIndex < 0 || editingIndex >= (int) notesView.size())
        return;

    const auto label = noteLabelBounds (notesView[(size_t) editingIndex]);
    noteTextEditor->setBounds (label.withWidth (juce::jmax (160.0f, label.getWidth())).getSmallestIntegerContainer());
}
