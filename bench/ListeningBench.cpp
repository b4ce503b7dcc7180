#include "analysis/ChordRecogniser.h"
#include "plugin/QuillaneProcessor.h"

#include <benchmark/benchmark.h>
#include <cmath>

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
}

// processBlock while listening: the block goes into the FIFO besides the
// transport capture. The transport stands, so the analysis thread only drains
// the FIFO, and the time is that of the hand-over itself, with the cost of
// taking the ring's memory back from the core that read it.
static void BM_ProcessBlockListening (benchmark::State& state)
{
    QuillaneProcessor processor;
    StandingPlayHead playHead;
    playHead.info.setBpm (120.0);
    playHead.info.setPpqPosition (0.0);
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setListening (true);

    juce::AudioBuffer<float> block (2, blockSize);
    const auto music = chordMusic (1.0);

    for (int ch = 0; ch < 2; ++ch)
        block.copyFrom (ch, 0, music.data(), blockSize);

    juce::MidiBuffer midi;
    int blocks = 0;

    for (auto _ : state)
    {
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getWritePointer (0));

        // Well before the FIFO fills, let the analysis catch up, untimed.
        if (++blocks % 128 == 0)
        {
            state.PauseTiming();
            processor.chordListener.waitUntilAnalysed (10000);
            state.ResumeTiming();
        }
    }

    if (processor.chordListener.droppedBlocks() > 0)
        state.SkipWithError ("blocks were dropped, so not every block was handed over");

    processor.setListening (false);
    processor.setPlayHead (nullptr);
}
// A fixed count: each catching-up waits for the analysis thread's next look at the FIFO.
BENCHMARK (BM_ProcessBlockListening)->Iterations (20000);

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
