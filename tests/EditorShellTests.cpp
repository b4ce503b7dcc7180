/*
 * Checks how an open editor keeps up with its processor. Notes and transport are set on the
 * processor and reach the editor in timerCallback, which the tests call by hand instead of waiting
 * for a timer. While the host plays, that tick also moves the view after the playhead; a drag
 * holds back the notes, and text editing holds back both notes and view. Wheel input changes zoom
 * and view start at once, without a tick.
 */
#include "EditorFixture.h"

using EditorShell = EditorFixture;

TEST_F (EditorShell, ANewEditorStartsAtItsInitialView)
{
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 140);
    EXPECT_FALSE (editor->chordMode);
    EXPECT_EQ (editor->pixelsPerBeat, 40.0);
    EXPECT_EQ (editor->viewStartPpq, 0.0);
    EXPECT_TRUE (editor->followPlayhead);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 400);
    EXPECT_EQ (constrainer->getMinimumHeight(), 100);
    EXPECT_EQ (constrainer->getMaximumWidth(), 4000);
    EXPECT_EQ (constrainer->getMaximumHeight(), 400);
}

TEST_F (EditorShell, TheTickCopiesTransportAndNotesAndFollowsWhilePlaying)
{
    processor.addNote ("Intro", false, 1.0);
    {
        const juce::ScopedLock lock (processor.transportLock);
        processor.transport = { 100.0, 90.0, 3, 8, true };
    }

    editor->timerCallback();
    EXPECT_EQ (editor->notesView, notesOf (processor));
    EXPECT_EQ (editor->transport.ppqPosition, 100.0);
    EXPECT_EQ (editor->transport.bpm, 90.0);
    EXPECT_EQ (editor->transport.timeSigNumerator, 3);
    EXPECT_EQ (editor->transport.timeSigDenominator, 8);
    // At 40 pixels per quarter note the 900 pixel window spans 22.5 quarter notes. The playhead
    // sits 30% in, so the view starts at 100 - 0.3 * 22.5 = 93.25; chord mode puts it 10% in,
    // which gives 97.75 below.
    EXPECT_DOUBLE_EQ (editor->viewStartPpq, 93.25);

    editor->chordMode = true;
    editor->timerCallback();
    EXPECT_DOUBLE_EQ (editor->viewStartPpq, 97.75);

    // Stopped: the view stays where it is.
    setPlaying (300.0, false);
    editor->timerCallback();
    EXPECT_DOUBLE_EQ (editor->viewStartPpq, 97.75);
}

TEST_F (EditorShell, DragsAndEditsHoldTheNotesViewAndEditsHoldTheView)
{
    processor.addNote ("a", false, 1.0);
    editor->timerCallback();
    setPlaying (100.0);

    // Setting the index stands in for a mouse drag, during which the tick must leave notesView
    // alone.
    editor->dragIndex = 0;
    processor.addNote ("b", false, 2.0);
    editor->timerCallback();
    EXPECT_EQ (editor->notesView.size(), 1u);
    EXPECT_DOUBLE_EQ (editor->viewStartPpq, 93.25); // a drag does not stop the follow
    editor->dragIndex = -1;

    editor->beginEditingNote (0, false);
    setPlaying (200.0);
    processor.addNote ("c", false, 3.0);
    editor->timerCallback();
    EXPECT_EQ (editor->notesView.size(), 1u);
    EXPECT_DOUBLE_EQ (editor->viewStartPpq, 93.25);

    editor->finishEditing (true);
    editor->timerCallback();
    // Notes b and c, held back until now, arrive together, and the view jumps to 200 - 6.75.
    EXPECT_EQ (editor->notesView.size(), 3u);
    EXPECT_DOUBLE_EQ (editor->viewStartPpq, 193.25);
}

TEST_F (EditorShell, WheelZoomsWithControlAndPansWithout)
{
    wheel (300.0f, 0.0f, 0.3f, juce::ModifierKeys::ctrlModifier);
    EXPECT_DOUBLE_EQ (editor->pixelsPerBeat, 46.0);
    // The time under the pointer stays put: 300 pixels are 7.5 quarter notes at 40 and about 6.52
    // at 46, so the start moves on by about 0.98.
    EXPECT_NEAR (editor->viewStartPpq, 300.0 / 40.0 - 300.0 / 46.0, 1e-12);
    EXPECT_TRUE (editor->followPlayhead);

    wheel (300.0f, 0.0f, 0.0f, juce::ModifierKeys::commandModifier);
    // A delta of zero zooms out by the same factor, 46 / 1.15, hence the tolerance for rounding.
    EXPECT_NEAR (editor->pixelsPerBeat, 40.0, 1e-12);

    editor->viewStartPpq = 0.0;
    wheel (100.0f, 0.0f, 1.0f);
    EXPECT_FALSE (editor->followPlayhead);
    EXPECT_FALSE (editor->followButton.getToggleState());
    // The view cannot go before 0, but the attempt to pan still turns following off.
    EXPECT_EQ (editor->viewStartPpq, 0.0);

    editor->viewStartPpq = 2.0;
    editor->pixelsPerBeat = 40.0;
    wheel (100.0f, 0.5f, -0.2f);
    EXPECT_NEAR (editor->viewStartPpq, 1.5, 1e-9);
}

TEST_F (EditorShell, AStateRestoredWhileOpenShowsAtTheNextTick)
{
    processor.addNote ("old", false, 1.0);
    editor->timerCallback();

    restore (processor, wrapXml ("<QuillaneState><Note ppq='8' text='new' chord='1'/></QuillaneState>"));
    EXPECT_EQ (editor->notesView[0].text, "old");
    editor->timerCallback();
    EXPECT_EQ (editor->notesView, (std::vector<Note> { { 8.0, "new", true } }));
}

TEST_F (EditorShell, OpeningAndClosingManyEditorsLeavesTheNotesAsTheyWere)
{
    processor.addNote ("Intro", false, 0.0);
    processor.addNote ("Dm", true, 4.0);
    const auto before = notesOf (processor);
    editor.reset();

    // The framework's leak detector reports any editor part left behind at exit.
    for (int i = 0; i < 50; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> e (processor.createEditor());
        e->setSize (400 + i * 10, 100 + i);
        static_cast<QuillaneEditor*> (e.get())->timerCallback();
    }

    EXPECT_EQ (notesOf (processor), before);
}
