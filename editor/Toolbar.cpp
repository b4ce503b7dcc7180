#include "QuillaneEditor.h"

#include "LaneGeometry.h"

void QuillaneEditor::setUpToolbar()
{
    juce::Component::SafePointer<QuillaneEditor> safeThis (this);

    // Each button first commits an open text edit, so that nothing typed is lost
    // and an export sees the text.
    auto action = [safeThis] (void (QuillaneEditor::*operation)())
    {
        return [safeThis, operation]
        {
            if (safeThis == nullptr)
                return;

            if (safeThis->editingIndex >= 0)
                safeThis->finishEditing (false);

            (safeThis.getComponent()->*operation)();
        };
    };

    // The keyboard belongs to the lane and its text editor: a focused button would
    // take a second Return, and hosts restore the focus to whatever last held it.
    for (auto* button : { &modeButton, &followButton, &addButton, &exportButton, &importButton, &moreButton })
    {
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
    }

    addAndMakeVisible (modeButton);
    modeButton.onClick = action (&QuillaneEditor::toggleMode);

    addAndMakeVisible (followButton);
    followButton.setClickingTogglesState (true);
    followButton.setToggleState (true, juce::dontSendNotification);
    followButton.onClick = action (&QuillaneEditor::followToggled);

    addAndMakeVisible (addButton);
    addButton.onClick = action (&QuillaneEditor::addNoteAtPlayhead);

    addAndMakeVisible (exportButton);
    exportButton.onClick = action (&QuillaneEditor::exportNotesToFile);

    addAndMakeVisible (importButton);
    importButton.onClick = action (&QuillaneEditor::importNotesFromFile);

    addAndMakeVisible (moreButton);
    moreButton.onClick = action (&QuillaneEditor::showMoreMenu);
}

void QuillaneEditor::toggleMode()
{
    clearSelection();
    chordMode = ! chordMode;
    modeButton.setButtonText (chordMode ? "Notes" : "Chords");
    addButton.setButtonText (chordMode ? "+ Chord @ playhead" : "+ Note @ playhead");
    repaint();
}

void QuillaneEditor::followToggled()
{
    followPlayhead = followButton.getToggleState();
}

void QuillaneEditor::addNoteAtPlayhead()
{
    addNoteAt (transport.ppqPosition);
}

void QuillaneEditor::layOutToolbar()
{
    auto strip = getLocalBounds().removeFromBottom (LaneGeometry::toolbarHeight);

    for (auto [button, width] : { std::pair { &modeButton, 70 }, { &followButton, 70 }, { &addButton, 140 },
                                  { &exportButton, 80 }, { &importButton, 80 }, { &moreButton, 80 } })
        button->setBounds (strip.removeFromLeft (width).reduced (2));
}
