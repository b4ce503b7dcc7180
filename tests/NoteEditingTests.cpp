/*
 * Drives the editor's in-place note editing and checks what ends up stored in the processor. A
 * test opens an edit with addNoteAt or beginEditingNote, types into the field, and ends the edit
 * with a key, lost focus, finishEditing, a second edit or the closing of the window. The editor
 * works from notesView, its own copy of the notes, so a test that changes the processor directly
 * calls timerCallback before it uses an index. Edits are tied to an index in that copy, which is
 * why several tests change the list while one is open.
 */
#include "EditorFixture.h"

using NoteEditing = EditorFixture;

TEST_F (NoteEditing, AddingScrollsANoteOutOfViewIntoTheMiddle)
{
    struct Case { double ppq; double expectedView; bool follows; double storedPpq; };
    // The view starts at beat 8 and shows 22.5 beats, so 30.5 is still in view and nothing moves.
    // 31.0 is out of view: the new start is 31 - 11.25 = 19.75, half a view before the note, and
    // following stops. For 2.0 the same sum is negative, so the view stops at 0. -3.0 is also
    // stored as 0.
    const Case cases[] = { { 8.0, 8.0, true, 8.0 }, { 30.5, 8.0, true, 30.5 }, { 31.0, 19.75, false, 31.0 },
                           { 2.0, 0.0, false, 2.0 }, { -3.0, 0.0, false, 0.0 } };

    for (const auto& c : cases)
    {
        // The rows share one editor, so scroll and follow state are put back each time. The edit
        // opened by the row before is still open, which is why the checks below look at the last
        // note and not at a fixed index.
        editor->viewStartPpq = 8.0;
        editor->followPlayhead = true;
        editor->followButton.setToggleState (true, juce::dontSendNotification);

        editor->addNoteAt (c.ppq);
        EXPECT_DOUBLE_EQ (editor->viewStartPpq, c.expectedView) << c.ppq;
        EXPECT_EQ (editor->followPlayhead, c.follows) << c.ppq;
        EXPECT_EQ (editor->followButton.getToggleState(), c.follows) << c.ppq;
        ASSERT_NE (editor->noteTextEditor, nullptr);
        EXPECT_EQ (notesOf (processor).back(), (Note { c.storedPpq, "", false }));
        EXPECT_EQ (editor->editingIndex, (int) notesOf (processor).size() - 1);
        EXPECT_TRUE (editor->editingIsNew);
    }
}

TEST_F (NoteEditing, TheTextEditorTakesTheModesFontAndTheNotesText)
{
    processor.addNote ("Am7", true, 1.0);
    // The note went straight into the processor, so a timer tick has to bring it into the editor's
    // copy before index 0 means anything there.
    editor->timerCallback();

    editor->chordMode = true;
    editor->beginEditingNote (0, false);
    EXPECT_EQ (editor->noteTextEditor->getText(), "Am7");
    EXPECT_FLOAT_EQ (editor->noteTextEditor->getFont().getHeight(), 28.0f);
    editor->finishEditing (true);

    editor->chordMode = false;
    editor->addNoteAt (2.0);
    EXPECT_FLOAT_EQ (editor->noteTextEditor->getFont().getHeight(), 12.5f);
    EXPECT_FALSE (notesOf (processor).back().chord);
}

TEST_F (NoteEditing, HowAnEditEndsDecidesWhatIsStored)
{
    enum class End { returnKey, focusLost, escape };
    struct Case { bool isNew; End end; const char* typed; bool kept; const char* storedText; };
    // Stored text is trimmed at both ends. Return on blank text removes the note, even one that
    // existed before. Escape drops a new note and leaves an existing one as "old", but an existing
    // note whose field was emptied goes on Escape too.
    const Case cases[] = {
        { true, End::returnKey, "  Am7  ", true, "Am7" }, { false, End::returnKey, "Bridge", true, "Bridge" },
        { true, End::focusLost, "Outro ", true, "Outro" }, { false, End::focusLost, " x", true, "x" },
        { true, End::returnKey, "   ", false, "" },        { false, End::returnKey, "   ", false, "" },
        { true, End::escape, "typed", false, "" },         { false, End::escape, "changed", true, "old" },
        { true, End::escape, "", false, "" },              { false, End::escape, "", false, "" },
    };

    for (const auto& c : cases)
    {
        // A fresh pair for each row: "first" must survive untouched, and "old" at index 1 is the
        // one edited. A new note is appended at index 2.
        restore (processor, wrapXml ("<QuillaneState><Note ppq='1' text='first'/><Note ppq='2' text='old'/></QuillaneState>"));
        editor->timerCallback();

        if (c.isNew)
            editor->addNoteAt (3.0);
        else
            editor->beginEditingNote (1, false);

        type (c.typed);
        switch (c.end)
        {
            case End::returnKey: pressReturn(); break;
            case End::focusLost: loseFocus(); break;
            case End::escape:    pressEscape(); break;
        }

        const auto notes = notesOf (processor);
        // The index of the edited note is also the list's size without it: a new note gives 3 if
        // kept and 2 if not, an existing one 2 or 1.
        const auto edited = c.isNew ? 2u : 1u;
        EXPECT_EQ (notes.size(), c.kept ? edited + 1 : edited) << c.typed;
        // When the note is gone, this index is one past the end and must not be read.
        if (c.kept)
        {
            EXPECT_EQ (notes[edited].text, c.storedText) << c.typed;
        }
        EXPECT_EQ (notes[0].text, "first");
        EXPECT_EQ (editor->noteTextEditor, nullptr);
        EXPECT_EQ (editor->editingIndex, -1);
        EXPECT_EQ (editor->notesView, notes);
    }
}

TEST_F (NoteEditing, TheTextEditorSitsOverTheLabel)
{
    // At 40 pixels a beat the label starts at 10.4 and its 160 pixels end at 170.4. Rounding
    // outwards gives 10 to 171, hence a width of 161 below. The chord at 2.5 falls on exactly 100
    // and stays 160 wide.
    processor.addNote ("x", false, 10.4 / 40.0);
    processor.addNote ("C", true, 2.5);
    editor->timerCallback();

    editor->beginEditingNote (0, false);
    EXPECT_EQ (editor->noteTextEditor->getBounds(), juce::Rectangle<int> (10, 36, 161, 20));

    editor->chordMode = true;
    editor->beginEditingNote (1, false);
    EXPECT_EQ (editor->noteTextEditor->getBounds(), juce::Rectangle<int> (100, 32, 160, 140 - 64));

    // A label wider than 160 sets the width; a resize re-places the editor.
    processor.setNoteText (1, "Cmaj7#11b9sus4");
    editor->finishEditing (true);
    editor->beginEditingNote (1, false);
    const auto label = editor->noteLabelBounds (editor->notesView[1]);
    // With a shorter label the minimum of 160 would set the width, and the next check would prove
    // nothing about long text.
    ASSERT_GT (label.getWidth(), 160.0f);
    EXPECT_EQ (editor->noteTextEditor->getWidth(), (int) std::ceil (100.0f + label.getWidth()) - 100);

    editor->setSize (900, 300);
    EXPECT_EQ (editor->noteTextEditor->getBounds().getHeight(), 300 - 64);
}

TEST_F (NoteEditing, BeginningOutOfRangeLeavesTheOpenEdit)
{
    for (int i = 0; i < 5; ++i)
        processor.addNote ("n" + juce::String (i), false, i);
    // Five notes make 0 to 4 valid, so 5 is the first index past the end.
    editor->timerCallback();

    editor->beginEditingNote (2, false);
    editor->beginEditingNote (5, false);
    editor->beginEditingNote (-1, false);
    EXPECT_EQ (editor->editingIndex, 2);
    EXPECT_NE (editor->noteTextEditor, nullptr);
}

TEST_F (NoteEditing, ANewEditCommitsTheOpenOneFirst)
{
    processor.addNote ("a", false, 0.0);
    processor.addNote ("b", false, 1.0);
    processor.addNote ("c", false, 2.0);
    editor->timerCallback();

    editor->beginEditingNote (0, false);
    type ("A");
    editor->beginEditingNote (2, false);
    EXPECT_EQ (notesOf (processor)[0].text, "A");
    EXPECT_EQ (editor->editingIndex, 2);

    // An empty new note before the one asked for is removed; the edit follows "c".
    editor->finishEditing (true);
    editor->addNoteAt (0.5);
    // The new note was appended at index 3 despite its earlier position, so dropping it leaves "c"
    // at index 2.
    editor->beginEditingNote (2, false);
    EXPECT_EQ (notesOf (processor).size(), 3u);
    EXPECT_EQ (editor->editingIndex, 2);
    EXPECT_EQ (editor->noteTextEditor->getText(), "c");

    // Adding while an edit is open keeps what was typed.
    type ("C");
    editor->addNoteAt (4.0);
    EXPECT_EQ (notesOf (processor)[2].text, "C");
    EXPECT_EQ (editor->editingIndex, 3);
}

TEST_F (NoteEditing, ClosingTheWindowCommitsTheOpenEdit)
{
    editor->addNoteAt (1.0);
    type ("Verse ");
    // Deleting the editor is the last chance to store the typed text, so its teardown has to
    // commit while the processor is still there.
    editor.reset();
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { { 1.0, "Verse", false } }));

    editor.reset (static_cast<QuillaneEditor*> (processor.createEditor()));
    // Nothing is typed this time, so closing must remove the empty note and leave the one from
    // before.
    editor->addNoteAt (2.0);
    editor.reset();
    EXPECT_EQ (notesOf (processor).size(), 1u);
}

TEST_F (NoteEditing, ARestoreDuringAnEditWins)
{
    const auto restored = wrapXml ("<QuillaneState><Note ppq='5' text='restored'/><Note ppq='6' text='too'/></QuillaneState>");
    const std::vector<Note> expected { { 5.0, "restored", false }, { 6.0, "too", false } };

    for (const bool viaEscape : { false, true })
    {
        restore (processor, wrapXml ("<QuillaneState><Note ppq='1' text='mine'/></QuillaneState>"));
        editor->timerCallback();

        editor->addNoteAt (2.0); // index 1
        type ("typed");
        // The editor gets no timer tick after this, so it still believes in its old list. Index 1
        // exists in the restored list as well, so ending the edit by index alone would overwrite
        // or remove "too".
        restore (processor, restored);
        viaEscape ? pressEscape() : pressReturn();
        EXPECT_EQ (notesOf (processor), expected) << viaEscape;

        editor->beginEditingNote (0, false);
        // Return on an emptied field would normally remove note 0; after the restore it must not
        // take "restored" with it.
        type ("");
        restore (processor, restored);
        pressReturn();
        EXPECT_EQ (notesOf (processor), expected) << viaEscape;
        EXPECT_EQ (editor->notesView, expected);
    }
}
