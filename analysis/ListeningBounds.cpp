/*
 * Rejects unusable transport values before the block's length is computed from them, so the
 * divisions below never meet a zero.
 */
#include "ListeningBounds.h"

#include <cmath>

bool ListeningBounds::isUsable (const ListeningBlock& block, double sampleRate) noexcept
{
    if (! std::isfinite (block.ppq) || block.ppq < -maxPreRollPpq || block.ppq > maxPpq)
        return false;

    if (! std::isfinite (block.bpm) || block.bpm < minBpm || block.bpm > maxBpm)
        return false;

    if (block.numerator < 1 || block.numerator > maxNumerator || block.denominator < 1 || block.denominator > maxDenominator)
        return false;

    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || block.numSamples < 0)
        return false;

    // 480 samples at 120 bpm and 48000 Hz last 0.02 quarter notes; in x/8 the limit is 256 * 0.5 =
    // 128.
    const auto lengthPpq = (double) block.numSamples * block.bpm / (60.0 * sampleRate);
    const auto beatLength = 4.0 / block.denominator;
    return lengthPpq <= maxBeatsPerBlock * beatLength && block.ppq + lengthPpq <= maxPpq;
}
