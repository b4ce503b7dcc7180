/*
 * Filters the input, keeps one output in factor, and after every hop kept samples turns the ring
 * of the latest windowSize into a semitone frame. prepare must run first, since it sizes the
 * buffers that the other methods index without checks. computeFrame overwrites frame, frameLevel
 * and the work buffers each time, while the tuning carries over from frame to frame and through
 * reset.
 */
#include "PitchSpectrum.h"

#include <cmath>

void PitchSpectrum::prepare (double sampleRate)
{
    // At 48000 Hz factor is 4 and the new rate 12000 Hz; 0.35 s is then 4200 samples, order rounds
    // to 12, and the window is 4096 samples with a hop of 512. Rates under 20000 Hz are not
    // decimated.
    factor = juce::jmax (1, (int) std::floor (sampleRate / 10000.0));
    decimatedRate = sampleRate / factor;

    // About 0.35 s: long enough to part the semitones of the bass register.
    const auto order = juce::jlimit (9, 14, (int) std::round (std::log2 (0.35 * decimatedRate)));
    windowSize = 1 << order;
    hop = windowSize / 8;
    fft = std::make_unique<juce::dsp::FFT> (order);

    // Windowed-sinc low pass below the new Nyquist frequency.
    numTaps = 16 * factor + 1;
    const auto cutoff = 0.42 / factor; // cycles per input sample
    taps.resize ((size_t) numTaps);

    for (int i = 0; i < numTaps; ++i)
    {
        const auto x = i - (numTaps - 1) / 2;
        const auto sinc = x == 0 ? 2.0 * cutoff : std::sin (2.0 * juce::MathConstants<double>::pi * cutoff * x) / (juce::MathConstants<double>::pi * x);
        const auto blackman = 0.42 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (numTaps - 1))
                              + 0.08 * std::cos (4.0 * juce::MathConstants<double>::pi * i / (numTaps - 1));
        taps[(size_t) i] = (float) (sinc * blackman);
    }

    history.assign ((size_t) numTaps * 2, 0.0f);
    window.resize ((size_t) windowSize);

    for (int i = 0; i < windowSize; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / windowSize));

    decimated.assign ((size_t) windowSize, 0.0f);
    fftData.assign ((size_t) windowSize * 2, 0.0f);
    localMean.assign ((size_t) windowSize / 2 + 1, 0.0f);
    prefix.assign ((size_t) windowSize / 2 + 2, 0.0);
    // Half a window plus the filter's delay: 2048 * 4 + 32 = 8224 at 48000 Hz. The first frame
    // after a reset completes at input 2048, so its centre is -6176.
    latency = (juce::int64) (windowSize / 2) * factor + (numTaps - 1) / 2;
    peaks.clear();
    peaks.reserve ((size_t) windowSize / 2);
    tuning.reset();
    reset();
}

void PitchSpectrum::reset()
{
    std::fill (history.begin(), history.end(), 0.0f);
    std::fill (decimated.begin(), decimated.end(), 0.0f);
    historyPos = phase = sinceFrame = decimatedPos = 0;
    inputCount = 0;
}

float PitchSpectrum::lowPassOutput() const noexcept
{
    // history[historyPos] is the oldest sample; the taps are symmetric.
    const auto* h = history.data() + historyPos;
    float sum = 0.0f;

    for (int i = 0; i < numTaps; ++i)
        sum += taps[(size_t) i] * h[i];

    return sum;
}

void PitchSpectrum::pushDecimated (float sample) noexcept
{
    decimated[(size_t) decimatedPos] = sample;
    decimatedPos = (decimatedPos + 1) % windowSize;
}

void PitchSpectrum::computeFrame()
{
    double sumSquares = 0.0, windowedEnergy = 0.0, moment = 0.0;

    for (int i = 0; i < windowSize; ++i)
    {
        // decimatedPos is the slot written next and so holds the oldest sample; i therefore runs
        // in time order.
        const auto s = decimated[(size_t) ((decimatedPos + i) % windowSize)];
        const auto w = s * window[(size_t) i];
        sumSquares += (double) s * s;
        windowedEnergy += (double) w * w;
        // Positive when the energy lies late in the window, as when sound has just begun.
        moment += (double) w * w * (i - windowSize / 2);
        fftData[(size_t) i] = w;
    }

    std::fill (fftData.begin() + windowSize, fftData.end(), 0.0f);
    frameLevel.rms = (float) std::sqrt (sumSquares / windowSize);
    frameLevel.centroidOffset = windowedEnergy > 0.0 ? (float) (moment / windowedEnergy * factor) : 0.0f;
    fft->performFrequencyOnlyForwardTransform (fftData.data(), true);

    const auto numBins = windowSize / 2;
    const auto* mag = fftData.data();

    // The level of the spectrum around each bin, over about a third of an
    // octave, so that peaks of noise (drums, breath) do not count as pitches.
    for (int k = 0; k <= numBins; ++k)
        prefix[(size_t) k + 1] = prefix[(size_t) k] + mag[k];

    for (int k = 0; k <= numBins; ++k)
    {
        // prefix[k + 1] sums bins 0 to k, so a mean of any width takes one subtraction. Bin 80
        // averages bins 70 to 90; below bin 56 the reach stays at 6.
        const auto half = juce::jmax (6, k / 8);
        const auto lo = juce::jmax (0, k - half), hi = juce::jmin (numBins, k + half);
        localMean[(size_t) k] = (float) ((prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (hi - lo + 1));
    }

    frame.fill (0.0f);
    peaks.clear();
    const auto binHz = decimatedRate / windowSize;
    const auto firstBin = juce::jmax (2, (int) (juce::MidiMessage::getMidiNoteInHertz (lowestNote) / binHz) - 1);
    const auto lastBin = juce::jmin (numBins - 2, (int) (juce::MidiMessage::getMidiNoteInHertz (highestNote) / binHz) + 2);
    float standingOut = 0.0f, peakSum = 0.0f;

    for (int k = firstBin; k <= lastBin; ++k)
    {
        const auto b = mag[k];

        // Strict on the left only, so two equal neighbouring bins give one peak; silence gives
        // none.
        if (! (b > mag[k - 1] && b >= mag[k + 1] && b > 2.0f * localMean[(size_t) k]))
            continue;

        // Parabolic interpolation on the log magnitude.
        const auto la = std::log (mag[k - 1] + 1.0e-12f), lb = std::log (b + 1.0e-12f), lc = std::log (mag[k + 1] + 1.0e-12f);
        const auto denom = la - 2.0f * lb + lc;
        // Moves the peak towards the larger neighbour: logs of 1, 2 and 1.5 give denom -1.5 and
        // delta 0.17 of a bin.
        const auto delta = std::abs (denom) > 1.0e-12f ? juce::jlimit (-0.5f, 0.5f, 0.5f * (la - lc) / denom) : 0.0f;
        const auto peak = std::exp (lb - 0.25f * (la - lc) * delta);
        const auto hz = (k + delta) * binHz;
        const auto strength = juce::jmax (0.0f, peak - localMean[(size_t) k]);
        peaks.push_back ({ (float) (69.0 + 12.0 * std::log2 (hz / 440.0)), strength });
        peakSum += strength;

        // Noise almost never stands this far above its neighbourhood; a partial does.
        if (b > 4.0f * localMean[(size_t) k])
            standingOut += strength;

        // Below about C3 a bin is too wide for the peak to tell cents.
        if (hz > 130.0)
            tuning.addPeak (peaks.back().pitch, strength);
    }

    // Ended before offset is read, so this frame's own peaks already count in the tuning taken off
    // below.
    tuning.endFrame();
    const auto offset = tuning.offset();
    float tonal = 0.0f;

    for (const auto& p : peaks)
    {
        const auto pitch = p.pitch - offset;
        const auto note = (int) std::lround (pitch);

        if (note < lowestNote || note > highestNote)
            continue;

        const auto off = std::abs (pitch - note) * 2.0; // 0 at the centre, 1 half a semitone away
        // A pitch 0.25 semitone from the note gives off 0.5 and weight 0.75; midway between two
        // notes the weight is 0.
        const auto weight = (float) (1.0 - off * off);
        frame[(size_t) (note - lowestNote)] += weight * p.strength;
        tonal += weight * p.strength;
    }

    frameLevel.tonal = tonal;
    frameLevel.tonality = peakSum > 0.0f ? standingOut / peakSum : 0.0f;
}
