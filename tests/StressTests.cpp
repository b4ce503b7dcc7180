// The three threads of a host at once: the audio thread processing blocks as
// fast as it can, the message thread running the editor and changing notes, and
// a state thread saving and restoring. Built with ThreadSanitizer in CI.
#include "BlockPlayHead.h"
#include "TestHelpers.h"

#include "editor/QuillaneEditor.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
    /** Every note the message thread makes has the text "n<id>:<revision>", is a
        chord when its id is odd and lies in [id, id + 1); ids only grow, so a list
        that all threads kept intact has them in increasing order. */
    juce::String noteText (int id, int revision) { return "n" + juce::String (id) + ":" + juce::String (revision); }

    int idOf (const Note& note) { return note.text.fromFirstOccurrenceOf ("n", false, false).getIntValue(); }

    bool isWellFormed (const std::vector<Note>& notes)
    {
        int previous = -1;

        for (const auto& note : notes)
        {
            const auto id = idOf (note);

            if (id <= previous || note.text != noteText (id, note.text.fromFirstOccurrenceOf (":", false, false).getIntValue())
                || note.chord != (id % 2 == 1) || ! (note.ppq >= id && note.ppq < id + 1))
                return false;

            previous = id;
        }

        return true;
    }

    struct Bounds
    {
        std::chrono::steady_clock::time_point deadline;
        bool passed() const { return std::chrono::steady_clock::now() >= deadline; }
    };
}

TEST (Stress, AudioEditorAndStateThreadsKeepSnapshotAndNotesWhole)
{
    constexpr juce::int64 maxBlocks = 5'000'000;
    constexpr int maxTicks = 200'000;
    const Bounds bounds { std::chrono::steady_clock::now() + std::chrono::seconds (2) };

    QuillaneProcessor processor;
    BlockPlayHead head;
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, 64);
    QuillaneEditor editor (processor);

    std::atomic<bool> stop { false };
    std::atomic<int> tornOnStateThread { 0 }, badLists { 0 }, badRoundTrips { 0 };
    juce::int64 blocks = 0;
    int saves = 0;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        for (; blocks < maxBlocks && ! stop.load (std::memory_order_relaxed); ++blocks)
        {
            head.block = blocks;
            processor.processBlock (buffer, midi);
        }
    });

    std::thread state ([&]
    {
        juce::MemoryBlock older;

        while (! stop.load (std::memory_order_relaxed))
        {
            if (! BlockPlayHead::isFromOneBlock (processor.copyTransport()))
                ++tornOnStateThread;

            const auto saved = saveOf (processor);
            QuillaneProcessor scratch;
            restore (scratch, saved);

            if (! isWellFormed (notesOf (scratch)))
                ++badLists;

            if (saveOf (scratch) != saved)
                ++badRoundTrips;

            // Restoring an older state replaces the list under the editor's feet.
            if (++saves % 3 == 0 && ! older.isEmpty())
                restore (processor, older);

            older = saved;
        }
    });

    int ticks = 0, nextId = 0, torn = 0, badViews = 0;
    juce::Random random (7);

    for (; ticks < maxTicks && ! bounds.passed(); ++ticks)
    {
        editor.timerCallback();

        if (! BlockPlayHead::isFromOneBlock (editor.transport))
            ++torn;

        if (! isWellFormed (editor.notesView))
            ++badViews;

        // Index-based operations name the note of the copy only while no restore
        // has replaced the list; the generation guards them as it guards the editor.
        std::vector<Note> copy;
        const auto generation = processor.copyNotes (copy);
        const auto size = (int) copy.size();
        const auto index = size > 0 ? random.nextInt (size) : 0;

        switch (random.nextInt (4))
        {
            case 0:
                if (size < 40)
                {
                    const auto id = nextId++;
                    processor.addNote (noteText (id, 0), id % 2 == 1, id);
                }
                break;
            case 1:
                processor.removeNote (index, generation);
                break;
            case 2:
                if (size > 0)
                    processor.setNoteText (index, noteText (idOf (copy[(size_t) index]), ticks), generation);
                break;
            default:
                if (size > 0)
                    processor.setNotePosition (index, idOf (copy[(size_t) index]) + random.nextDouble() * 0.99, generation);
                break;
        }
    }

    stop = true;
    audio.join();
    state.join();
    processor.setPlayHead (nullptr);

    std::printf ("[stress] %lld blocks, %d editor ticks, %d saves in about 2 s\n", (long long) blocks, ticks, saves);
    RecordProperty ("blocks", std::to_string (blocks));

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (tornOnStateThread.load(), 0);
    EXPECT_EQ (badViews, 0);
    EXPECT_EQ (badLists.load(), 0);
    EXPECT_EQ (badRoundTrips.load(), 0);
    EXPECT_TRUE (BlockPlayHead::isFromOneBlock (processor.copyTransport()));
    EXPECT_TRUE (isWellFormed (notesOf (processor)));

    // The run only proves something if the threads really overlapped.
    EXPECT_GT (blocks, 100);
    EXPECT_GT (ticks, 10);
    EXPECT_GT (saves, 10);
    EXPECT_GT (nextId, 3);
}
