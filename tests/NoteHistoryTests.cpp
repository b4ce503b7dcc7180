/*
 * Checks the undo history a processor keeps over its notes and song key, and the notices its
 * changes send to the host. A step is made either through the history, which changes the list
 * itself, or on the processor first and then recorded, as for a note typed live. Steps carry the
 * generation of the list they were begun on; a restore starts a new generation, empties the
 * history and makes older steps fail. The tests compare whole lists after undo and redo, since an
 * index that is off by one shows up there.
 */
#include "TestHelpers.h"
#include "analysis/ListeningSession.h"
#include "plugin/SavedState.h"

#include <functional>

namespace
{
    const std::vector<Note> threeNotes { { 0.0, "Intro", false }, { 4.0, "Am", true }, { 8.0, "Verse", false } };

    struct HistoryTest : ::testing::Test
    {
        QuillaneProcessor processor;
        // Refers into the processor, so it has to be declared after it.
        NoteHistory& history = processor.history;

        void SetUp() override
        {
            // Added past the history, so a test starts with three notes and nothing to undo.
            for (const auto& n : threeNotes)
                processor.addNote (n.text, n.chord, n.ppq);
        }

        /** Undoes, expects `before`; redoes, expects `after`. */
        void expectUndoRedo (const std::vector<Note>& before, const std::vector<Note>& after)
        {
            // A failed assertion leaves this helper but not the test that called it. The step is
            // in place again at the end, so the next one can build on it.
            ASSERT_TRUE (history.undo());
            EXPECT_EQ (notesOf (processor), before);
            ASSERT_TRUE (history.redo());
            EXPECT_EQ (notesOf (processor), after);
        }
    };
}

TEST_F (HistoryTest, EachKindOfStepIsUndoneAndRedone)
{
    // One value serves the whole test, because steps, undo and redo leave the generation alone.
    const auto gen = processor.currentGeneration();
    auto expected = threeNotes;

    // Added live by the editor, then recorded with its text.
    processor.addNote ("Bridge", false, 12.0);
    // Recording does not insert anything: the note is already at index 3, and the history just
    // learns how to take it out and put it back.
    history.recordAddedNote (3, { 12.0, "Bridge", false }, gen);
    auto before = expected;
    expected.push_back ({ 12.0, "Bridge", false });
    expectUndoRedo (before, expected);

    before = expected;
    ASSERT_TRUE (history.setText (0, "Intro (4 bars)", gen));
    expected[0].text = "Intro (4 bars)";
    expectUndoRedo (before, expected);

    before = expected;
    // Takes out "Am", so from here on index 1 is "Verse".
    ASSERT_TRUE (history.remove (1, gen));
    expected.erase (expected.begin() + 1);
    expectUndoRedo (before, expected);

    before = expected;
    EXPECT_FALSE (history.move (0, -3.0, gen)) << "below 0 is 0, where the note already is: no step";
    ASSERT_TRUE (history.move (1, 9.5, gen));
    expected[1].ppq = 9.5;
    expectUndoRedo (before, expected);

    before = expected;
    history.append ({ { 16.0, "C", true }, { 20.0, "Outro", false } }, "Import");
    expected.push_back ({ 16.0, "C", true });
    expected.push_back ({ 20.0, "Outro", false });
    expectUndoRedo (before, expected);

    before = expected;
    // The pairs need not be in index order. Index 3 is the "C" of the import by now: Intro, Verse,
    // Bridge, C, Outro. Both texts change in one step.
    ASSERT_TRUE (history.setTexts ({ { 3, "Db" }, { 0, "Intro" } }, "Transpose", gen));
    expected[3].text = "Db";
    expected[0].text = "Intro";
    expectUndoRedo (before, expected);

    // All the way back.
    while (history.canUndo())
        history.undo();

    // Six steps have come off, one for each change above; the refused move left none.
    EXPECT_EQ (notesOf (processor), threeNotes);
}

TEST_F (HistoryTest, UndoOfAMoveBringsBackANegativePositionExactly)
{
    processor.addNote ("Pickup", false, -4.0);
    // The step is recorded with the note as it was before the move. Setting a position clamps it
    // to 0, so an undo that went that way would give 0.0 and not -4.0.
    history.recordMove (3, { -4.0, "Pickup", false }, 2.0, processor.currentGeneration());
    processor.setNotePosition (3, 2.0);

    ASSERT_TRUE (history.undo());
    EXPECT_EQ (notesOf (processor)[3], (Note { -4.0, "Pickup", false }));
}

TEST_F (HistoryTest, ANewChangeAfterAnUndoClearsTheRedoList)
{
    history.remove (0, processor.currentGeneration());
    history.undo();
    ASSERT_TRUE (history.canRedo());

    history.setText (1, "Dm", processor.currentGeneration());
    EXPECT_FALSE (history.canRedo());
    EXPECT_FALSE (history.redo());
}

TEST_F (HistoryTest, ARestoreClearsTheHistoryAndStaleStepsTouchNothing)
{
    const auto gen = processor.currentGeneration();
    history.remove (0, gen);
    // Saved after the removal, so the restore brings back the same two notes. Index 0 is valid in
    // the new list, which leaves the generation as the one reason for the steps below to be
    // refused.
    const auto saved = saveOf (processor);

    restore (processor, saved);
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.undo());

    // Steps begun on the old list are not recorded and change nothing.
    EXPECT_FALSE (history.setText (0, "x", gen));
    EXPECT_FALSE (history.remove (0, gen));
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { threeNotes[1], threeNotes[2] }));
    EXPECT_FALSE (history.canUndo());
}

TEST_F (HistoryTest, BatchesOfOnePassJoinOneStep)
{
    // The last argument is the pass: batches with the same number, one right after the other,
    // share a step. The list is now 6 long; the first undo takes off "F" of pass 8, leaving 5, and
    // the second takes off "C" and "G" together.
    history.append ({ { 12.0, "C", true } }, "Listen", 7);
    history.append ({ { 13.0, "G", true } }, "Listen", 7);
    history.append ({ { 14.0, "F", true } }, "Listen", 8);

    ASSERT_TRUE (history.undo());
    EXPECT_EQ (notesOf (processor).size(), 5u);
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (notesOf (processor), threeNotes);

    // Anything in between starts a new step.
    history.append ({ { 12.0, "C", true } }, "Listen", 9);
    history.setText (0, "Start", processor.currentGeneration());
    history.append ({ { 13.0, "G", true } }, "Listen", 9);
    history.undo();
    // The three notes and "C" remain. Had "G" joined the earlier batch across the text change, its
    // undo would have taken "C" too.
    EXPECT_EQ (notesOf (processor).size(), 4u);
}

TEST_F (HistoryTest, TheStepsAroundALiveNoteLeaveItOut)
{
    const auto gen = processor.currentGeneration();
    using List = std::vector<Note>;
    const Note intro = threeNotes[0], am = threeNotes[1], verse = threeNotes[2];
    const Note c { 12.0, "C", true }, g { 13.0, "G", true }, live { 2.0, "", false };

    // A pass whose second batch comes while a new note is typed, after it, is still one step.
    history.append ({ c }, "Listen", 1);
    processor.addNote (live.text, live.chord, live.ppq);
    // Tells the history which note is still being typed. From now on it has to keep that index
    // right while other steps shift the list, and keep the note out of those steps.
    history.beginLiveNote (4, gen);
    history.append ({ g }, "Listen", 1);
    // Removing "Intro" moves the live note from index 4 to 3.
    ASSERT_TRUE (history.remove (0, gen));
    EXPECT_EQ (notesOf (processor), List ({ am, verse, c, live, g }));

    // Steps taken back around it keep it where it is, and it is no step's to change.
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (notesOf (processor), List ({ intro, am, verse, c, live, g }));
    // The joined pass now lies on both sides of the live note, with "C" at 3 and "G" at 5, so its
    // undo cannot simply cut one run out of the list.
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (notesOf (processor), List ({ intro, am, verse, live }));
    EXPECT_FALSE (history.remove (3, gen));
    EXPECT_FALSE (history.move (3, 6.0, gen));
    ASSERT_TRUE (history.redo());
    EXPECT_EQ (notesOf (processor), List ({ intro, am, verse, live, c, g })) << "put back after it, as appended";

    // Kept with its text, it is one step of its own, where it now is.
    const Note bridge { 2.0, "Bridge", false };
    processor.setNoteText (3, bridge.text, gen);
    history.recordAddedNote (3, bridge, gen);
    // Recording the note ended its live state, so there is nothing left to drop.
    EXPECT_FALSE (history.dropLiveNote());
    // The bridge comes off first although it stands before "C" and "G": its step was recorded
    // after the pass. The redo below runs the other way, putting the pass back and then the bridge
    // at index 3 before it.
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (notesOf (processor), List ({ intro, am, verse, c, g }));
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (notesOf (processor), threeNotes);
    ASSERT_TRUE (history.redo());
    ASSERT_TRUE (history.redo());
    EXPECT_EQ (notesOf (processor), List ({ intro, am, verse, bridge, c, g }));

    // Dropped, it leaves the steps made meanwhile exact.
    processor.addNote (live.text, live.chord, live.ppq);
    history.beginLiveNote (6, gen);
    history.append ({ c }, "Import");
    // The import was appended at index 7 while the live note held 6. Dropping the live note moves
    // the import to 6, and the undo must find it there and not remove the wrong "C" or run off the
    // end.
    EXPECT_TRUE (history.dropLiveNote());
    EXPECT_EQ (notesOf (processor), List ({ intro, am, verse, bridge, c, g, c }));
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (notesOf (processor), List ({ intro, am, verse, bridge, c, g }));
}

namespace
{
    // Counts the notices that say non-parameter state changed, which is how a host learns that its
    // project needs saving. Other kinds of notice are not counted.
    struct ChangeCounter : juce::AudioProcessorListener
    {
        int stateChanges = 0;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            stateChanges += details.nonParameterStateChanged ? 1 : 0;
        }
    };
}

namespace
{
    /** Counts the host's notices and keeps what a save made at each one holds, as a
        host that saves as soon as it hears of a change would. */
    struct SavingHost : juce::AudioProcessorListener
    {
        // Registers itself for its whole lifetime, so it has to be destroyed before the processor.
        // Declaring it after the processor ensures that.
        explicit SavingHost (QuillaneProcessor& p) : processor (p) { processor.addListener (this); }
        ~SavingHost() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (! details.nonParameterStateChanged)
                return;

            // The save runs inside the notice, while the changing call is still under way. A
            // notice sent before the last note of a step was in would therefore leave a partial
            // list here.
            const auto blob = saveOf (processor);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
            // A blob that cannot be read counts as an empty list, which keeps one entry for each
            // notice.
            saved.push_back (xml != nullptr ? SavedState::notesFromXml (*xml) : std::vector<Note>());
        }

        QuillaneProcessor& processor;
        std::vector<std::vector<Note>> saved;
    };
}

TEST (HostNotification, AStepOfManyNotesTellsTheHostOnceWhenItIsWhole)
{
    const std::vector<Note> chart { { 0.0, "C", true }, { 4.0, "F", true }, { 8.0, "G", true } };

    struct Case
    {
        const char* step;
        bool chartFirst;
        std::function<void (NoteHistory&)> make;
        size_t noticesToMake;
    };

    // Three batches send three notices, as each is a finished change when it arrives, but they
    // share pass 4 and so undo with a single one. The other two rows change several notes and send
    // one notice.
    const Case cases[] = {
        { "an import", false, [&] (NoteHistory& h) { h.append (chart, "Import"); }, 1 },
        { "a pass in three batches", false, [&] (NoteHistory& h) { for (const auto& n : chart) h.append ({ n }, "Listen", 4); }, 3 },
        { "a transposition", true,
          [] (NoteHistory& h) { h.setTexts ({ { 0, "C#" }, { 1, "F#" }, { 2, "G#" } }, "Transpose", QuillaneProcessor::anyGeneration); }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        QuillaneProcessor processor;

        // The transposition needs chords to work on. They go in before the host listens and past
        // the history, so they add neither a notice nor a step.
        if (c.chartFirst)
            for (const auto& n : chart)
                processor.insertNote ((int) notesOf (processor).size(), n);

        const auto before = notesOf (processor);
        SavingHost host (processor);

        c.make (processor.history);
        const auto after = notesOf (processor);
        ASSERT_NE (after, before);
        // Also guards the next line, since back() on an empty list is undefined.
        ASSERT_EQ (host.saved.size(), c.noticesToMake);
        EXPECT_EQ (host.saved.back(), after);

        ASSERT_TRUE (processor.history.undo());
        ASSERT_EQ (host.saved.size(), c.noticesToMake + 1);
        EXPECT_EQ (host.saved.back(), before);

        ASSERT_TRUE (processor.history.redo());
        ASSERT_EQ (host.saved.size(), c.noticesToMake + 2);
        EXPECT_EQ (host.saved.back(), after);
    }
}

TEST (ListeningHandOver, BeatsReadFromTheLaneInPlaceJoinTheirPassInOrder)
{
    using CV = ChordVocabulary::Quality;
    // The first argument is the root in semitones above C, so 5 is F, 7 is G, 9 is A and 2 is D.
    const int c = ChordVocabulary::indexOf (0, CV::major), f = ChordVocabulary::indexOf (5, CV::major),
              g = ChordVocabulary::indexOf (7, CV::major), am = ChordVocabulary::indexOf (9, CV::minor),
              dm = ChordVocabulary::indexOf (2, CV::minor);
    const auto chord = [] (double ppq, int index) { return Note { ppq, ChordVocabulary::symbolOf (index), true }; };

    QuillaneProcessor processor;
    processor.addNote ("Intro", false, 0.0);
    ListeningSession session;
    // The session gets at the lane through these two functions alone: one lets it read the notes
    // there, the other appends a batch under a step name and pass number.
    const ListeningSession::LaneReader readLane = [&] (const auto& read) { processor.readLane (read); };
    const ListeningSession::NotesSink addNotes = [&] (const std::vector<Note>& batch, const juce::String& name, int pass)
    {
        processor.appendNotes (batch, name, pass);
    };

    // The first pass over two hand-overs; the third ends it and starts the next.
    const std::vector<RecognisedBeat> handOvers[] = {
        { { 1, 1, 0.0, 1.0, c }, { 1, 1, 1.0, 1.0, c }, { 1, 1, 2.0, 1.0, f } },
        { { 1, 1, 3.0, 1.0, g } },
        { { 1, 1, 4.0, 1.0, c }, { 2, 2, 8.0, 1.0, am }, { 2, 2, 9.0, 1.0, dm } },
    };

    for (const auto& beats : handOvers)
        session.add (beats, readLane, addNotes);

    const Note intro { 0.0, "Intro", false };
    // The C at beat 1 repeats the chord before it and adds no note, while the C at beat 4 follows
    // G and does. That last one arrives in the third hand-over but still belongs to the first
    // pass.
    const std::vector<Note> firstPass { intro, chord (0.0, c), chord (2.0, f), chord (3.0, g), chord (4.0, c) };
    auto bothPasses = firstPass;
    bothPasses.push_back (chord (8.0, am));
    bothPasses.push_back (chord (9.0, dm));
    EXPECT_EQ (notesOf (processor), bothPasses);

    // One undo takes off both chords of the second pass, the next all four of the first, though
    // they came in three hand-overs. "Intro" stays, as it was added past the history.
    ASSERT_TRUE (processor.history.undo());
    EXPECT_EQ (notesOf (processor), firstPass);
    ASSERT_TRUE (processor.history.undo());
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { intro }));
    EXPECT_FALSE (processor.history.canUndo());

    ASSERT_TRUE (processor.history.redo());
    ASSERT_TRUE (processor.history.redo());
    EXPECT_EQ (notesOf (processor), bothPasses);
}

TEST (HostNotification, EveryChangeToTheNotesTellsTheHostAndARestoreDoesNot)
{
    QuillaneProcessor processor;
    ChangeCounter counter;
    processor.addListener (&counter);

    processor.addNote ("Intro", false, 0.0);
    processor.setNoteText (0, "Verse");
    processor.setNotePosition (0, 4.0);
    processor.insertNote (0, { 1.0, "C", true });
    processor.removeNote (1);
    // One notice for each of the five calls above.
    EXPECT_EQ (counter.stateChanges, 5);

    processor.history.undo();   // nothing to undo
    processor.removeNote (5);   // out of range: no change
    processor.setNoteText (3, "x");
    restore (processor, saveOf (processor));
    EXPECT_EQ (counter.stateChanges, 5);

    processor.history.append ({ { 2.0, "Dm", true } }, "Import");
    processor.history.undo();
    processor.history.redo();
    // An append, its undo and its redo are one notice each: 5 + 3 = 8.
    EXPECT_EQ (counter.stateChanges, 8);

    // The counter is declared after the processor and so destroyed first; without this the
    // processor would keep a pointer to a dead listener.
    processor.removeListener (&counter);
}

TEST (SongKey, SettingItIsOneStepThatTellsTheHost)
{
    QuillaneProcessor p;
    ChangeCounter changes;
    // Comes before the listener is added, so it is a step to undo but not a counted notice.
    p.history.append ({ { 0.0, "C", true } }, "Import");
    p.addListener (&changes);

    const auto g = MusicalKey::fromName ("G major"), e = MusicalKey::fromName ("E minor");
    EXPECT_TRUE (p.history.setKey (g));
    EXPECT_FALSE (p.history.setKey (g)) << "the same key again is no step";
    EXPECT_TRUE (p.history.setKey (e));
    EXPECT_EQ (changes.stateChanges, 2);

    EXPECT_TRUE (p.history.undo());
    EXPECT_EQ (p.getSongKey(), g);
    EXPECT_TRUE (p.history.undo());
    // Undoing the first key goes back to having none, not to some default key.
    EXPECT_FALSE (p.getSongKey());
    EXPECT_TRUE (p.history.undo()) << "the import's own step is still there";
    EXPECT_TRUE (notesOf (p).empty());
    EXPECT_TRUE (p.history.redo());
    EXPECT_TRUE (p.history.redo());
    // Two redos bring back the import and G major; the step to E minor is still waiting to be
    // redone.
    EXPECT_EQ (p.getSongKey(), g);
    EXPECT_EQ (notesOf (p).size(), 1u);
    // Two keys set, three undos and two redos make 7; the refused second G major sent nothing.
    EXPECT_EQ (changes.stateChanges, 7);

    // A restore replaces the key with the project's, and the history with it.
    restore (p, wrapXml ("<QuillaneState/>"));
    EXPECT_FALSE (p.getSongKey());
    EXPECT_FALSE (p.history.canUndo());
    EXPECT_EQ (changes.stateChanges, 7);

    p.removeListener (&changes);
}
