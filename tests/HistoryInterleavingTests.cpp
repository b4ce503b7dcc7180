/*
 * Applies the same actions to the real editor and processor and to a small Model, and compares
 * notes and the availability of undo and redo after each one. HistoryAgainstAModel::run carries an
 * action out on both sides, agrees compares them, and runAndCompare starts over, runs a sequence,
 * then undoes past the beginning and redoes past the end. An edit may stay open from one action to
 * the next, so each action must finish it on both sides or on neither. The tests supply
 * hand-picked, exhaustive and random sequences.
 */
#include "EditorFixture.h"
#include "analysis/ListeningSession.h"

#include <functional>

// The user's edits, listening passes and imports interleaved in any order, driven
// through the real editor and processor, against a plain list with its own undo
// and redo stacks of whole lists: after every action, undo and redo the two agree.

namespace
{
    /** What the list should hold. The new note being typed is in the list but in
        none of the snapshots: its step is made only when its text is kept. */
    struct Model
    {
        // Notes stay in the order they were added, not in order of position, and the indices below
        // count in that order.
        std::vector<Note> list;
        // The last element of each is the next to be taken. An undo list is the state before a
        // step, and a redo list the state that an undo left.
        std::vector<std::vector<Note>> undoLists, redoLists;
        int live = -1;              // index of the new note being typed
        int editing = -1;           // index of the note whose text is being typed
        juce::String typed;
        int joinablePass = 0;       // the pass a batch of joins the last step

        // With the new note at index 2 and a pass's chord added behind it at 3, the copy holds 0,
        // 1 and 3.
        std::vector<Note> withoutLive() const
        {
            auto copy = list;
            if (live >= 0)
                copy.erase (copy.begin() + live);
            return copy;
        }

        // The snapshot has to be taken before the change runs. The pass is reset last, so after
        // any step a batch starts a new one unless append names its pass again.
        void step (const std::function<void()>& change)
        {
            undoLists.push_back (withoutLive());
            redoLists.clear();
            change();
            joinablePass = 0;
        }

        // As the editor's finishEditing.
        void finishEditing (bool discard)
        {
            if (editing < 0)
                return;

            // The edit is closed first, and its index kept, so the model counts as not editing
            // whichever branch follows.
            const auto index = std::exchange (editing, -1);
            const auto text = typed.trim();
            // The index is not negative here, so it cannot match a live of -1.
            const auto isNew = index == live;

            if (! discard && text.isNotEmpty())
            {
                if (isNew)
                {
                    // This has to come before live is reset, or the snapshot would contain the new
                    // note and undo would not remove it. With Intro, Dm and the new note in the
                    // list, it stores Intro and Dm.
                    undoLists.push_back (withoutLive());
                    redoLists.clear();
                    list[(size_t) index].text = text;
                    live = -1;
                    joinablePass = 0;
                }
                else if (text != list[(size_t) index].text)
                {
                    // An unchanged text makes no step, so the redo lists survive. The comparison
                    // uses the trimmed text: " Am " typed over "Am" changes nothing.
                    step ([&] { list[(size_t) index].text = text; });
                }
            }
            else if (isNew)
            {
                // No snapshot ever held this note, so it goes without a step. Redo lists and the
                // joinable pass stay as they were, and a further batch of that pass still joins.
                list.erase (list.begin() + index);
                live = -1;
            }
            else if (text.isEmpty())
            {
                // An existing note left with a blank text is deleted, and this can be undone. An
                // edit that is discarded with some text in it reaches none of the branches and
                // changes nothing.
                step ([&] { list.erase (list.begin() + index); });
            }
        }

        void append (const std::vector<Note>& notes, int pass)
        {
            // Joining takes no snapshot, so one undo removes all batches of the pass. It need not
            // clear the redo lists: the step it joins did, and going through the history resets
            // the pass.
            if (pass != 0 && pass == joinablePass)
                list.insert (list.end(), notes.begin(), notes.end());
            else
                step ([&] { list.insert (list.end(), notes.begin(), notes.end()); });

            // Set after step, which puts it to 0. An import passes 0, so nothing can join it.
            joinablePass = pass;
        }

        void stepThroughHistory (bool forward)
        {
            // An open edit is kept first, so an undo while typing takes back the very text just
            // kept. It also means the list has no live note when it is stored below.
            finishEditing (false);
            auto& from = forward ? redoLists : undoLists;
            auto& to = forward ? undoLists : redoLists;

            if (! from.empty())
            {
                // The current list goes onto the opposite stack before it is replaced, which lets
                // the next call in the other direction bring it back.
                to.push_back (list);
                list = from.back();
                from.pop_back();
            }

            // Outside the condition on purpose: even with nothing to undo or redo, the next batch
            // starts a step of its own.
            joinablePass = 0;
        }
    };

    enum class Action
    {
        beginNewNote, type, pressReturn, pressEscape, editExisting, deleteNote, moveNote,
        batchOfThisPass, batchOfANewPass, import, undo, redo
    };

    // The random test draws from this array, so an action added to the enum is tried there only
    // once it is listed here too.
    constexpr Action allActions[] = {
        Action::beginNewNote, Action::type, Action::pressReturn, Action::pressEscape, Action::editExisting,
        Action::deleteNote, Action::moveNote, Action::batchOfThisPass, Action::batchOfANewPass, Action::import,
        Action::undo, Action::redo
    };

    const char* nameOf (Action a)
    {
        switch (a)
        {
            case Action::beginNewNote:    return "begin new note";
            case Action::type:            return "type";
            case Action::pressReturn:     return "Return";
            case Action::pressEscape:     return "Escape";
            case Action::editExisting:    return "edit existing";
            case Action::deleteNote:      return "delete";
            case Action::moveNote:        return "move";
            case Action::batchOfThisPass: return "batch of this pass";
            case Action::batchOfANewPass: return "batch of a new pass";
            case Action::import:          return "import";
            case Action::undo:            return "undo";
            case Action::redo:            return "redo";
        }
        return "?";
    }

    // The first two are blank after trimming and so lead to the removal of a note, while " Am "
    // tests that the trimmed text is what gets stored.
    const juce::String texts[] = { "", "  ", "Verse", " Am ", "x" };
    const juce::String chords[] = { "C", "G", "Am", "F" };
}

struct HistoryAgainstAModel : EditorFixture
{
    Model model;
    // Not reset by startOver, so a later sequence can begin with a pass number used before. The
    // model, being new, then expects a step of its own for it.
    int pass = 0;
    juce::StringArray log;

    void startOver()
    {
        // An edit left over from the last sequence is dropped before the restore, so that it
        // cannot be finished on the restored notes.
        if (editor->editingIndex >= 0)
            editor->finishEditing (true);

        restore (processor, wrapXml ("<QuillaneState><Note ppq='1' text='Intro'/><Note ppq='3' text='Dm' chord='1'/></QuillaneState>"));
        // Lets the editor take over the restored notes, which it does on its tick while nothing is
        // edited.
        editor->timerCallback();
        // The model starts with empty stacks and the notes the processor now holds, so the restore
        // has to leave no history behind either.
        model = {};
        model.list = notesOf (processor);
        log.clear();
    }

    // A press elsewhere on the lane, as a delete or move through the mouse begins.
    void commitOpenEdit()
    {
        if (editor->editingIndex >= 0)
            editor->finishEditing (false);

        model.finishEditing (false);
    }

    /** Runs one action; `choice` picks its note, text or position. */
    void run (Action action, int choice)
    {
        log.add (juce::String (nameOf (action)) + " " + juce::String (choice));

        switch (action)
        {
            case Action::beginNewNote:
            {
                // Finishing comes before the new note is added, because it can remove a note and
                // because live and editing are about to be overwritten.
                model.finishEditing (false);
                editor->chordMode = choice % 3 == 0;
                // Positions run from 0 to 15.5 in halves; a choice of 4 gives 2.0. A choice
                // divisible by 3 makes the note a chord.
                const auto ppq = 0.5 * (choice % 32);
                editor->addNoteAt (ppq);
                model.list.push_back ({ ppq, {}, editor->chordMode });
                // The note is at the end of the list only for now: batches and imports can add
                // notes behind it while it is typed.
                model.live = model.editing = (int) model.list.size() - 1;
                model.typed = {};
                break;
            }

            case Action::type:
                // Without an open edit there is nothing to type into, so the action does nothing
                // on either side; the generated sequences contain many of these.
                if (editor->editingIndex >= 0)
                {
                    const auto& text = texts[choice % (int) std::size (texts)];
                    type (text);
                    model.typed = text;
                }
                break;

            case Action::pressReturn:
                if (editor->editingIndex >= 0)
                {
                    pressReturn();
                    model.finishEditing (false);
                }
                break;

            case Action::pressEscape:
                if (editor->editingIndex >= 0)
                {
                    pressEscape();
                    model.finishEditing (true);
                }
                break;

            case Action::editExisting:
                commitOpenEdit();
                // Looked at only after the open edit is finished, since that may have removed the
                // last note, and an empty list would make the remainder below divide by zero.
                if (! model.list.empty())
                {
                    const auto index = choice % (int) model.list.size();
                    editor->beginEditingNote (index, false);
                    // Only editing is set; live stays -1, which is how finishEditing tells an
                    // existing note from a new one.
                    model.editing = index;
                    model.typed = model.list[(size_t) index].text;
                }
                break;

            case Action::deleteNote:
                commitOpenEdit();
                if (! model.list.empty())
                {
                    const auto index = choice % (int) model.list.size();
                    // The menu is answered with the editor's current view generation, so the
                    // answer belongs to the notes as they are now.
                    editor->handleNoteMenuResult (2, index, editor->notesViewGeneration);
                    model.step ([&] { model.list.erase (model.list.begin() + index); });
                }
                break;

            case Action::moveNote:
                commitOpenEdit();
                if (! model.list.empty())
                {
                    const auto index = choice % (int) model.list.size();
                    const auto right = choice % 2 == 0;
                    editor->chordMode = model.list[(size_t) index].chord;
                    editor->selectNote (index);
                    editor->keyPressed (juce::KeyPress (right ? juce::KeyPress::rightKey : juce::KeyPress::leftKey));

                    // A key press moves by one quarter and stops at 0: a note at 0.5 goes left to
                    // 0.0, and one already at 0.0 stays. In that case no step is expected, which
                    // the next line takes care of.
                    const auto ppq = juce::jmax (0.0, model.list[(size_t) index].ppq + (right ? 1.0 : -1.0));
                    if (! juce::exactlyEqual (ppq, model.list[(size_t) index].ppq))
                        model.step ([&] { model.list[(size_t) index].ppq = ppq; });
                }
                break;

            case Action::batchOfThisPass:
            case Action::batchOfANewPass:
            {
                // The first batch takes a new number in either case, because 0 stands for no pass
                // and would never join.
                if (action == Action::batchOfANewPass || pass == 0)
                    ++pass;

                // A choice of 7 gives F at 11.0 and, as 7 % 3 is 1, also C at 12.0, so a batch can
                // hold one note or two.
                std::vector<Note> batch { { 4.0 + choice % 8, chords[choice % 4], true } };
                if (choice % 3 == 1)
                    batch.push_back ({ 5.0 + choice % 8, chords[(choice + 1) % 4], true });

                // Goes straight to the processor, past the editor, and does not finish an open
                // edit: the chords arrive while the user is typing.
                processor.appendNotes (batch, ListeningSession::stepName(), pass);
                model.append (batch, pass);
                break;
            }

            case Action::import:
            {
                const std::vector<Note> imported { { 2.0 + choice % 5, "Chorus", false }, { 6.0, "E7", true } };
                // Goes through the editor but, like a batch, leaves an open edit open, so its step
                // is made before that of the note being typed.
                editor->appendImportedNotes (imported, "Import");
                model.append (imported, 0);
                break;
            }

            case Action::undo:
            case Action::redo:
            {
                const auto forward = action == Action::redo;
                forward ? editor->redo() : editor->undo();
                // Finishes the open edit in the model as part of the call, so no commitOpenEdit is
                // needed here.
                model.stepThroughHistory (forward);
                break;
            }
        }

        // The editor's own tick, which refreshes its copy while nothing is edited.
        editor->timerCallback();
    }

    bool agrees (const char* after)
    {
        const auto notes = notesOf (processor);
        // Only whether there is anything to undo or redo is compared, not how much; a wrong number
        // of steps comes out when runAndCompare walks the history to both ends.
        const auto same = notes == model.list
                       && processor.history.canUndo() == ! model.undoLists.empty()
                       && processor.history.canRedo() == ! model.redoLists.empty();

        if (! same)
        {
            // The log lists every action with its choice, which is enough to write the sequence
            // down as a case of its own.
            ADD_FAILURE() << "after " << after << ", in: " << log.joinIntoString (", ") << "\n"
                          << ::testing::PrintToString (notes) << "\n expected "
                          << ::testing::PrintToString (model.list) << "\n can undo "
                          << processor.history.canUndo() << " redo " << processor.history.canRedo()
                          << ", expected " << model.undoLists.size() << " and " << model.redoLists.size();
        }

        return same;
    }

    /** Runs the actions, then goes all the way back and forward again, comparing at every step. */
    bool runAndCompare (const std::vector<std::pair<Action, int>>& actions)
    {
        startOver();

        for (const auto& [action, choice] : actions)
        {
            run (action, choice);
            if (! agrees (nameOf (action)))
                return false;
        }

        for (const auto forward : { false, true })
        {
            // The step of an edit counts towards the action that opened it, so n actions make at
            // most n steps. With n + 2 rounds the walk reaches the end and tries further undos or
            // redos on an empty stack.
            for (int i = 0; i < (int) actions.size() + 2; ++i)
            {
                run (forward ? Action::redo : Action::undo, 0);
                if (! agrees (forward ? "the final redos" : "the final undos"))
                    return false;
            }
        }

        return true;
    }
};

// In the first case the list becomes Intro, Dm, the new note and C, and the pass stores Intro and
// Dm. Return then stores Intro, Dm and C. Two undos go through these lists in turn, and two redos
// bring Verse back at index 2, before the C that was stepped first.
TEST_F (HistoryAgainstAModel, ANewNoteTypedWhileAPassAddsItsChords)
{
    // The pass's chord lands after the note being typed; both steps stay exact.
    const std::vector<std::pair<Action, int>> cases[] = {
        { { Action::beginNewNote, 4 }, { Action::batchOfANewPass, 0 }, { Action::type, 2 }, { Action::pressReturn, 0 },
          { Action::undo, 0 }, { Action::undo, 0 }, { Action::redo, 0 }, { Action::redo, 0 } },
        { { Action::beginNewNote, 4 }, { Action::batchOfANewPass, 0 }, { Action::pressEscape, 0 }, { Action::undo, 0 },
          { Action::redo, 0 } },
        { { Action::batchOfANewPass, 0 }, { Action::beginNewNote, 4 }, { Action::batchOfThisPass, 1 },
          { Action::type, 4 }, { Action::pressReturn, 0 }, { Action::undo, 0 }, { Action::undo, 0 }, { Action::redo, 0 } },
        { { Action::beginNewNote, 4 }, { Action::type, 2 }, { Action::import, 1 }, { Action::deleteNote, 2 },
          { Action::undo, 0 }, { Action::undo, 0 }, { Action::undo, 0 } },
    };

    // In the last case the delete first keeps the typed Verse and then removes it, as it is at
    // index 2 of five. Its three undos take back the delete, the typed note and the import.
    for (const auto& actions : cases)
        EXPECT_TRUE (runAndCompare (actions));
}

TEST_F (HistoryAgainstAModel, EverySequenceOfFourActions)
{
    // Editing an existing note, moving and redo are left to the random test, which keeps the
    // number of sequences at 9 to the fourth, or 6561; redo still runs in the closing walk.
    const Action alphabet[] = { Action::beginNewNote, Action::type, Action::pressReturn, Action::pressEscape,
                                Action::deleteNote, Action::batchOfThisPass, Action::batchOfANewPass,
                                Action::import, Action::undo };
    constexpr int n = (int) std::size (alphabet);

    for (int code = 0; code < n * n * n * n; ++code)
    {
        std::vector<std::pair<Action, int>> actions;
        // Reads the code as four digits to base 9, the lowest first: code 10 gives type, type and
        // twice a new note. The choice follows the place, 2 to 5, so typing gives "Verse", " Am ",
        // "x" and, in fourth place, an empty text.
        for (int k = 0, rest = code; k < 4; ++k, rest /= n)
            actions.push_back ({ alphabet[rest % n], k + 2 });

        // Stops at the first sequence that disagrees, since its failure has been reported and
        // thousands more would bury it.
        if (! runAndCompare (actions))
            break;
    }
}

TEST_F (HistoryAgainstAModel, RandomSequencesWithAFixedSeed)
{
    juce::Random random (20240611);

    for (int sequence = 0; sequence < 300; ++sequence)
    {
        std::vector<std::pair<Action, int>> actions;
        // The braces make the action be drawn before the choice on every compiler, so the seed
        // stands for the same sequences everywhere. Choices up to 999 cover all the remainders
        // that run takes from them.
        for (int i = 0; i < 30; ++i)
            actions.push_back ({ allActions[random.nextInt ((int) std::size (allActions))], random.nextInt (1000) });

        if (! runAndCompare (actions))
            break;
    }
}
