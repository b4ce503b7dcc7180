/*
 * Tests the lane's editing commands at three levels: the contents of the More menu, the functions
 * that snap positions and map keys, and an editor driven by mouse, keys, menu results and dropped
 * files. Editor tests put starting notes straight on the processor, then call timerCallback so
 * that the editor's own notesView takes them in before any command runs. Commands are judged by
 * the processor's notes, the undo history and the selection. With the view starting at 0, a
 * quarter note is 40 pixels wide, so x = 100 means position 2.5.
 */
#include "EditorFixture.h"
#include "editor/LaneGeometry.h"
#include "editor/LaneKeys.h"
#include "editor/MoreMenu.h"

#include <functional>

namespace
{
    struct MenuLine { juce::String text; bool enabled, ticked; juce::String shortcut; };

    std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuLine> lines;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            lines.push_back ({ item.isSeparator ? "---" : item.text, item.isEnabled, item.isTicked, item.shortcutKeyDescription });
        }
        return lines;
    }

    // Follows the storage order, which is the order of adding and not of position, so expected
    // lists must be written that way.
    std::vector<juce::String> textsOf (const QuillaneProcessor& p)
    {
        std::vector<juce::String> texts;
        for (const auto& n : notesOf (p))
            texts.push_back (n.text);
        return texts;
    }

    juce::KeyPress key (int code, juce::ModifierKeys mods = {}) { return juce::KeyPress (code, mods, 0); }

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
}

TEST (MoreMenu, ItemsInOrderWithTheirStates)
{
    MoreMenu::State state;
    state.canRedo = true;
    state.snapToBeats = true;
    state.canListen = true;

    const auto lines = linesOf (MoreMenu::build (state));
    // The flag is the expected enabled state, not the tick. Undo is false because canUndo keeps
    // its default; a separator's flag is a placeholder that the loop skips.
    const std::vector<std::pair<juce::String, bool>> expected {
        { "Undo", false }, { "Redo", true }, { "---", true }, { "Snap to beats", true }, { "Play-along view", true },
        { "Listen for chords", true }, { "---", true }, { "Key...", true }, { "Chords as numbers", true }, { "Capo...", true },
        { "---", true }, { "Transpose chords up", true }, { "Transpose chords down", true },
        { "---", true }, { "Export chart (PDF)...", true }, { "Export ChordPro...", true },
        { "Import MusicXML or MIDI...", true }, { "Export MIDI file...", true }, { "Export MusicXML...", true }
    };

    ASSERT_EQ (lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ (lines[i].text, expected[i].first) << i;
        if (lines[i].text != "---")
            EXPECT_EQ (lines[i].enabled, expected[i].second) << lines[i].text;
    }

    EXPECT_EQ (lines[0].shortcut, "Ctrl+Z");
    EXPECT_EQ (lines[1].shortcut, "Ctrl+Shift+Z");
    EXPECT_TRUE (lines[3].ticked);
    EXPECT_FALSE (lines[4].ticked);

    state.canListen = false;
    EXPECT_EQ (linesOf (MoreMenu::build (state)).size(), expected.size() - 1) << "no listening item without listening";
}

TEST (LaneGeometry, SnapToBeat)
{
    struct Case { double ppq; int denominator; double expected; };
    // A beat is 4 / denominator quarter notes long, and halves go up: 1.3 in x/8 is 2.6 beats of
    // 0.5, so 3 beats or 1.5, and 3.1 in x/2 is 1.55 beats of 2, so 4.0. Results below 0 are
    // raised to 0, even where a denominator of 0 or less leaves the position otherwise unsnapped.
    const Case cases[] = {
        { 7.75, 4, 8.0 }, { 7.4, 4, 7.0 }, { 7.5, 4, 8.0 }, { 0.2, 4, 0.0 }, { -0.6, 4, 0.0 }, { -3.0, 4, 0.0 },
        { 1.3, 8, 1.5 }, { 1.2, 8, 1.0 }, { 0.26, 8, 0.5 },           // 6/8 and 7/8: eighth-note beats
        { 2.6, 4, 3.0 },                                              // a numerator of 1 snaps to the same beats
        { 3.1, 2, 4.0 }, { 2.9, 1, 4.0 }, { 1.9, 1, 0.0 },
        { 5.3, 0, 5.3 }, { 5.3, -4, 5.3 }, { -1.0, 0, 0.0 },          // no beat to snap to
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (LaneGeometry::snapToBeat (c.ppq, c.denominator), c.expected) << c.ppq << " in x/" << c.denominator;
}

TEST (LaneKeys, Commands)
{
    using C = LaneKeys::Command;
    using K = juce::KeyPress;
    struct Case { juce::KeyPress key; bool selection; C expected; };
    // Deleting and editing map to none without a selection, while undo, redo and Tab are expected
    // to work without one. Extra or absent modifiers matter too: Ctrl+Alt+Z and a bare z both give
    // none.
    const Case cases[] = {
        { key ('z', ctrl), false, C::undo }, { key ('Z', ctrl | shift), false, C::redo }, { key ('y', ctrl), false, C::redo },
        { key (K::upKey, ctrl), false, C::transposeUp }, { key (K::downKey, ctrl), true, C::transposeDown },
        { key (K::deleteKey), true, C::deleteSelected }, { key (K::backspaceKey), true, C::deleteSelected },
        { key (K::deleteKey), false, C::none },
        { key (K::leftKey), true, C::moveBeatLeft }, { key (K::rightKey, shift), true, C::moveBarRight },
        { key (K::returnKey), true, C::editSelected }, { key (K::F2Key), true, C::editSelected },
        { key (K::returnKey), false, C::none },
        { key (K::tabKey), false, C::selectNext }, { key (K::tabKey, shift), true, C::selectPrevious },
        { key (K::escapeKey), true, C::clearSelection }, { key ('z'), true, C::none },
        { key ('z', juce::ModifierKeys::altModifier | ctrl), false, C::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LaneKeys::commandFor (c.key, c.selection), c.expected) << c.key.getTextDescription();
}

// Sends key presses straight to the editor's keyPressed, so no keyboard focus is needed. The
// KeyPress overload would hide the fixture's press (x, y), hence the using-declaration.
struct EditingCommands : EditorFixture
{
    using EditorFixture::press;
    bool press (const juce::KeyPress& k) { return editor->keyPressed (k); }

    // Row 70 lies below the text labels, so the click meets empty lane and opens a text editor for
    // a new note at x / 40; Return commits it.
    void typeNote (float x, const juce::String& text)
    {
        click (x, 70.0f);
        type (text);
        pressReturn();
    }
};

TEST_F (EditingCommands, TheMoreButtonSitsAfterImport)
{
    EXPECT_EQ (editor->moreButton.getButtonText(), "More...");
    EXPECT_EQ (editor->moreButton.getBounds(), (juce::Rectangle<int> (442, 116, 76, 22)));
    EXPECT_FALSE (editor->moreButton.getWantsKeyboardFocus());
}

TEST_F (EditingCommands, AnAddWithItsTextIsOneStepAndAnEmptyOneNone)
{
    typeNote (100.0f, "Verse");
    click (300.0f, 70.0f);
    pressEscape();
    click (400.0f, 70.0f);
    type ("   ");
    pressReturn();
    EXPECT_EQ (textsOf (processor), (std::vector<juce::String> { "Verse" }));

    // One undo takes away note and text together. Were adding and typing separate steps, an empty
    // note would remain here.
    EXPECT_TRUE (press (key ('z', ctrl)));
    EXPECT_TRUE (notesOf (processor).empty());
    EXPECT_FALSE (processor.history.canUndo()) << "the discarded adds left no step";

    EXPECT_TRUE (press (key ('z', ctrl | shift)));
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { { 2.5, "Verse", false } }));
}

TEST_F (EditingCommands, TextChangesDeletesAndTranspositionsAreSteps)
{
    // Notes added on the processor itself leave no undo step; the final canUndo check relies on
    // the four commands below being the whole history.
    processor.addNote ("Intro", false, 0.0);
    processor.addNote ("F#m7b5/A", true, 4.0);
    processor.addNote ("Chorus", true, 8.0);
    editor->timerCallback();
    const auto original = notesOf (processor);

    editor->beginEditingNote (0, false);
    type ("Intro, 4 bars");
    pressReturn();
    editor->handleNoteMenuResult (2, 2, editor->notesViewGeneration);   // Delete from the menu
    EXPECT_TRUE (press (key (juce::KeyPress::upKey, ctrl)));
    EXPECT_EQ (textsOf (processor), (std::vector<juce::String> { "Intro, 4 bars", "Gm7b5/Bb" }));

    editor->handleMoreMenuResult (MoreMenu::transposeDown);
    EXPECT_EQ (textsOf (processor)[1], "F#m7b5/A");

    // Undoes in reverse order: transpose down, transpose up, the deletion, the text edit. Undoing
    // the deletion must put Chorus back at index 2 to match the original.
    for (int i = 0; i < 4; ++i)
        editor->handleMoreMenuResult (MoreMenu::undo);

    EXPECT_EQ (notesOf (processor), original);
    EXPECT_FALSE (processor.history.canUndo());
}

TEST_F (EditingCommands, ADragIsOneStepAndSnapsToBeatsUnlessShiftIsHeld)
{
    processor.addNote ("a", false, 4.0);
    editor->timerCallback();

    // The label starts at 4.0 * 40 = 160, so the press takes hold of it 5 pixels in, and that
    // offset is kept: from 165 to 215 is 50 pixels or 1.25 quarter notes, giving 5.25 and not 215
    // / 40 = 5.375.
    press (165.0f, 46.0f);
    for (float x : { 170.0f, 190.0f, 215.0f })
        drag (x, 46.0f);
    release (215.0f, 46.0f);
    EXPECT_EQ (notesOf (processor)[0].ppq, 5.25);

    editor->undo();
    EXPECT_EQ (notesOf (processor)[0].ppq, 4.0);
    EXPECT_FALSE (processor.history.canUndo()) << "the whole drag was one step";

    editor->handleMoreMenuResult (MoreMenu::snapToBeats);
    ASSERT_TRUE (editor->snapToBeats);

    // The same 50 pixels lead to 5.25 again, which snaps to beat 5.0. Shift in a later event of
    // the same drag lifts the snapping, and the note returns to 5.25.
    press (165.0f, 46.0f);
    drag (215.0f, 46.0f);
    EXPECT_EQ (notesOf (processor)[0].ppq, 5.0);
    editor->mouseDrag (mouseEvent (215.0f, 46.0f, juce::ModifierKeys::leftButtonModifier | shift));
    release (215.0f, 46.0f);
    EXPECT_EQ (notesOf (processor)[0].ppq, 5.25);
}

TEST_F (EditingCommands, SnapPlacesAClickOnTheNearestBeat)
{
    click (310.0f, 70.0f);
    pressEscape();
    editor->snapToBeats = true;
    click (310.0f, 70.0f);
    type ("x");
    pressReturn();
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { { 8.0, "x", false } }));

    editor->snapToBeats = false;
    // The new note is already in the processor, appended last, while its text is still being
    // edited.
    click (310.0f, 70.0f);
    EXPECT_EQ (notesOf (processor).back().ppq, 7.75);
}

TEST_F (EditingCommands, APressAndReleaseOnALabelSelectsAndTheKeysWorkOnIt)
{
    // Stored as b, a, C but lying in the lane as a, C, b, so the label at x = 160 is index 1, not
    // 0.
    processor.addNote ("b", false, 8.0);
    processor.addNote ("a", false, 4.0);
    processor.addNote ("C", true, 6.0);
    editor->timerCallback();

    click (165.0f, 46.0f);
    EXPECT_EQ (editor->selectedIndex, 1);

    // A plain arrow moves one beat and Shift a bar of 4/4: 4.0 to 5.0, then to 1.0, then to -3.0,
    // which is held at 0.0.
    EXPECT_TRUE (press (key (juce::KeyPress::rightKey)));
    EXPECT_EQ (notesOf (processor)[1].ppq, 5.0);
    press (key (juce::KeyPress::leftKey, shift));
    EXPECT_EQ (notesOf (processor)[1].ppq, 1.0);
    press (key (juce::KeyPress::leftKey, shift));
    EXPECT_EQ (notesOf (processor)[1].ppq, 0.0) << "never below 0";

    // Tab goes by position through the notes of the kind on show, the chord left out.
    press (key (juce::KeyPress::tabKey));
    EXPECT_EQ (editor->selectedIndex, 0);
    press (key (juce::KeyPress::tabKey, shift));
    EXPECT_EQ (editor->selectedIndex, 1);

    press (key (juce::KeyPress::deleteKey));
    EXPECT_EQ (textsOf (processor), (std::vector<juce::String> { "b", "C" }));
    EXPECT_EQ (editor->selectedIndex, -1);

    // The deleted note returns to its old index between b and C, not to the end. The three undos
    // after it go from 0.0 to 1.0 to 5.0 to 4.0, so the move cut short at 0 is a full step too.
    press (key ('z', ctrl));
    EXPECT_EQ (textsOf (processor), (std::vector<juce::String> { "b", "a", "C" }));
    for (int i = 0; i < 3; ++i)
        press (key ('z', ctrl));
    EXPECT_EQ (notesOf (processor)[1].ppq, 4.0) << "each key move was a step";

    click (325.0f, 46.0f);
    ASSERT_EQ (editor->selectedIndex, 0);
    press (key (juce::KeyPress::F2Key));
    EXPECT_EQ (editor->editingIndex, 0);
    pressEscape();

    press (key (juce::KeyPress::tabKey));
    press (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (editor->selectedIndex, -1);
}

TEST_F (EditingCommands, ADragAnEmptyClickAModeSwitchOrARestoreLeavesNoSelection)
{
    processor.addNote ("a", false, 4.0);
    editor->timerCallback();

    press (165.0f, 46.0f);
    drag (185.0f, 46.0f);
    release (185.0f, 46.0f);
    EXPECT_EQ (editor->selectedIndex, -1) << "a drag moves but does not select";

    // The drag moved the note 20 pixels, from 4.0 to 4.5, so its label now starts at 180 and a
    // click at 185 hits it. A failing ASSERT leaves only the lambda, not the test.
    const auto select = [this] { click (185.0f, 46.0f); ASSERT_EQ (editor->selectedIndex, 0); };

    select();
    // The selection must go on the press already, before the release. The finished click opens a
    // text editor on the empty spot, which Escape closes.
    press (600.0f, 70.0f);
    EXPECT_EQ (editor->selectedIndex, -1);
    release (600.0f, 70.0f);
    pressEscape();

    select();
    editor->modeButton.onClick();
    EXPECT_EQ (editor->selectedIndex, -1);
    editor->modeButton.onClick();

    select();
    // The restored state holds the same note, yet the selection must not carry over.
    restore (processor, saveOf (processor));
    editor->timerCallback();
    EXPECT_EQ (editor->selectedIndex, -1);
}

TEST_F (EditingCommands, TheSelectionNeverNamesAnotherNote)
{
    const auto three = wrapXml ("<QuillaneState><Note ppq='4' text='a'/><Note ppq='8' text='b'/><Note ppq='12' text='c'/></QuillaneState>");
    // Emptying the text of an existing note deletes it, and Escape does not bring it back, so both
    // endings must shift the selection alike.
    const auto emptyText = [this] (int index, bool escape)
    {
        editor->beginEditingNote (index, false);
        type ("  ");
        escape ? pressEscape() : pressReturn();
    };

    // Both numbers are indices, before and after remove runs, with -1 for no selection. With c
    // selected at 2, deleting a moves c to 1, and the selection has to follow.
    struct Case { const char* path; int selected; std::function<void()> remove; int expected; };
    // The lambdas run later, in the loop, so they read notesView and its generation as they are by
    // then. The undo case records b as if it had just been added, so that undo removes it; the
    // redo case deletes b, brings it back, selects it and deletes it again.
    const Case cases[] = {
        { "its text emptied", 1, [&] { press (key (juce::KeyPress::returnKey)); type (""); pressReturn(); }, -1 },
        { "an earlier note's text emptied", 2, [&] { emptyText (0, false); }, 1 },
        { "an earlier note emptied, then Escape", 2, [&] { emptyText (0, true); }, 1 },
        { "a later note's text emptied", 0, [&] { emptyText (2, false); }, 0 },
        { "the Delete key", 1, [&] { press (key (juce::KeyPress::deleteKey)); }, -1 },
        { "its menu's Delete", 1, [&] { editor->handleNoteMenuResult (2, 1, editor->notesViewGeneration); }, -1 },
        { "an earlier note's menu Delete", 2, [&] { editor->handleNoteMenuResult (2, 0, editor->notesViewGeneration); }, 1 },
        { "a new note dropped with Escape", 1, [&] { editor->addNoteAt (20.0); pressEscape(); }, 1 },
        { "an undo of its adding", 1, [&] { processor.history.recordAddedNote (1, editor->notesView[1], editor->notesViewGeneration); editor->undo(); }, -1 },
        { "a redo of its deletion", 1, [&] { processor.history.remove (1, editor->notesViewGeneration); editor->undo(); editor->selectNote (1); editor->redo(); }, -1 },
        { "a state restore", 1, [&] { restore (processor, wrapXml ("<QuillaneState><Note ppq='4' text='a'/></QuillaneState>")); editor->timerCallback(); }, -1 },
    };

    for (const auto& c : cases)
    {
        restore (processor, three);
        editor->timerCallback();
        editor->selectNote (c.selected);
        ASSERT_EQ (editor->selectedIndex, c.selected) << c.path;
        // A copy, because remove may rearrange notesView; comparing the notes shows that the index
        // still means the same one.
        const auto selectedNote = editor->notesView[(size_t) c.selected];

        c.remove();
        editor->timerCallback();

        EXPECT_EQ (editor->selectedIndex, c.expected) << c.path;
        if (editor->selectedIndex >= 0)
        {
            EXPECT_EQ (editor->notesView.at ((size_t) editor->selectedIndex), selectedNote) << c.path;
        }
    }
}

TEST_F (EditingCommands, OnlyTheSelectionDrawsDifferently)
{
    processor.addNote ("Intro", false, 4.0);
    editor->timerCallback();
    const auto plain = render();

    click (165.0f, 46.0f);
    ASSERT_EQ (editor->selectedIndex, 0);
    const auto selected = render();
    keep (selected, "selected-label");

    int changed = 0;
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
            if (argbAt (plain, x, y) != argbAt (selected, x, y))
            {
                ++changed;
                EXPECT_TRUE (x >= 155 && x <= 240 && y >= 30 && y <= 62) << x << "," << y;
            }

    EXPECT_GT (changed, 40);

    editor->clearSelection();
    const auto cleared = render();
    for (int y = 0; y < plain.getHeight(); y += 3)
        for (int x = 0; x < plain.getWidth(); x += 3)
            ASSERT_EQ (argbAt (plain, x, y), argbAt (cleared, x, y));
}

TEST_F (EditingCommands, DroppedFilesAreImportedByTheirExtensionAsOneStepEach)
{
    const auto folder = juce::File::createTempFile ("drop");
    folder.createDirectory();
    const auto text = folder.getChildFile ("song.txt");
    // In 4/4, bar 2 beat 3 is (2 - 1) * 4 + (3 - 1) = 6.0 and bar 1 beat 1 is 0.0. The line marked
    // CHORD becomes a chord, the other a text note.
    text.replaceWithText ("Bar 2 Beat 3 - Chorus\r\n[0:00.0] CHORD Am (Bar 1 Beat 1)");
    const auto picture = folder.getChildFile ("cover.png");
    picture.replaceWithText ("not a song");

    // Even a file that cannot be imported is accepted for the drag, because the drop then answers
    // with a message naming it.
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ picture.getFullPathName() }));
    editor->fileDragEnter ({ text.getFullPathName() }, 100, 70);
    const auto hovering = render();
    editor->fileDragExit ({ text.getFullPathName() });
    EXPECT_NE (argbAt (hovering, 2, 60), argbAt (render(), 2, 60)) << "the lane shows it takes the files";

    editor->filesDropped ({ text.getFullPathName(), picture.getFullPathName() }, 100, 70);
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { { 6.0, "Chorus", false }, { 0.0, "Am", true } }));
    EXPECT_TRUE (editor->laneMessage.contains ("cover.png"));
    keep (render(), "dropped-unknown-file");

    editor->undo();
    EXPECT_TRUE (notesOf (processor).empty()) << "the whole file was one step";
    EXPECT_FALSE (editor->fileDragHovering);
    folder.deleteRecursively();
}

TEST_F (EditingCommands, TheToolbarBandShowsWhileTheProcessorListens)
{
    // Counts strongly red pixels in the bottom right corner. The playhead's red would pass the
    // same thresholds, but at position 0 it stands at the far left.
    const auto countRed = [this]
    {
        const auto image = render();
        int red = 0;
        for (int y = image.getHeight() - 26; y < image.getHeight(); ++y)
            for (int x = image.getWidth() - 100; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getRed() > 200 && c.getGreen() < 100)
                    ++red;
        return red;
    };

    EXPECT_EQ (countRed(), 0);
    editor->handleMoreMenuResult (MoreMenu::listenForChords);
    ASSERT_TRUE (processor.isListening());
    EXPECT_GT (countRed(), 30);
    keep (render(), "listening-marker");

    editor->handleMoreMenuResult (MoreMenu::listenForChords);
    EXPECT_FALSE (processor.isListening());
    EXPECT_EQ (countRed(), 0);
}
