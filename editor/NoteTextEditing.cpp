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
    editingHadKeyboard = false;
    editingLostKeyboard = false;
    editingTookKeyboardBack = false;
    keyboardAwaySince.reset();
    editingStartMilliseconds = juce::Time::getMillisecondCounter();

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
        if (wasNew || ! known)
            processor.removeNote (index, editingGeneration);
        else
            processor.history.remove (index, editingGeneration);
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

void QuillaneEditor::focusGained (FocusChangeType)
{
    keepKeyboardOnTextEditor();
}

void QuillaneEditor::keepKeyboardOnTextEditor()
{
    if (editingIndex < 0 || noteTextEditor == nullptr || isClosing || ! noteTextEditor->isShowing())
        return;

    auto& textEditor = *noteTextEditor;

    if (textEditor.hasKeyboardFocus (true))
    {
        // The framework misses a window focus loss that comes right after the gain,
        // so the keyboard may be in another window while the text editor seems to
        // have it: that is a loss like any other.
        if (! windowHasKeyboard())
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (! keyboardAwaySince.has_value())
                keyboardAwaySince = now;
            else if (now - *keyboardAwaySince >= (juce::uint32) windowFocusReturnMilliseconds)
                textEditorLossLasted (*keyboardAwaySince);

            return;
        }

        keyboardAwaySince.reset();
        editingHadKeyboard = true;
        editingLostKeyboard = false;
        keepCaretWhenFocusReturns();
        return;
    }

    if (hasKeyboardFocus (true))
    {
        giveKeyboardToTextEditor();
    }
    else if (editingHadKeyboard && ! editingLostKeyboard && juce::Component::getCurrentlyFocusedComponent() != nullptr)
    {
        // The keyboard went to another window without the text editor being told.
        finishEditing (false);
    }
}

void QuillaneEditor::keepCaretWhenFocusReturns()
{
    // The whole text is selected when the edit first takes the keyboard. A window
    // manager takes the window's focus and gives it back on every click, a click in
    // the text to place the caret included, and a closing popup menu brings the
    // window to the front: selecting all again then would make the next key replace
    // everything typed so far.
    if (noteTextEditor != nullptr && noteTextEditor->hasKeyboardFocus (true))
        noteTextEditor->setSelectAllWhenFocused (false);
}

void QuillaneEditor::giveKeyboardToTextEditor()
{
    auto& textEditor = *noteTextEditor;

    // Taking the focus back must not select what has been typed so far.
    const auto caret = textEditor.getCaretPosition();
    const auto selection = textEditor.getHighlightedRegion();
    textEditor.grabKeyboardFocus();

    if (selection.isEmpty())
        textEditor.setCaretPosition (caret);
    else
        textEditor.setHighlightedRegion (selection);

    if (textEditor.hasKeyboardFocus (true))
    {
        editingHadKeyboard = true;
        editingLostKeyboard = false;
    }
}

void QuillaneEditor::textEditorLostFocus()
{
    if (noteTextEditor == nullptr)
        return;

    // The loss is reported through the message queue: the keyboard may be back by now.
    if (noteTextEditor->hasKeyboardFocus (true))
        return;

    // A window manager's click-to-focus takes the window's focus away and gives it
    // back a moment later, often just after a click has opened a new note, and the
    // window may hold the focus again before the framework has said so. Only a loss
    // that lasts ends the edit, as any loss of the keyboard does.
    if (getPeer() != nullptr && ! isClosing)
    {
        editingLostKeyboard = true;
        juce::Component::SafePointer<QuillaneEditor> safeThis (this);
        juce::Component::SafePointer<juce::TextEditor> lostBy (noteTextEditor.get());
        const auto lostAt = juce::Time::getMillisecondCounter();

        juce::Timer::callAfterDelay (windowFocusReturnMilliseconds, [safeThis, lostBy, lostAt]
        {
            if (safeThis != nullptr && lostBy != nullptr && safeThis->noteTextEditor.get() == lostBy.getComponent()
                && ! lostBy->hasKeyboardFocus (true))
                safeThis->textEditorLossLasted (lostAt);
        });
        return;
    }

    finishEditing (false);
}

void QuillaneEditor::textEditorLossLasted (juce::uint32 lostAtMilliseconds)
{
    if (hostTookKeyboardEarly (lostAtMilliseconds))
    {
        takeKeyboardBackFromHost();

        if (noteTextEditor != nullptr && noteTextEditor->hasKeyboardFocus (true))
            return;
    }

    finishEditing (false);
}

bool QuillaneEditor::windowHasKeyboard() const
{
    auto* peer = getPeer();
    return peer == nullptr || peer->isFocused();
}

bool QuillaneEditor::hostTookKeyboardEarly (juce::uint32 takenAtMilliseconds) const
{
    // Some hosts take the keyboard for their own window, the one that holds this one,
    // just after the click that opened the edit, and never hand it on: the keys typed next are
    // meant for the edit. It is taken back once, so the editor never fights the host;
    // a keyboard that went anywhere else, or later, ends the edit.
    auto* peer = getPeer();

    return peer != nullptr && ! isClosing && ! editingTookKeyboardBack
        && takenAtMilliseconds - editingStartMilliseconds < hostFocusTakeMilliseconds
        && HostWindowFocus::isElsewhereInHostWindow (*peer);
}

void QuillaneEditor::takeKeyboardBackFromHost()
{
    editingTookKeyboardBack = true;
    keyboardAwaySince.reset();

    // The framework may still take the text editor for focused, and would then not
    // ask for the window's keyboard itself.
    if (auto* peer = getPeer())
        peer->grabFocus();

    giveKeyboardToTextEditor();
}
