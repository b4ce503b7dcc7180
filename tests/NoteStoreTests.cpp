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
    processor.setNotePosition (0, -2.0);
    const std::vector<Note> expected { { 0.0, "Intro", false }, { 4.0, "Fmaj7", true }, { 7.5, "Verse", false } };
    EXPECT_EQ (notesOf (processor), expected);
}

TEST_F (NoteStoreTest, IndicesOutOfRangeChangeNothing)
{
    const auto before = notesOf (processor);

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
    processor.setStateInformation (state.getData(), (int) state.getSize());

    processor.removeNote (0, generation);
    processor.setNoteText (1, "x", generation);
    processor.setNotePosition (2, 9.0, generation);
    EXPECT_EQ (notesOf (processor), copy);

    std::vector<Note> fresh;
    processor.removeNote (0, processor.copyNotes (fresh));
    EXPECT_EQ (notesOf (processor).size(), 2u);
}
