#include "QuillaneEditor.h"
#include "editor/HostWindowFocus.h"
#include "editor/X11ErrorTrap.h"

// Keeping the keyboard where the user's typing is meant to go: on the open text
// editor while a note is edited, and on the lane otherwise. Hosts and window
// managers move the native focus around a click, and the framework does not
// always notice.

namespace
{
    // Keys typed in another application are meant for it, whatever the framework
    // believes about the editor's focus.
    bool anotherApplicationHasKeyboard (const juce::Component& editor)
    {
        auto* peer = editor.getPeer();
        return peer != nullptr && HostWindowFocus::isInAnotherApplication (*peer);
    }
}

void QuillaneEditor::focusGained (FocusChangeType)
{
    keepKeyboard();
}

void QuillaneEditor::keepKeyboard()
{
    if (isClosing)
        return;

    // Each tick asks about the editor's window, which the host may have destroyed
    // by now, together with the window that held it.
    const X11ErrorTrap trap;

    // A host may stamp the window each time it shows it: gone before the first click.
    HostWindowFocus::dropHostsUserTime (getPeer());

    if (editingIndex < 0 || noteTextEditor == nullptr)
    {
        keepKeyboardOnLane();
        return;
    }

    if (! noteTextEditor->isShowing())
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

void QuillaneEditor::keepKeyboardOnLane()
{
    // The lane's keys (Delete, the arrows, undo) after a click on the editor that the
    // host answered by taking the keyboard for its own window.
    const auto now = juce::Time::getMillisecondCounter();
    const auto takenAt = keyboardAwaySince.value_or (now);

    if (! hostTookKeyboardEarly (takenAt))
    {
        keyboardAwaySince.reset();
        return;
    }

    if (! keyboardAwaySince.has_value())
    {
        keyboardAwaySince = now;
        return;
    }

    if (now - takenAt >= (juce::uint32) windowFocusReturnMilliseconds)
        takeKeyboardBackFromHost();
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
    if (anotherApplicationHasKeyboard (*this))
        return;

    auto& textEditor = *noteTextEditor;

    // Taking the focus back must not select what has been typed so far.
    const auto caret = textEditor.getCaretPosition();
    const auto selection = textEditor.getHighlightedRegion();

    {
        const X11ErrorTrap trap;
        HostWindowFocus::dropHostsUserTime (getPeer());
        textEditor.grabKeyboardFocus();
    }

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

        // Where the pointer is as the keyboard goes tells whether the user clicked
        // elsewhere; whether to take it back waits until the loss has lasted.
        hostTookKeyboardEarly (lostAt);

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

bool QuillaneEditor::hostTookKeyboardEarly (juce::uint32 takenAtMilliseconds)
{
    // A keyboard that went anywhere but the host's window that holds this one, or
    // long after the user's last action here, or a second time, stays where it went.
    auto* peer = getPeer();

    if (peer == nullptr || isClosing || ! hostKeyboard.mayTakeBack (takenAtMilliseconds)
        || ! HostWindowFocus::isElsewhereInHostWindow (*peer))
        return false;

    // A host takes the keyboard with the pointer still on the editor it clicked; a
    // click on a field of the host's window leaves the pointer there, and that
    // field keeps the keyboard until the user acts here again.
    if (! HostWindowFocus::isPointerOver (*peer))
    {
        hostKeyboard.userWentElsewhere();
        return false;
    }

    return true;
}

void QuillaneEditor::takeKeyboardBackFromHost()
{
    hostKeyboard.tookBack();
    keyboardAwaySince.reset();

    if (anotherApplicationHasKeyboard (*this))
        return;

    // The host may have destroyed its window, and this one with it, by now.
    const X11ErrorTrap trap;

    HostWindowFocus::dropHostsUserTime (getPeer());

    // The framework may still take the text editor for focused, and would then not
    // ask for the window's keyboard itself.
    if (auto* peer = getPeer())
        peer->grabFocus();

    if (editingIndex >= 0 && noteTextEditor != nullptr)
        giveKeyboardToTextEditor();
    else
        grabKeyboardFocus();
}
