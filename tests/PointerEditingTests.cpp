/*
 * Drives the editor with mouse events and compares the notes in the processor, which is the store,
 * with the editor's own list in notesView. With the view starting at 0, 40 pixels make one beat,
 * so a note at 4 has its label at x = 160. Notes put straight into the processor need a
 * timerCallback before the pointer can hit them. A press may begin a label drag, a pan or a click,
 * and the drag and release that follow decide what is written. Menu results carry the generation
 * of the list they were opened on.
 */
#include "EditorFixture.h"

using PointerEditing = EditorFixture;

namespace
{
    const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
}

TEST_F (PointerEditing, HitTestingFollowsTheLabels)
{
    processor.addNote ("under", false, 2.0); // x = 80
    processor.addNote ("over", false, 2.5);  // x = 100, overlapping
    processor.addNote ("Dm", true, 10.0);    // x = 400
    editor->timerCallback();
    const auto over = editor->noteLabelBounds (editor->notesView[1]);

    struct Case { float x, y; bool chordMode; int expected; };
    // A label reaches 2 pixels past its sides, with the far edge left out: 78.0 hits the note at
    // 80 and 77.9 misses, and right + 1.9 hits where right + 2.0 misses. Where the two text labels
    // overlap, at 105, the later one wins. The chord answers only in chord mode and the texts only
    // outside it.
    const Case cases[] = {
        { 90.0f, 46.0f, false, 0 }, { 105.0f, 46.0f, false, 1 },
        { 78.0f, 46.0f, false, 0 }, { 77.9f, 46.0f, false, -1 },
        { over.getRight() + 1.9f, 46.0f, false, 1 }, { over.getRight() + 2.0f, 46.0f, false, -1 },
        { 90.0f, 34.0f, false, 0 }, { 90.0f, 33.9f, false, -1 }, { 90.0f, 57.9f, false, 0 }, { 90.0f, 58.0f, false, -1 },
        { 405.0f, 70.0f, false, -1 }, { 405.0f, 70.0f, true, 2 }, { 90.0f, 46.0f, true, -1 },
    };

    for (const auto& c : cases)
    {
        editor->chordMode = c.chordMode;
        EXPECT_EQ (editor->hitTestNote ({ c.x, c.y }), c.expected) << c.x << "," << c.y << " chords " << c.chordMode;
    }
}

TEST_F (PointerEditing, AClickOnTheEmptyLaneAddsANoteWhereItWasPressed)
{
    struct Case { float pressY, releaseX, releaseY; bool adds; bool drags; };
    // Presses at 26 and 114 still add a note, and half a pixel beyond either does not. Moving 3.9
    // pixels sideways is still a click and 4.0 is a pan, while moving 30 pixels down does not
    // count.
    const Case cases[] = { { 26.0f, 200.0f, 26.0f, true, false }, { 114.0f, 200.0f, 114.0f, true, false },
                           { 25.5f, 200.0f, 25.5f, false, false }, { 114.5f, 200.0f, 114.5f, false, false },
                           { 70.0f, 203.9f, 70.0f, true, true }, { 70.0f, 204.0f, 70.0f, false, true },
                           { 70.0f, 196.1f, 70.0f, true, true }, { 70.0f, 200.0f, 100.0f, true, true } };

    for (const auto& c : cases)
    {
        // An empty state and a view back at 0 undo what the case before left behind.
        restore (processor, wrapXml ("<QuillaneState/>"));
        editor->timerCallback();
        editor->viewStartPpq = 0.0;

        press (200.0f, c.pressY);
        if (c.drags)
            drag (c.releaseX, c.releaseY);
        release (c.releaseX, c.releaseY);

        const auto notes = notesOf (processor);
        ASSERT_EQ (notes.size(), c.adds ? 1u : 0u) << c.pressY << " -> " << c.releaseX << "," << c.releaseY;
        if (c.adds)
        {
            // Converted with the view as panned at the release.
            EXPECT_DOUBLE_EQ (notes[0].ppq, 200.0 / 40.0 + editor->viewStartPpq);
            EXPECT_NE (editor->noteTextEditor, nullptr);
            editor->finishEditing (true);
        }
    }
}

TEST_F (PointerEditing, DraggingTheLanePansAndStopsFollowing)
{
    editor->viewStartPpq = 10.0;
    press (300.0f, 70.0f);
    EXPECT_TRUE (editor->followPlayhead);
    drag (340.0f, 70.0f);
    // Forty pixels to the right is one beat, 10 to 9. The drag to 900 would give 10 - 15 = -5 and
    // stops at 0.
    EXPECT_DOUBLE_EQ (editor->viewStartPpq, 9.0);
    EXPECT_FALSE (editor->followPlayhead);
    EXPECT_FALSE (editor->followButton.getToggleState());
    drag (900.0f, 70.0f);
    EXPECT_EQ (editor->viewStartPpq, 0.0);
    release (900.0f, 70.0f);
    EXPECT_TRUE (notesOf (processor).empty());

    // A click without drag events leaves Follow as it was.
    editor->followPlayhead = true;
    click (300.0f, 70.0f);
    EXPECT_TRUE (editor->followPlayhead);
}

TEST_F (PointerEditing, DraggingALabelMovesOnlyItsNote)
{
    processor.addNote ("a", false, 4.0);
    processor.addNote ("b", false, 8.0);
    editor->timerCallback();

    press (165.0f, 46.0f);
    EXPECT_EQ (editor->dragIndex, 0);
    drag (125.0f, 50.0f);
    // The label was caught 5 pixels in and moves by the pointer's 40 pixels: 4 - 1 = 3, not the
    // 3.125 under the pointer.
    EXPECT_EQ (notesOf (processor)[0].ppq, 3.0);

    // The tick leaves the dragged positions alone, and follow goes on.
    setPlaying (100.0);
    editor->timerCallback();
    EXPECT_EQ (editor->notesView[0].ppq, 3.0);
    EXPECT_DOUBLE_EQ (editor->viewStartPpq, 93.25);
    // Follow has moved the view; putting it back gives the pixel positions below the same meaning
    // as at the press.
    editor->viewStartPpq = 0.0;

    drag (-500.0f, 46.0f);
    release (-500.0f, 46.0f);
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { { 0.0, "a", false }, { 8.0, "b", false } }));
    EXPECT_EQ (editor->dragIndex, -1);
}

TEST_F (PointerEditing, ThePressCommitsAnOpenEditAnywhere)
{
    editor->addNoteAt (1.0);
    type ("Verse");
    press (300.0f, 10.0f); // on the ruler
    release (300.0f, 10.0f);
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { { 1.0, "Verse", false } }));
    EXPECT_EQ (editor->noteTextEditor, nullptr);
}

TEST_F (PointerEditing, RightButtonAndDoubleClick)
{
    processor.addNote ("a", false, 4.0);
    processor.addNote ("b", false, 8.0);
    editor->timerCallback();

    press (500.0f, 46.0f, rightButton);
    release (500.0f, 46.0f, rightButton);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (notesOf (processor).size(), 2u); // nothing added on empty lane
    press (165.0f, 46.0f, rightButton);
    release (165.0f, 46.0f, rightButton);
    EXPECT_EQ (editor->dragIndex, -1);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());

    const auto generation = editor->notesViewGeneration;
    // Result 0 is a menu closed without a choice, 1 edits the note and 2 deletes it.
    editor->handleNoteMenuResult (0, 0, generation);
    EXPECT_EQ (notesOf (processor).size(), 2u);
    editor->handleNoteMenuResult (1, 1, generation);
    EXPECT_EQ (editor->editingIndex, 1);
    EXPECT_EQ (editor->noteTextEditor->getText(), "b");
    editor->finishEditing (true);
    editor->handleNoteMenuResult (2, 0, generation);
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { { 8.0, "b", false } }));
    EXPECT_EQ (editor->notesView, notesOf (processor));

    editor->mouseDoubleClick (mouseEvent (325.0f, 46.0f, {}, 2));
    ASSERT_NE (editor->noteTextEditor, nullptr);
    EXPECT_FALSE (editor->editingIsNew);
    editor->finishEditing (true);
    editor->mouseDoubleClick (mouseEvent (600.0f, 46.0f, {}, 2));
    EXPECT_EQ (editor->noteTextEditor, nullptr);
}

TEST_F (PointerEditing, ActionsBegunBeforeARestoreLeaveTheRestoredNotes)
{
    const auto restored = wrapXml ("<QuillaneState><Note ppq='5' text='restored'/><Note ppq='6' text='too'/></QuillaneState>");
    const std::vector<Note> expected { { 5.0, "restored", false }, { 6.0, "too", false } };

    processor.addNote ("a", false, 4.0);
    editor->timerCallback();

    // A drag.
    press (165.0f, 46.0f);
    restore (processor, restored);
    drag (245.0f, 46.0f);
    release (245.0f, 46.0f);
    EXPECT_EQ (notesOf (processor), expected);

    // A menu opened before the restore.
    restore (processor, wrapXml ("<QuillaneState><Note ppq='4' text='a'/></QuillaneState>"));
    editor->timerCallback();
    const auto generation = editor->notesViewGeneration;
    restore (processor, restored);
    // Index 0 exists in both lists, so the old generation is what tells them apart. It is refused
    // before the tick and also after it, when the editor has had the chance to take up the
    // restored notes.
    editor->handleNoteMenuResult (2, 0, generation);
    EXPECT_EQ (notesOf (processor), expected);
    editor->timerCallback();
    editor->handleNoteMenuResult (1, 0, generation);
    EXPECT_EQ (editor->noteTextEditor, nullptr);
}

TEST_F (PointerEditing, EveryGestureShowsInAStateSavedRightAfterIt)
{
    // Passes the saved state through a second processor, so a change that lived only in the editor
    // would be missing.
    const auto savedNotes = [this]
    {
        QuillaneProcessor reopened;
        restore (reopened, saveOf (processor));
        return notesOf (reopened);
    };

    click (200.0f, 70.0f);          // adds at 5 and opens the text editor
    type ("Verse");
    pressReturn();
    EXPECT_EQ (savedNotes(), (std::vector<Note> { { 5.0, "Verse", false } }));

    press (205.0f, 46.0f);          // drag the label one beat later
    drag (245.0f, 46.0f);
    // Asked before the release: the drag has to write its move to the processor at once, not wait
    // for the button to come up.
    EXPECT_EQ (savedNotes(), (std::vector<Note> { { 6.0, "Verse", false } }));
    release (245.0f, 46.0f);

    editor->mouseDoubleClick (mouseEvent (245.0f, 46.0f, {}, 2));
    type ("Chorus");
    loseFocus();
    EXPECT_EQ (savedNotes(), (std::vector<Note> { { 6.0, "Chorus", false } }));

    editor->handleNoteMenuResult (2, 0, editor->notesViewGeneration);
    EXPECT_TRUE (savedNotes().empty());
}

TEST_F (PointerEditing, ADragWhoseListCopyShrankWritesOnlyTheStore)
{
    processor.addNote ("Intro", false, 2.0);
    editor->timerCallback();
    press (85.0f, 46.0f);
    ASSERT_EQ (editor->dragIndex, 0);

    // Leaves dragIndex at 0 with no entry behind it. The drag has to check the index before it
    // touches this list, while the store still gets 2 + 40 / 40 = 3.
    editor->notesView.clear();
    drag (125.0f, 46.0f);
    release (125.0f, 46.0f);

    EXPECT_TRUE (editor->notesView.empty());
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { { 3.0, "Intro", false } }));
}
