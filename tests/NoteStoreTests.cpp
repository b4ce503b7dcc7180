/*
 * Checks the processor's note list itself: adding, removing and changing notes by index, and the
 * two numbers that guard it. The generation changes on a restore, so a caller holding an index
 * from an older list is refused. The revision tells a reader whether its copy is out of date. Bad
 * indices and stale generations are ignored without an error, so the tests compare the whole list
 * afterwards.
 */
#include "TestHelpers.h"

namespace
{
    struct NoteStoreTest : ::testing::Test
    {
        QuillaneProcessor processor;

        void SetUp() override
        {
            processor.addNote ("Intro", false, 0.0);
            processor.addNote ("Dm", true, 4.0);
            // Before the others in time but last in the list: the order is that of adding, not of
            // position.
            processor.addNote ("Verse", false, -2.0);
        }
    };
}

TEST_F (NoteStoreTest, AddAppendsInOrderAndKeepsThePositionUnclamped)
{
    const std::vector<Note> expected { { 0.0, "Intro", false }, { 4.0, "Dm", true }, { -2.0, "Verse", false } };
    EXPECT_EQ (notesOf (processor), expected);
}

TEST_F (NoteStoreTest, RemoveMovesLaterNotesDown)
{
    processor.removeNote (0);
    const std::vector<Note> expected { { 4.0, "Dm", true }, { -2.0, "Verse", false } };
    EXPECT_EQ (notesOf (processor), expected);
}

TEST_F (NoteStoreTest, SetTextAndPositionChangeOnlyTheirField)
{
    processor.setNoteText (1, "Fmaj7");
    processor.setNotePosition (2, 7.5);
    // Setting a position clamps it, so -2.0 becomes 0.0 here, while adding a note keeps a negative
    // position as given.
    processor.setNotePosition (0, -2.0);
    const std::vector<Note> expected { { 0.0, "Intro", false }, { 4.0, "Fmaj7", true }, { 7.5, "Verse", false } };
    EXPECT_EQ (notesOf (processor), expected);
}

TEST_F (NoteStoreTest, IndicesOutOfRangeChangeNothing)
{
    const auto before = notesOf (processor);

    // With three notes, 3 is the first index past the end. The smallest int catches arithmetic on
    // the index before its range is checked.
    for (const int index : { -1, 3, 1000, std::numeric_limits<int>::min() })
    {
        processor.removeNote (index);
        processor.setNoteText (index, "x");
        processor.setNotePosition (index, 1.0);
    }

    EXPECT_EQ (notesOf (processor), before);
}

TEST_F (NoteStoreTest, AStaleGenerationChangesNothing)
{
    std::vector<Note> copy;
    const auto generation = processor.copyNotes (copy);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // Restoring the processor's own state gives the same notes back but a new generation. The
    // indices below are all valid, so the stale number alone must stop the calls.
    processor.setStateInformation (state.getData(), (int) state.getSize());

    processor.removeNote (0, generation);
    processor.setNoteText (1, "x", generation);
    processor.setNotePosition (2, 9.0, generation);
    EXPECT_EQ (notesOf (processor), copy);

    std::vector<Note> fresh;
    // The copy is taken before the removal runs, so its generation is current and the removal goes
    // through.
    processor.removeNote (0, processor.copyNotes (fresh));
    EXPECT_EQ (notesOf (processor).size(), 2u);
}

// The editor copies the list 30 times a second only when it changed: every way of
// changing it must make the next such copy take it, and nothing else may.
TEST_F (NoteStoreTest, ACopyIsTakenAgainAfterEveryChangeAndOnlyThen)
{
    const auto restore = [this]
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.setStateInformation (state.getData(), (int) state.getSize());
    };

    struct Case { const char* what; std::function<void()> apply; bool changes; };
    // The rows run in order on one processor, each on the list the last one left; "undone" takes
    // back the removal of the row before it. Setting the same text again still counts as a change,
    // whereas calls with a bad index do not.
    const Case cases[] = {
        { "nothing", [] {}, false },
        { "an index out of range", [this] { processor.removeNote (7); processor.setNoteText (-1, "x"); }, false },
        { "added", [this] { processor.addNote ("Bridge", false, 12.0); }, true },
        { "inserted", [this] { processor.insertNote (1, { 2.0, "Am", true }); }, true },
        { "removed", [this] { processor.removeNote (0); }, true },
        { "text", [this] { processor.setNoteText (0, "Chorus"); }, true },
        { "the same text again", [this] { processor.setNoteText (0, "Chorus"); }, true },
        { "position", [this] { processor.setNotePosition (1, 3.25); }, true },
        { "a batch", [this] { processor.changeNotes ([this] { processor.setNoteText (1, "G7"); processor.removeNote (2); }); }, true },
        { "through the history", [this] { processor.history.remove (0, processor.currentGeneration()); }, true },
        { "undone", [this] { processor.history.undo(); }, true },
        { "restored", restore, true },
    };

    std::vector<Note> copy;
    int generation = 0;
    // The largest value stands for a revision not seen yet, so the first call has to copy.
    auto revision = ~juce::uint64();
    ASSERT_TRUE (processor.copyNotesIfChanged (copy, generation, revision)) << "a first copy is always taken";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.apply();
        EXPECT_EQ (processor.copyNotesIfChanged (copy, generation, revision), c.changes);
        EXPECT_EQ (copy, notesOf (processor));
        EXPECT_EQ (generation, processor.currentGeneration());
        // The call above updated the revision in place, so a second call with nothing in between
        // must find the copy current.
        EXPECT_FALSE (processor.copyNotesIfChanged (copy, generation, revision)) << "nothing changed since";
    }
}
