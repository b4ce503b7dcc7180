#include "ChordRecogniser.h"

#include "ListeningBounds.h"

#include <cmath>

namespace
{
    // A block that starts further than this from where the previous one ended
    // is a jump, not jitter in the host's report.
    constexpr double jumpTolerancePpq = 0.05;

    juce::int64 beatOf (double ppq, double beatLength) noexcept
    {
        return (juce::int64) std::floor (ppq / beatLength + 1.0e-9);
    }
}

ChordRecogniser::ChordRecogniser (const Settings& s)
    : settings (s), evidence (s.model), tracker (s.tracker)
{
    prepare (sampleRate);
}

void ChordRecogniser::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    spectrum.prepare (sampleRate);
    tracker.reset();
    inPass = false;
    skippedBefore = false;
    beatOpen = false;
    trackerStarted = false;
}

void ChordRecogniser::process (const ListeningBlock& block, const float* samples, std::vector<RecognisedBeat>& output)
{
    if (! block.playing || ! block.hasPosition)
    {
        finishPass (output);
        return;
    }

    if (! ListeningBounds::isUsable (block, sampleRate))
    {
        // Its audio is lost to the analysis, as a dropped block's is.
        skippedBefore = true;
        return;
    }

    if (! inPass)
    {
        inPass = true;
        ++pass;
        startSegment (block);
    }
    else if (skippedBefore || block.droppedBefore > 0 || block.numerator != numerator || block.denominator != denominator
             || std::abs (block.ppq - nextBlockPpq) > jumpTolerancePpq)
    {
        finishSegment (output);
        startSegment (block);
    }

    skippedBefore = false;

    ppqPerSample = block.bpm / (60.0 * sampleRate);
    const auto blockStart = samplesInSegment;

    spectrum.process (samples, block.numSamples, [&] (juce::int64 centre, const PitchSpectrum::Frame& frame, float rms)
    {
        if (centre >= 0)
            addFrame (block.ppq + (double) (centre - blockStart) * ppqPerSample, frame, rms, output);
    });

    samplesInSegment += block.numSamples;
    nextBlockPpq = block.ppq + block.numSamples * ppqPerSample;
}

void ChordRecogniser::finishPass (std::vector<RecognisedBeat>& output)
{
    if (! inPass)
        return;

    finishSegment (output);
    inPass = false;
}

void ChordRecogniser::startSegment (const ListeningBlock& block)
{
    ++segment;
    numerator = juce::jmax (1, block.numerator);
    denominator = juce::jmax (1, block.denominator);
    beatLength = 4.0 / denominator;
    nextBlockPpq = block.ppq;
    samplesInSegment = 0;
    spectrum.reset();
    tracker.reset();
    trackerStarted = false;
    beatOpen = false;
}

void ChordRecogniser::finishSegment (std::vector<RecognisedBeat>& output)
{
    // Silence after the end completes the frames centred in the last samples.
    const auto endPpq = nextBlockPpq;
    const auto blockStart = samplesInSegment;
    std::vector<float> silence ((size_t) spectrum.frameLatency(), 0.0f);

    spectrum.process (silence.data(), (int) silence.size(), [&] (juce::int64 centre, const PitchSpectrum::Frame& frame, float rms)
    {
        const auto ppq = endPpq + (double) (centre - blockStart) * ppqPerSample;

        if (centre >= 0 && ppq < endPpq)
            addFrame (ppq, frame, rms, output);
    });

    if (beatOpen)
        closeBeat (output);

    tracker.finish ([&] (int beatNumber, int chord) { emit (beatNumber, chord, output); });

    trackerStarted = false;
}

void ChordRecogniser::addFrame (double centrePpq, const PitchSpectrum::Frame& frame, float rms, std::vector<RecognisedBeat>& output)
{
    const auto b = beatOf (centrePpq, beatLength);

    if (beatOpen && b < beat)
        return;

    if (beatOpen && b > beat)
    {
        closeBeat (output);

        // Beats that no frame reached carry no evidence of their own.
        while (beat + 1 < b)
        {
            ++beat;
            beatOpen = true;
            closeBeat (output);
        }
    }

    if (! beatOpen || b != beat)
    {
        beat = b;
        beatOpen = true;
        beatSum.fill (0.0f);
        beatSilentFrames = 0;
        beatFrames = 0;
    }

    for (size_t i = 0; i < frame.size(); ++i)
        beatSum[i] += frame[i];

    beatSilentFrames += evidence.isSilent (rms) ? 1 : 0;
    ++beatFrames;
}

void ChordRecogniser::closeBeat (std::vector<RecognisedBeat>& output)
{
    BeatChordTracker::Scores scores {};

    if (beatFrames > 0)
    {
        PitchSpectrum::Frame mean;

        for (size_t i = 0; i < mean.size(); ++i)
            mean[i] = beatSum[i] / (float) beatFrames;

        evidence.score (evidence.chromaOf (mean, (float) beatSilentFrames / (float) beatFrames), scores);
    }

    if (! trackerStarted)
    {
        firstBeat = beat;
        trackerStarted = true;
    }

    const auto firstOfBar = ((beat % numerator) + numerator) % numerator == 0;

    tracker.addBeat (scores, firstOfBar, [&] (int beatNumber, int chord) { emit (beatNumber, chord, output); });

    beatOpen = false;
    beatSum.fill (0.0f);
    beatSilentFrames = 0;
    beatFrames = 0;
}

void ChordRecogniser::emit (int beatNumber, int chord, std::vector<RecognisedBeat>& output) const
{
    const auto ppq = (double) (firstBeat + beatNumber) * beatLength;

    // A pre-roll's beats lie where no note can be.
    if (ListeningBounds::isWritable (ppq))
        output.push_back ({ pass, segment, ppq, beatLength, chord });
}
