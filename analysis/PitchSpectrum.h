#pragma once

#include "TuningEstimate.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

/** Turns mono audio into a spectrum on the semitone scale, one frame at a time:
    the audio is low-passed and decimated to about 11 kHz, windowed, transformed
    with the framework's FFT, and each spectral peak that stands above its
    neighbourhood adds its amplitude to the semitone nearest its interpolated
    frequency, after taking away the band's tuning as the peaks themselves show it
    (TuningEstimate). Frames are about a third of a second long, eight per window. */
class PitchSpectrum
{
public:
    static constexpr int lowestNote = 28;   ///< E1, the lowest string of a bass
    static constexpr int highestNote = 108; ///< C8
    static constexpr int numNotes = highestNote - lowestNote + 1;

    using Frame = std::array<float, numNotes>;

    /** How loud a frame is, and how much of it is pitched. */
    struct Level
    {
        float rms = 0.0f;      ///< of the audio under the window, 1 = full scale
        float tonal = 0.0f;    ///< the sum of the frame's semitone weights
        float tonality = 0.0f; ///< the share of the peaks' weight in peaks far above their neighbourhood: near 0 for noise
        float centroidOffset = 0.0f; ///< input samples from the frame's centre to the middle of the energy it saw
    };

    /** Sets up for a sample rate; forgets buffered audio and the tuning. */
    void prepare (double sampleRate);

    /** Forgets buffered audio, as at a gap: the next frames start from silence.
        The tuning is the band's, and is kept. */
    void reset();

    /** Feeds samples; for each completed frame calls onFrame (centre, frame, level),
        where centre counts input samples since the last reset (it can be negative
        for the first frames, whose window reaches back before the audio began). */
    template <typename OnFrame>
    void process (const float* samples, int numSamples, OnFrame&& onFrame)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Each sample is kept twice, so the filter reads one contiguous run.
            history[(size_t) historyPos] = history[(size_t) (historyPos + numTaps)] = samples[i];
            historyPos = (historyPos + 1) % numTaps;
            ++inputCount;

            if (++phase < factor)
                continue;

            phase = 0;
            pushDecimated (lowPassOutput());

            if (++sinceFrame >= hop)
            {
                sinceFrame = 0;
                computeFrame();
                onFrame (inputCount - latency, frame, frameLevel);
            }
        }
    }

    /** Input samples between the newest sample and the centre of the frame it completes. */
    juce::int64 frameLatency() const noexcept { return latency; }

    /** Input samples from one frame to the next. */
    int frameHop() const noexcept { return hop * factor; }

    /** The tuning the frames are folded at, in semitones against A = 440 Hz. */
    double tuningOffset() const noexcept { return tuning.offset(); }

private:
    float lowPassOutput() const noexcept;
    void pushDecimated (float) noexcept;
    void computeFrame();

    int factor = 4, windowSize = 4096, hop = 512;
    std::vector<float> taps, history;
    int numTaps = 1, historyPos = 0, phase = 0, sinceFrame = 0;
    juce::int64 inputCount = 0, latency = 0;

    std::vector<float> window, decimated, fftData, localMean;
    std::vector<double> prefix;
    int decimatedPos = 0;
    double decimatedRate = 12000.0;
    std::unique_ptr<juce::dsp::FFT> fft;
    Frame frame {};
    Level frameLevel;

    struct Peak { float pitch, strength; };
    std::vector<Peak> peaks; // of the frame being computed, room for every bin
    TuningEstimate tuning;
};
