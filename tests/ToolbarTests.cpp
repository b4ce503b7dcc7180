/*
 * Clicks the editor's five toolbar buttons with synthetic mouse events and checks the effect on
 * the editor's state and on the processor's notes. A click goes straight to the button's own mouse
 * handlers, and the outcome is read back from the editor's fields or through notesOf. Each test
 * starts with a new fixture, but the steps inside a test build on one another, so their order
 * matters. A test that moves the playhead calls timerCallback before it clicks, so that the editor
 * has taken up the new position.
 */
#include "EditorFixture.h"
#include <limits>

namespace
{
    /** A press and release inside the button, as the mouse makes them. */
    void clickButton (juce::Button& button)
    {
        const auto centre = button.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        // The button is both the event's component and its originator, so the local centre serves
        // as the current and the pressed position. One click without a drag makes the release
        // count as inside the button.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                  juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                  0.0f, 0.0f, 0.0f, 0.0f, &button, &button, now, centre, now, 1, false);
        // Button declares its mouse handlers protected while Component has them public. The
        // virtual call through the base still reaches the button's own.
        auto& component = static_cast<juce::Component&> (button);
        component.mouseDown (e);
        component.mouseUp (e);
    }
}

struct Toolbar : EditorFixture
{
    // The layout test pairs this list with its expected values by index, so a new button has to go
    // into both at the same place.
    std::vector<juce::TextButton*> buttons() const
    {
        return { &editor->modeButton, &editor->followButton, &editor->addButton, &editor->exportButton, &editor->importButton };
    }
};

TEST_F (Toolbar, FiveButtonsLeftToRight)
{
    struct Expected { const char* text; juce::Rectangle<int> bounds; };
    // Neighbours sit 4 pixels apart: the first ends at 2 + 66 = 68 and the second starts at 72.
    const Expected expected[] = { { "Chords", { 2, 116, 66, 22 } }, { "Follow", { 72, 116, 66, 22 } },
                                  { "+ Note @ playhead", { 142, 116, 136, 22 } }, { "Export...", { 282, 116, 76, 22 } },
                                  { "Import...", { 362, 116, 76, 22 } } };

    const auto all = buttons();
    for (size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_EQ (all[i]->getButtonText(), expected[i].text);
        EXPECT_EQ (all[i]->getBounds(), expected[i].bounds) << expected[i].text;
        EXPECT_TRUE (all[i]->isVisible());
        EXPECT_EQ (all[i]->getParentComponent(), editor.get());
    }
    EXPECT_TRUE (editor->followButton.getToggleState());
    EXPECT_TRUE (editor->followButton.getClickingTogglesState());
    EXPECT_FALSE (editor->modeButton.getToggleState());

    editor->setSize (400, 100);
    // The row keeps to the bottom edge, 76 + 22 = 98 of 100. The last button gives up width to
    // leave 2 pixels at the right: 400 - 2 - 362 = 36 instead of 76.
    EXPECT_EQ (editor->importButton.getBounds(), juce::Rectangle<int> (362, 76, 36, 22));
}

TEST_F (Toolbar, TheModeButtonSwitchesKindAndLabels)
{
    // A start other than zero shows that switching the kind does not scroll the view.
    editor->viewStartPpq = 3.0;
    clickButton (editor->modeButton);
    EXPECT_TRUE (editor->chordMode);
    // The label names the kind the next click will switch to, while the add button names the
    // current one.
    EXPECT_EQ (editor->modeButton.getButtonText(), "Notes");
    EXPECT_EQ (editor->addButton.getButtonText(), "+ Chord @ playhead");
    EXPECT_EQ (editor->viewStartPpq, 3.0);

    clickButton (editor->modeButton);
    EXPECT_FALSE (editor->chordMode);
    EXPECT_EQ (editor->modeButton.getButtonText(), "Chords");
    EXPECT_EQ (editor->addButton.getButtonText(), "+ Note @ playhead");
}

TEST_F (Toolbar, AnyButtonCommitsTheOpenEditFirst)
{
    editor->addNoteAt (1.0);
    type (" Verse ");
    clickButton (editor->modeButton);
    // The text is stored trimmed, and the note stays a plain note although the same click turns
    // chord mode on.
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { { 1.0, "Verse", false } }));
    EXPECT_EQ (editor->noteTextEditor, nullptr);
    EXPECT_TRUE (editor->chordMode);

    editor->beginEditingNote (0, false);
    type ("Chorus");
    clickButton (editor->followButton);
    EXPECT_EQ (notesOf (processor)[0].text, "Chorus");
}

TEST_F (Toolbar, FollowMirrorsTheFlag)
{
    // Here the flag changes without a click on the button, whose toggle state must still go off
    // with it.
    wheel (100.0f, 0.0f, 1.0f);
    EXPECT_FALSE (editor->followButton.getToggleState());
    EXPECT_FALSE (editor->followPlayhead);

    clickButton (editor->followButton);
    EXPECT_TRUE (editor->followButton.getToggleState());
    EXPECT_TRUE (editor->followPlayhead);

    clickButton (editor->followButton);
    EXPECT_FALSE (editor->followPlayhead);
}

TEST_F (Toolbar, AddAtThePlayheadUsesTheLastTick)
{
    clickButton (editor->addButton);
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { { 0.0, "", false } }));
    EXPECT_EQ (editor->editingIndex, 0);
    EXPECT_TRUE (editor->editingIsNew);
    // Nothing was typed, so the blank note does not outlive its edit: the list expected below
    // holds just the chord at 7.25.
    editor->finishEditing (true);

    setPlaying (7.25, false);
    editor->timerCallback();
    editor->chordMode = true;
    clickButton (editor->addButton);
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { { 7.25, "", true } }));
}

TEST_F (Toolbar, AddAtANonFinitePlayheadDoesNothing)
{
    editor->viewStartPpq = 12.0;
    // With following off, the timer has no reason to scroll, so a changed view start would come
    // from the add.
    editor->followPlayhead = false;

    for (auto playhead : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity() })
    {
        setPlaying (playhead, false);
        editor->timerCallback();
        clickButton (editor->addButton);
        // Goes past the button as well, so the direct call has to refuse the position too.
        editor->addNoteAt (playhead);

        EXPECT_TRUE (notesOf (processor).empty()) << playhead;
        EXPECT_EQ (editor->editingIndex, -1);
        EXPECT_EQ (editor->viewStartPpq, 12.0) << playhead;
    }
}
