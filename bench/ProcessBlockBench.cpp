#include "plugin/QuillaneProcessor.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace
{
    constexpr int blockSize = 512;

    /** Reports every field a host would, so the capture copies all of them. */
    struct PlayingPlayHead : juce::AudioPlayHead
    {
        PositionInfo info;

        PlayingPlayHead()
        {
            info.setBpm (128.0);
            info.setTimeSignature (TimeSignature { 7, 8 });
            info.setIsPlaying (true);
        }

        juce::Optional<PositionInfo> getPosition() const override { return info; }

        void advance() { info.setPpqPosition (info.getPpqPosition().orFallback (0.0) + 0.5); }
    };

    juce::AudioBuffer<float> noiseBlock()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::Random random (42);

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        return block;
    }
}

// One 512-sample stereo block with a position, as the host's audio thread calls it.
static void BM_ProcessBlock (benchmark::State& state)
{
    QuillaneProcessor processor;
    PlayingPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, blockSize);

    auto block = noiseBlock();
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getWritePointer (0));
        playHead.advance();
    }

    if (processor.copyTransport().timeSigDenominator != 8)
        state.SkipWithError ("the play head's position was not captured");
}
BENCHMARK (BM_ProcessBlock);

// The least a host pays to move the same block: a copy of both channels.
static void BM_CopyBlock (benchmark::State& state)
{
    const auto source = noiseBlock();
    juce::AudioBuffer<float> block (2, blockSize);

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::memcpy (block.getWritePointer (ch), source.getReadPointer (ch), sizeof (float) * blockSize);

        benchmark::DoNotOptimize (block.getWritePointer (0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_CopyBlock);
