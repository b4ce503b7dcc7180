#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

/** What the host reported for one block handed to the analysis. */
struct ListeningBlock
{
    double ppq = 0.0;          ///< position of the block's first sample, in quarter notes
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    double barStartPpq = 0.0;  ///< the last bar line at or before ppq, as the host counts its bars
    bool hasBarStart = false;  ///< false when the host gave no bar position
    bool playing = false;
    bool hasPosition = false;  ///< false when the host gave no musical position
    int numSamples = 0;
    juce::uint32 droppedBefore = 0; ///< blocks lost to a full FIFO just before this one
};

/** Carries mono audio and its transport from the audio thread to the analysis
    thread: one writer, one reader, no locks and no allocation after prepare.
    A block that does not fit is dropped whole, and the next block that does get
    through says how many were lost, so the analysis never joins audio across a gap. */
class ListeningFifo
{
public:
    /** Allocates room for capacitySamples samples and capacityBlocks blocks. Not
        concurrent with push or pop. */
    void prepare (int capacitySamples, int capacityBlocks);

    /** Frees the memory; push and pop then do nothing. Not concurrent with them. */
    void release();

    /** Audio thread: mixes the first numChannels channels of block to mono and
        queues it with info; false, and counted as dropped, when it does not fit. */
    bool push (const juce::AudioBuffer<float>& block, int numChannels, ListeningBlock info) noexcept;

    /** Analysis thread: takes the oldest block, its samples into samples. */
    bool pop (ListeningBlock& info, std::vector<float>& samples);

    /** Blocks dropped since prepare. */
    juce::uint64 droppedBlocks() const noexcept { return dropped.load (std::memory_order_relaxed); }

    /** Blocks waiting to be popped. */
    int blocksReady() const noexcept { return blockFifo.getNumReady(); }

private:
    juce::AbstractFifo sampleFifo { 1 }, blockFifo { 1 };
    std::vector<float> sampleRing;
    std::vector<ListeningBlock> blockRing;
    juce::uint32 droppedSinceLastPush = 0; // audio thread only
    std::atomic<juce::uint64> dropped { 0 };
};
