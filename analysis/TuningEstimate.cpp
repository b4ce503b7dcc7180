#include "TuningEstimate.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
    // Per frame of about 43 ms: the estimate follows the last ten seconds or so.
    constexpr double frameDecay = 0.996;

    // Less than this much evidence, a song's first notes or near silence, keeps the estimate as it is.
    constexpr double minimumEvidence = 1.0e-9;
}

void TuningEstimate::reset() noexcept
{
    sumCos = sumSin = current = 0.0;
}

void TuningEstimate::addPeak (double pitch, double strength) noexcept
{
    if (! (strength > 0.0) || ! std::isfinite (pitch))
        return;

    const auto angle = 2.0 * juce::MathConstants<double>::pi * (pitch - std::round (pitch));
    sumCos += strength * std::cos (angle);
    sumSin += strength * std::sin (angle);
}

void TuningEstimate::endFrame() noexcept
{
    if (std::hypot (sumCos, sumSin) > minimumEvidence)
        current = std::atan2 (sumSin, sumCos) / (2.0 * juce::MathConstants<double>::pi);

    sumCos *= frameDecay;
    sumSin *= frameDecay;
}
