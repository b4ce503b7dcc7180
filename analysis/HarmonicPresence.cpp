/*
 * Multiplies a stretch's level against the recent loudest, its tonality and its audible share, so
 * a zero in one makes the result zero.
 */
#include "HarmonicPresence.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

void HarmonicPresence::reset() noexcept
{
    recent.fill (0.0f);
    position = 0;
}

float HarmonicPresence::assess (float tonal, float tonality, float audibleFraction) noexcept
{
    // A NaN or infinity kept in the ring would spoil the maximum for 64 stretches.
    if (! std::isfinite (tonal) || ! std::isfinite (tonality))
        tonal = tonality = 0.0f;

    recent[(size_t) position] = tonal;
    position = (position + 1) % historyLength;

    const auto loudest = *std::max_element (recent.begin(), recent.end());

    if (! (tonal > 0.0f) || ! (loudest > 0.0f))
        return 0.0f;

    // With the default settings, -49 dB gives (-49 + 54) / 10 = 0.5.
    const auto belowDb = 20.0f * std::log10 (tonal / loudest);
    const auto level = juce::jlimit (0.0f, 1.0f, (belowDb - settings.fadeFloorDb) / settings.fadeRangeDb);
    const auto pitched = juce::jlimit (0.0f, 1.0f, (tonality - settings.minTonality) / settings.tonalityRange);
    return juce::jlimit (0.0f, 1.0f, audibleFraction) * level * pitched;
}
