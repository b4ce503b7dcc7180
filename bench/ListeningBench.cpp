#include "analysis/ChordRecogniser.h"
#include "plugin/QuillaneProcessor.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <pthread.h>
#include <sched.h>
#include <cstring>
#include <vector>

namespace
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;

    struct StandingPlayHead : juce::AudioPlayHead
    {
        PositionInfo info;
        juce::Optional<PositionInfo> getPosition() const override { return info; }
    };

    /** A minute of an A minor chord with overtones and a little noise, as music gives the analysis. */
    std::vector<float> chordMusic (double seconds)
    {
        std::vector<float> audio ((size_t) (seconds * sampleRate));
        juce::Random random (7);

        for (size_t i = 0; i < audio.size(); ++i)
        {
            const auto t = (double) i / sampleRate;
            double v = 0.0;

            for (const auto note : { 45, 57, 60, 64, 69 })
                for (int h = 1; h <= 5; ++h)
                    v += 0.02 * std::pow (0.6, h - 1) * std::sin (2.0 * juce::MathConstants<double>::pi * h * 440.0 * std::pow (2.0, (note - 69) / 12.0) * t);

            audio[i] = (float) v + 0.01f * (random.nextFloat() - 0.5f);
        }

        return audio;
    }

    /** The start of chordMusic in both channels of one block. */
    juce::AudioBuffer<float> stereoChordBlock()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        const auto music = chordMusic (1.0);

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, music.data(), blockSize);

        return block;
    }

    /** The timed loop of a hand-over benchmark: one handOver per iteration and,
        well before the ring fills, an untimed catchUp of the reading thread.
        Returns the blocks handed over. */
    template <typename HandOver, typename CatchUp>
    int handOverBlocks (benchmark::State& state, HandOver&& handOver, CatchUp&& catchUp)
    {
        int blocks = 0;

        for (auto _ : state)
        {
            handOver();

            if (++blocks % 128 == 0)
            {
                state.PauseTiming();
                catchUp();
                state.ResumeTiming();
            }
        }

        return blocks;
    }

    /** Threads started while this stands run on one core, and the calling
        thread, after writerCore(), on another: both hand-over benchmarks then
        cross the same pair of cores, wherever the scheduler would have put them. */
    class TwoCores
    {
    public:
        TwoCores()
        {
            CPU_ZERO (&original);
            pthread_getaffinity_np (pthread_self(), sizeof (original), &original);

            for (size_t cpu = 0; cpu < CPU_SETSIZE && (writer < 0 || reader < 0); ++cpu)
                if (CPU_ISSET (cpu, &original))
                    (writer < 0 ? writer : reader) = (int) cpu;

            pinCallerTo (reader);
        }

        ~TwoCores() { pthread_setaffinity_np (pthread_self(), sizeof (original), &original); }

        void writerCore() { pinCallerTo (writer); }

    private:
        void pinCallerTo (int cpu)
        {
            if (writer < 0 || reader < 0)
                return; // one core: nothing to choose

            cpu_set_t only;
            CPU_ZERO (&only);
            CPU_SET ((size_t) cpu, &only);
            pthread_setaffinity_np (pthread_self(), sizeof (only), &only);
        }

        cpu_set_t original;
        int writer = -1, reader = -1;
    };

    /** A plain copy of each block, both channels, into a ring that another
        thread drains the way the analysis drains the listening FIFO. */
    class RingReadOnAnotherThread : private juce::Thread
    {
    public:
        RingReadOnAnotherThread() : juce::Thread ("ring reader")
        {
            ring.resize ((size_t) fifo.getTotalSize());
            startThread();
        }

        ~RingReadOnAnotherThread() override { stopThread (-1); }

        void push (const juce::AudioBuffer<float>& block) noexcept
        {
            const auto n = block.getNumSamples();
            auto offset = 0;

            for (int ch = 0; ch < block.getNumChannels(); ++ch)
            {
                const auto scope = fifo.write (n);
                std::memcpy (ring.data() + scope.startIndex1, block.getReadPointer (ch), sizeof (float) * (size_t) scope.blockSize1);

                if (scope.blockSize2 > 0)
                    std::memcpy (ring.data() + scope.startIndex2, block.getReadPointer (ch, scope.blockSize1), sizeof (float) * (size_t) scope.blockSize2);

                offset += scope.blockSize1 + scope.blockSize2;
            }

            written += offset;
        }

        void waitUntilDrained() const
        {
            while (fifo.getNumReady() > 0)
                juce::Thread::sleep (1);
        }

        /** Samples that did not fit; the comparison only holds while this is 0. */
        int lost (int pushedSamples) const noexcept { return pushedSamples - written; }

    private:
        void run() override
        {
            std::vector<float> taken ((size_t) blockSize);

            while (! threadShouldExit())
            {
                while (fifo.getNumReady() >= blockSize)
                {
                    const auto scope = fifo.read (blockSize);
                    std::copy_n (ring.data() + scope.startIndex1, scope.blockSize1, taken.data());
                    std::copy_n (ring.data() + scope.startIndex2, scope.blockSize2, taken.data() + scope.blockSize1);
                    benchmark::DoNotOptimize (taken.data());
                }

                wait (ChordListener::pollMilliseconds);
            }
        }

        // The same span of audio as the listening FIFO, in both channels.
        juce::AbstractFifo fifo { (int) (2 * sampleRate * ChordListener::fifoSeconds) + 1 };
        std::vector<float> ring;
        int written = 0; // audio thread only
    };
}

// Any listening has to move the block to another core, and that costs more
// than the copy itself: the ring's lines come back from the cache of the core
// that read them. This is the plain copy made under those conditions.
static void BM_CopyBlockToAnotherThread (benchmark::State& state)
{
    TwoCores cores;
    RingReadOnAnotherThread ring;
    cores.writerCore();
    const auto block = stereoChordBlock();

    const auto blocks = handOverBlocks (state, [&] { ring.push (block); }, [&] { ring.waitUntilDrained(); });

    if (ring.lost (blocks * 2 * blockSize) > 0)
        state.SkipWithError ("samples were lost, so not every block was handed over");
}
BENCHMARK (BM_CopyBlockToAnotherThread)->Iterations (100000);

// processBlock while listening: the block goes into the FIFO besides the
// transport capture. The transport stands, so the analysis thread only drains
// the FIFO, and the time is that of the hand-over itself, measured in the same
// way as the plain copy to another thread above.
static void BM_ProcessBlockListening (benchmark::State& state)
{
    TwoCores cores;
    QuillaneProcessor processor;
    StandingPlayHead playHead;
    playHead.info.setBpm (120.0);
    playHead.info.setPpqPosition (0.0);
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setListening (true); // starts the analysis thread
    cores.writerCore();

    auto block = stereoChordBlock();
    juce::MidiBuffer midi;

    handOverBlocks (state,
                    [&] { processor.processBlock (block, midi); benchmark::DoNotOptimize (block.getWritePointer (0)); },
                    [&] { processor.chordListener.waitUntilAnalysed (10000); });

    if (processor.chordListener.droppedBlocks() > 0)
        state.SkipWithError ("blocks were dropped, so not every block was handed over");

    processor.setListening (false);
    processor.setPlayHead (nullptr);
}
// A fixed count: each catching-up waits for the analysis thread's next look at the FIFO.
BENCHMARK (BM_ProcessBlockListening)->Iterations (100000);

// The recogniser on one second of 48 kHz audio in host-sized blocks: the share
// of one core the analysis needs is this time over a second.
static void BM_ChordAnalysisPerSecondOfAudio (benchmark::State& state)
{
    const auto music = chordMusic (60.0);
    ChordRecogniser recogniser;
    recogniser.prepare (sampleRate);
    std::vector<RecognisedBeat> beats;
    size_t pos = 0;

    for (auto _ : state)
    {
        for (int k = 0; k < (int) sampleRate / blockSize; ++k)
        {
            if (pos + blockSize > music.size())
                pos = 0;

            ListeningBlock info;
            info.ppq = (double) pos / sampleRate * 2.0;
            info.playing = info.hasPosition = true;
            info.numSamples = blockSize;
            recogniser.process (info, music.data() + pos, beats);
            pos += blockSize;
        }

        beats.clear();
    }
}
BENCHMARK (BM_ChordAnalysisPerSecondOfAudio)->Unit (benchmark::kMillisecond);
