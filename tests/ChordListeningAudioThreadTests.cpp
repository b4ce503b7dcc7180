// The audio thread while listening: it allocates nothing, waits on no lock but
// its own transport lock, and hands audio over intact; a full FIFO drops and
// says so. The thread tests also run under ThreadSanitizer.
#include "AllocationCounting.h"
#include "ChordListeningHost.h"

#include "analysis/ListeningFifo.h"

#include <atomic>
#include <thread>

namespace
{
    /** Runs blocks of music on an audio thread while lock is held by this one, and
        tells whether they finished within the time given. */
    bool blocksFinishWhileHeld (ChordListeningHost& host, const juce::CriticalSection& lock, int milliseconds)
    {
        const auto music = host.music ({ { "Am", 4 } });
        juce::WaitableEvent done;
        std::thread audio;
        bool finished = false;

        {
            const juce::ScopedLock held (lock);
            audio = std::thread ([&]
            {
                host.play (music, 0.0);
                done.signal();
            });
            finished = done.wait (milliseconds);
        }

        audio.join();
        return finished;
    }
}

TEST (ChordListeningAudioThread, ProcessBlockWhileListeningAllocatesNothing)
{
    ChordListeningHost host;
    host.processor.setListening (true);
    const auto music = host.music ({ { "C", 4 }, { "G", 4 } });

    // A first pass lets the analysis thread make whatever it keeps.
    host.play (music, 0.0);

    EXPECT_EQ (allocationsDuring ([&] { host.play (music, 8.0); }), 0);
    EXPECT_EQ (host.processor.chordListener.droppedBlocks(), 0u);

    // The hook does see allocations on this thread.
    EXPECT_GT (allocationsDuring ([&] { sink = juce::String (music.size()).toRawUTF8(); }), 0);
}

TEST (ChordListeningAudioThread, ProcessBlockWhileListeningWaitsOnNoLockButTheTransportLock)
{
    ChordListeningHost host;
    host.processor.setListening (true);
    EXPECT_TRUE (blocksFinishWhileHeld (host, host.processor.notesLock, 20000));
    EXPECT_TRUE (blocksFinishWhileHeld (host, host.processor.getCallbackLock(), 20000));

    // The same wait does notice a lock that processBlock takes.
    EXPECT_FALSE (blocksFinishWhileHeld (host, host.processor.transportLock, 200));
}

TEST (ChordListeningAudioThread, TheFifoCarriesBlocksWholeAndInOrder)
{
    ListeningFifo fifo;
    fifo.prepare (1000, 16);
    std::vector<float> samples;
    ListeningBlock info;
    float next = 0.0f;

    // Blocks of changing sizes wrap around the ring many times; each channel
    // carries the running count plus or minus a step, so their mean is the count.
    for (int k = 0; k < 200; ++k)
    {
        const auto n = 1 + (k * 37) % 300;
        juce::AudioBuffer<float> block (2, n);

        for (int i = 0; i < n; ++i)
        {
            block.setSample (0, i, next + (float) i + 0.25f);
            block.setSample (1, i, next + (float) i - 0.25f);
        }

        ListeningBlock sent;
        sent.ppq = k;
        ASSERT_TRUE (fifo.push (block, 2, sent));
        ASSERT_TRUE (fifo.pop (info, samples));
        ASSERT_EQ (info.ppq, (double) k);
        ASSERT_EQ (info.numSamples, n);
        ASSERT_EQ (samples.size(), (size_t) n);

        for (int i = 0; i < n; ++i)
            ASSERT_EQ (samples[(size_t) i], next + (float) i) << "block " << k << ", sample " << i;

        next += (float) n;
    }

    EXPECT_FALSE (fifo.pop (info, samples));
    EXPECT_EQ (fifo.droppedBlocks(), 0u);

    // No channels: silence; more channels asked for than the block has: those it has.
    juce::AudioBuffer<float> mono (1, 4);
    mono.clear();
    mono.setSample (0, 2, 1.0f);
    ASSERT_TRUE (fifo.push (mono, 0, {}));
    ASSERT_TRUE (fifo.pop (info, samples));
    EXPECT_EQ (samples, (std::vector<float> { 0.0f, 0.0f, 0.0f, 0.0f }));
    ASSERT_TRUE (fifo.push (mono, 2, {}));
    ASSERT_TRUE (fifo.pop (info, samples));
    EXPECT_EQ (samples, (std::vector<float> { 0.0f, 0.0f, 1.0f, 0.0f }));
}

TEST (ChordListeningAudioThread, AFullFifoDropsWholeBlocksAndSaysSoWithTheNext)
{
    struct Case { int capacitySamples, capacityBlocks, blockSize, pushes, fitting; };
    const Case cases[] = { { 1000, 64, 100, 15, 10 }, { 10000, 4, 100, 9, 4 }, { 1000, 64, 1001, 3, 0 }, { 512, 8, 512, 2, 1 } };

    for (const auto& c : cases)
    {
        ListeningFifo fifo;
        fifo.prepare (c.capacitySamples, c.capacityBlocks);
        juce::AudioBuffer<float> block (2, c.blockSize);
        block.clear();
        int accepted = 0;

        for (int k = 0; k < c.pushes; ++k)
            accepted += fifo.push (block, 2, {}) ? 1 : 0;

        EXPECT_EQ (accepted, c.fitting) << c.capacitySamples << "/" << c.capacityBlocks << "/" << c.blockSize;
        EXPECT_EQ (fifo.droppedBlocks(), (juce::uint64) (c.pushes - c.fitting));

        // Emptied, the next block that fits tells how many were lost before it.
        ListeningBlock info;
        std::vector<float> samples;

        for (int k = 0; k < c.fitting; ++k)
        {
            ASSERT_TRUE (fifo.pop (info, samples));
            EXPECT_EQ (info.droppedBefore, 0u);
        }

        juce::AudioBuffer<float> small (2, 1);
        small.clear();
        ASSERT_TRUE (fifo.push (small, 2, {}));
        ASSERT_TRUE (fifo.pop (info, samples));
        EXPECT_EQ (info.droppedBefore, (juce::uint32) (c.pushes - c.fitting));
    }
}

TEST (ChordListeningAudioThread, TheFifoHandsOverBetweenThreadsWithoutLosingASample)
{
    ListeningFifo fifo;
    fifo.prepare (4096, 64);
    constexpr int total = 400000;
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        juce::AudioBuffer<float> block (1, 128);
        int written = 0;

        while (written < total)
        {
            const auto n = std::min (1 + written % 128, total - written);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 1, n);

            for (int i = 0; i < n; ++i)
                view.setSample (0, i, (float) ((written + i) % 65536));

            ListeningBlock info;
            info.ppq = written;

            if (fifo.push (view, 1, info))
                written += n;
            else
                std::this_thread::yield();
        }

        done = true;
    });

    int read = 0;
    bool intact = true;
    ListeningBlock info;
    std::vector<float> samples;

    while (read < total && intact)
    {
        if (! fifo.pop (info, samples))
        {
            std::this_thread::yield();
            continue;
        }

        intact = info.ppq == (double) read;

        for (size_t i = 0; i < samples.size() && intact; ++i)
            intact = samples[i] == (float) ((read + (int) i) % 65536);

        read += (int) samples.size();
    }

    writer.join();
    EXPECT_TRUE (intact) << "at sample " << read;
    EXPECT_EQ (read, total);
    EXPECT_TRUE (done);
}

TEST (ChordListeningAudioThread, ListeningSwitchedOnAndOffWhileAudioRuns)
{
    ChordListeningHost host;
    const auto music = host.music ({ { "F", 4 }, { "C", 4 } });
    std::atomic<bool> stop { false };
    std::atomic<int> passes { 0 };

    std::thread audio ([&]
    {
        while (! stop)
        {
            host.play (music, 8.0 * passes);
            ++passes;
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        host.processor.setListening (round % 2 == 0);
        host.processor.chordListener.deliverPending();
        EXPECT_EQ (host.processor.isListening(), round % 2 == 0);
        juce::Thread::sleep (5 + round % 7);
    }

    stop = true;
    audio.join();
    host.processor.setListening (false);
    host.processor.chordListener.deliverPending();
    EXPECT_GT (passes.load(), 0);

    for (const auto& n : notesOf (host.processor))
    {
        EXPECT_TRUE (n.chord);
        EXPECT_GE (ChordVocabulary::parse (n.text), 0) << n.text;
    }
}
