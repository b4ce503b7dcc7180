// What plug-in validators check of any plug-in: stable state blobs, an audio
// callback that neither allocates nor waits on anything but its own short
// lock, editors opened and closed under running audio, and blocks of any size.
#include "AllocationCounting.h"
#include "BlockPlayHead.h"
#include "TestHelpers.h"

#include "editor/QuillaneEditor.h"

#include <atomic>
#include <thread>

namespace
{
    struct Host
    {
        QuillaneProcessor processor;
        BlockPlayHead head;
        juce::MidiBuffer midi;

        explicit Host (int maximumBlockSize = 512)
        {
            processor.setPlayHead (&head);
            processor.prepareToPlay (48000.0, maximumBlockSize);
        }

        // Detaches the play head first: head is declared after processor, so it is destroyed
        // before it, and the processor would be left with a pointer to a dead object.
        ~Host() { processor.setPlayHead (nullptr); }

        void process (juce::AudioBuffer<float>& buffer, juce::int64 block)
        {
            // Set before the call, so that the position the processor asks for belongs to this
            // block; the last but one test expects ppqPosition to equal this number.
            head.block = block;
            processor.processBlock (buffer, midi);
        }
    };

    /** Runs blocks on an audio thread while lock is held by this one, and tells
        whether they finished within the time given. */
    bool blocksFinishWhileHeld (Host& host, const juce::CriticalSection& lock, int milliseconds)
    {
        juce::WaitableEvent done;
        std::thread audio;
        bool finished = false;

        {
            const juce::ScopedLock held (lock);
            // juce::CriticalSection lets its owning thread enter again, so the blocks must run on
            // another thread, started only once the lock is held.
            audio = std::thread ([&]
            {
                juce::AudioBuffer<float> buffer (2, 64);

                for (int k = 0; k < 100; ++k)
                    host.process (buffer, k);

                done.signal();
            });
            finished = done.wait (milliseconds);
        }

        // The lock is free by now, so blocks that were stuck on it can finish. Joining inside the
        // scope would hang for good where processBlock needs the lock.
        audio.join();
        return finished;
    }

    // Awkward values for the state blob: markup characters, text beyond ASCII, an empty text, a
    // negative position, a fraction with no exact double and a very large position. The positions
    // are not ascending, and the notes are expected back in this order.
    const std::vector<Note> fixture { { 0.0, "Intro <&> \"q\" 'x'", false }, { 2.5, "G#dim", true },
                                      { -2.0, juce::String::fromUTF8 ("Br\xc3\xbc" "cke \xe2\x99\xaf"), false },
                                      { 1.0 / 3.0, "", true }, { 1.0e12, "far", false } };

    void fill (QuillaneProcessor& p)
    {
        for (const auto& n : fixture)
            p.addNote (n.text, n.chord, n.ppq);
    }
}

TEST (HostStyle, SavingTwiceWithoutAChangeGivesTheSameBytes)
{
    QuillaneProcessor p;
    fill (p);
    const auto first = saveOf (p);
    EXPECT_EQ (saveOf (p), first);

    // Operations that change nothing, and a restore of the state itself.
    p.setNoteText (99, "x");
    p.removeNote (-1);
    restore (p, first);
    EXPECT_EQ (saveOf (p), first);

    // A fresh processor has nothing left over from p, so equal bytes show that the blob alone
    // carries all that a save writes.
    QuillaneProcessor other;
    restore (other, first);
    EXPECT_EQ (saveOf (other), first);
}

TEST (HostStyle, ProcessBlockAllocatesNothing)
{
    Host host;
    juce::AudioBuffer<float> buffer (2, 512);

    EXPECT_EQ (allocationsDuring ([&]
    {
        for (int k = 0; k < 200; ++k)
            host.process (buffer, k);
    }), 0);

    // The hook does see allocations on this thread.
    EXPECT_GT (allocationsDuring ([&] { sink = juce::String (buffer.getNumSamples()).toRawUTF8(); }), 0);
}

TEST (HostStyle, ProcessBlockWaitsOnNoLockButTheTransportLock)
{
    // The 10000 ms are only a ceiling, as the wait ends with the last block; the 100 ms below are
    // waited out in full, because that call has to fail.
    Host host;
    EXPECT_TRUE (blocksFinishWhileHeld (host, host.processor.notesLock, 10000));
    EXPECT_TRUE (blocksFinishWhileHeld (host, host.processor.getCallbackLock(), 10000));

    // The same wait does notice a lock that processBlock takes.
    EXPECT_FALSE (blocksFinishWhileHeld (host, host.processor.transportLock, 100));
    EXPECT_TRUE (BlockPlayHead::isFromOneBlock (host.processor.copyTransport()));
}

TEST (HostStyle, StateAndNoteOperationsNeverWaitOnTheTransportLock)
{
    QuillaneProcessor p;
    fill (p);
    juce::WaitableEvent done;
    std::thread state;

    {
        const juce::ScopedLock held (p.transportLock);
        state = std::thread ([&]
        {
            restore (p, saveOf (p));
            p.addNote ("x", false, 1.0);
            p.setNoteText (0, "y");
            p.setNotePosition (0, 2.0);
            p.removeNote (0);
            done.signal();
        });
        // EXPECT rather than ASSERT: an early return would destroy a thread that is not joined,
        // which ends the program.
        EXPECT_TRUE (done.wait (10000));
    }

    state.join();
}

TEST (HostStyle, TheEditorTickNeverHoldsBothLocks)
{
    QuillaneProcessor p;
    QuillaneEditor editor (p);
    juce::WaitableEvent notesHeld;
    std::atomic<bool> transportFree { false };

    // The tick copies the transport first, then waits here for the notes; while
    // it waits, the transport lock must be free.
    std::thread holder ([&]
    {
        const juce::ScopedLock held (p.notesLock);
        notesHeld.signal();
        juce::Thread::sleep (200);
        // Only tries the lock: if the tick did hold it while waiting for the notes, a blocking
        // lock here would deadlock the two threads instead of failing the test.
        const juce::ScopedTryLock attempt (p.transportLock);
        transportFree = attempt.isLocked();
    });

    // Without this the tick could run before the holder has the notes, and would meet no wait at
    // all.
    notesHeld.wait();
    editor.timerCallback();
    holder.join();
    EXPECT_TRUE (transportFree);
}

TEST (HostStyle, EditorsOpenAndCloseWhileAudioRuns)
{
    Host host;
    fill (host.processor);
    std::atomic<bool> stop { false };
    // Not atomic: only the audio thread touches it until join, and it is read after that.
    juce::int64 blocks = 0;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);

        while (! stop.load (std::memory_order_relaxed))
            host.process (buffer, blocks++);
    });

    for (int round = 0; round < 30; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> opened (host.processor.createEditorIfNeeded());
        auto* editor = dynamic_cast<QuillaneEditor*> (opened.get());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (host.processor.getActiveEditor(), opened.get());

        editor->timerCallback();
        EXPECT_TRUE (BlockPlayHead::isFromOneBlock (editor->transport));
        EXPECT_EQ (editor->notesView, notesOf (host.processor));

        if (round % 10 == 0)
            editor->createComponentSnapshot (editor->getLocalBounds());

        opened.reset();
        EXPECT_EQ (host.processor.getActiveEditor(), nullptr);
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks, 0);
}

TEST (HostStyle, BlocksOfAnySizePassThroughAndCaptureTheTransport)
{
    struct Case { int channels, samples; };
    const Case cases[] = { { 2, 0 }, { 2, 1 }, { 2, 64 }, { 2, 4096 }, { 1, 17 }, { 0, 32 }, { 8, 513 } };

    // Prepared for 64 samples, so the cases of 4096 and 513 go beyond what was announced.
    Host host (64);
    juce::int64 block = 1;

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (c.channels, c.samples);

        // Neighbouring channels start 1.0 apart, with -0.5 for channel 0 and 0.5 for channel 1, so
        // silenced or swapped channels would show.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.samples; ++i)
                buffer.setSample (ch, i, (float) (ch * 1000 + i) * 0.001f - 0.5f);

        juce::AudioBuffer<float> before (buffer);
        // Each case gets a new number, from 2 up, so a call that captured nothing would be caught
        // holding the one before.
        host.process (buffer, ++block);

        const auto t = host.processor.copyTransport();
        EXPECT_EQ (t.ppqPosition, (double) block) << c.channels << " x " << c.samples;
        EXPECT_TRUE (BlockPlayHead::isFromOneBlock (t));

        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), before.getReadPointer (ch), sizeof (float) * (size_t) c.samples), 0)
                << c.channels << " x " << c.samples << ", channel " << ch;
    }
}

// Found by fuzzing: a byte damaged into a malformed UTF-8 lead byte sent the
// framework's XML parser past the end of the blob's text.
TEST (HostStyle, DamagedStateBlobsLeaveTheNotesUntouched)
{
    QuillaneProcessor p;
    fill (p);
    const auto good = saveOf (p);

    // Leaves out the first eight bytes, which stand before the XML text, and the last, the zero
    // that ends it, as in the array below.
    for (size_t i = 8; i + 1 < good.getSize(); ++i)
    {
        for (const auto damage : { 0xfb, 0xc3, 0xf0 })
        {
            auto damaged = good;
            static_cast<juce::uint8*> (damaged.getData())[i] = (juce::uint8) damage;
            restore (p, damaged);
            // Stops at the first failure, because p is used again for each blob and changed notes
            // would fail the later rounds too.
            ASSERT_EQ (notesOf (p), fixture) << "byte " << i << " set to " << damage;
        }
    }

    const juce::uint8 found[] = { 0x56, 0x43, 0x32, 0x21, 0x2f, 0, 0, 0, '<', '?', 'x', 'm', 'l', ' ', 'v', 'e', 'r', 's',
                                  'i', 'o', 'n', '=', '"', '1', '.', '0', '"', ' ', 'e', 'n', 'c', 'o', 'd', 'i', 'n', 'g',
                                  '=', '"', 'U', 'T', 'F', '-', '8', '"', '?', '>', ' ', '<', 'O', 't', 'h', 'e', 0xfb, '/', '>', 0 };
    p.setStateInformation (found, (int) sizeof (found));
    EXPECT_EQ (notesOf (p), fixture);
}
