#pragma once

#include "plugin/QuillaneProcessor.h"

/** A play head that reports for block k values that all follow from k, so that
    a snapshot holding values of two different blocks gives itself away. Set
    block before each processBlock, on the thread that calls it. */
struct BlockPlayHead : juce::AudioPlayHead
{
    juce::int64 block = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setPpqPosition ((double) block);
        info.setBpm (100.0 + (double) block);
        info.setTimeSignature (TimeSignature { 1 + (int) (block % 7), 1 << (int) (block % 4) });
        info.setIsPlaying (block % 2 == 1);
        return info;
    }

    /** True for the values of one block, or for the untouched initial snapshot. */
    static bool isFromOneBlock (const TransportSnapshot& t)
    {
        const TransportSnapshot initial;

        if (juce::exactlyEqual (t.ppqPosition, initial.ppqPosition) && juce::exactlyEqual (t.bpm, initial.bpm)
            && t.isPlaying == initial.isPlaying
            && t.timeSigNumerator == initial.timeSigNumerator && t.timeSigDenominator == initial.timeSigDenominator)
            return true;

        const auto k = (juce::int64) t.ppqPosition;
        return k >= 0 && juce::exactlyEqual ((double) k, t.ppqPosition) && juce::exactlyEqual (t.bpm, 100.0 + (double) k)
            && t.timeSigNumerator == 1 + (int) (k % 7) && t.timeSigDenominator == 1 << (int) (k % 4)
            && t.isPlaying == (k % 2 == 1);
    }
};
