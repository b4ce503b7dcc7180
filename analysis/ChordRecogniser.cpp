#include "ChordRecogniser.h"

#include "ListeningBounds.h"

#include <algorithm>
#include <cmath>

namespace
{
    // A block that starts further than this from where the previous one ended
    // is a jump, not jitter in the host's report.
    constexpr double jumpTolerancePpq = 0.05;

    // Positions on the grid are sums of beat lengths; allow their rounding.
    constexpr double gridTolerance = 1.0e-6;

    // A bar line this close to one of the grid's own is that one, reported with
    // a host's rounding: a grid then changes only where the music's bars do.
    constexpr double barLineTolerance = 1.0e-3;
    constexpr double ticksPerQuarter = 960.0;

    using Onset = BeatChordTracker::Onset;
}

ChordRecogniser::ChordRecogniser (const Settings& s)
    : settings (s), evidence (s.model), tracker (s.tracker), presence (s.presence)
{
    prepare (sampleRate);
}

void ChordRecogniser::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    spectrum.prepare (sampleRate);
    tracker.reset();
    presence.reset();
    inPass = false;
    skippedBefore = false;
    stepOpen = false;
    undecided.clear();
    grids.clear();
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
        presence.reset();
        startSegment (block);
    }
    else if (skippedBefore || block.droppedBefore > 0 || std::abs (block.ppq - nextBlockPpq) > jumpTolerancePpq)
    {
        finishSegment (output);
        startSegment (block);
    }

    skippedBefore = false;
    followGrid (block);

    ppqPerSample = block.bpm / (60.0 * sampleRate);
    const auto blockStart = samplesInSegment;

    spectrum.process (samples, block.numSamples, [&] (juce::int64 centre, const PitchSpectrum::Frame& frame, const PitchSpectrum::Level& level)
    {
        // A frame tells of the music where most of its energy lies: a window
        // reaching over a strike belongs with the chord struck.
        if (centre >= 0)
            addFrame (block.ppq + ((double) (centre - blockStart) + level.centroidOffset) * ppqPerSample, frame, level, output);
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
    nextBlockPpq = block.ppq;
    samplesInSegment = 0;
    spectrum.reset();
    tracker.reset();
    undecided.clear();
    grids.clear();
    slash.reset();
    barHold.reset();
    lastEmitted = -1;
    stepOpen = false;
}

void ChordRecogniser::followGrid (const ListeningBlock& block)
{
    Grid grid;
    grid.numerator = block.numerator;
    grid.beatLength = 4.0 / block.denominator;
    const auto barLength = grid.numerator * grid.beatLength;

    // A bar line the host gives counts if it lies within reach of the block;
    // without one, bars are counted from position 0.
    const auto barStartUsable = block.hasBarStart && std::isfinite (block.barStartPpq)
                                && block.barStartPpq <= block.ppq + gridTolerance
                                && block.ppq - block.barStartPpq <= ListeningBounds::maxPreRollPpq + ListeningBounds::maxPpq;
    // A host's bar line is a sum of bar lengths; to the finest tick hosts count
    // in, so that its rounding does not move every beat by a hair.
    grid.origin = barStartUsable ? std::round (block.barStartPpq * ticksPerQuarter) / ticksPerQuarter
                                 : std::floor (block.ppq / barLength + 1.0e-9) * barLength;
    grid.from = juce::jmin (grid.origin, block.ppq);

    if (! grids.empty())
    {
        const auto& last = grids.back();
        const auto lastBar = last.numerator * last.beatLength;
        const auto bars = (grid.origin - last.origin) / lastBar;

        if (last.numerator == grid.numerator && std::abs (last.beatLength - grid.beatLength) < gridTolerance
            && std::abs (bars - std::round (bars)) * lastBar < barLineTolerance)
            return;

        // Frames still to come from before this bar line keep the grid they were played in.
        grid.from = juce::jmax (grid.from, last.from);
    }

    grids.push_back (grid);

    // Frames lag the blocks by a fraction of a second; grids older than the open step are done with.
    while (grids.size() > 2 && stepOpen && grids[1].from <= open.ppq)
        grids.erase (grids.begin());
}

ChordRecogniser::Step ChordRecogniser::stepAt (double ppq) const
{
    const auto* grid = &grids.front();

    for (const auto& g : grids)
        if (g.from <= ppq + gridTolerance)
            grid = &g;

    Step step;
    step.beatLength = grid->beatLength;
    step.length = grid->beatLength * 0.5;
    const auto half = (juce::int64) std::floor ((ppq - grid->origin) / step.length + 1.0e-9);
    step.ppq = grid->origin + (double) half * step.length;
    step.secondHalf = (half & 1) != 0;

    const auto beat = half >= 0 ? half / 2 : -((-half + 1) / 2);
    const auto inBar = (int) (((beat % grid->numerator) + grid->numerator) % grid->numerator);

    if (step.secondHalf)
        step.onset = inBar == grid->numerator - 1 ? Onset::andBeforeBar : Onset::andBeforeBeat;
    else
        step.onset = inBar == 0 ? Onset::bar : Onset::beat;

    step.halfBar = ! step.secondHalf && grid->numerator % 2 == 0 && inBar == grid->numerator / 2;

    return step;
}

void ChordRecogniser::finishSegment (std::vector<RecognisedBeat>& output)
{
    // Silence after the end completes the frames centred in the last samples.
    const auto endPpq = nextBlockPpq;
    const auto blockStart = samplesInSegment;
    std::vector<float> silence ((size_t) spectrum.frameLatency(), 0.0f);

    spectrum.process (silence.data(), (int) silence.size(), [&] (juce::int64 centre, const PitchSpectrum::Frame& frame, const PitchSpectrum::Level& level)
    {
        const auto ppq = endPpq + ((double) (centre - blockStart) + level.centroidOffset) * ppqPerSample;

        if (centre >= 0 && ppq < endPpq)
            addFrame (ppq, frame, level, output);
    });

    if (stepOpen)
        closeStep (output);

    tracker.finish ([&] (int, int chord) { emit (chord, output); });
}

void ChordRecogniser::addFrame (double centrePpq, const PitchSpectrum::Frame& frame, const PitchSpectrum::Level& level,
                                std::vector<RecognisedBeat>& output)
{
    if (grids.empty())
        return;

    const auto at = stepAt (centrePpq);

    if (stepOpen && at.ppq < open.ppq + gridTolerance)
    {
        // A frame of a step already closed tells nothing new.
        if (at.ppq < open.ppq - gridTolerance)
            return;
    }
    else
    {
        if (stepOpen)
        {
            closeStep (output);

            // Steps that no frame reached carry no evidence of their own.
            for (auto next = stepAt (open.ppq + open.length + gridTolerance); next.ppq < at.ppq - gridTolerance;
                 next = stepAt (open.ppq + open.length + gridTolerance))
            {
                if (next.ppq < open.ppq + gridTolerance)
                    break;

                openStep (next);
                closeStep (output);
            }
        }

        openStep (at);
    }

    for (size_t i = 0; i < frame.size(); ++i)
        stepSum[i] += frame[i];

    stepAudibleFrames += evidence.isSilent (level.rms) ? 0 : 1;
    stepTonal += level.tonal;
    stepTonality += level.tonality;
    ++stepFrames;
}

void ChordRecogniser::openStep (const Step& step)
{
    open = step;
    stepOpen = true;
    stepSum.fill (0.0f);
    stepFrames = stepAudibleFrames = 0;
    stepTonal = stepTonality = 0.0f;
}

void ChordRecogniser::closeStep (std::vector<RecognisedBeat>& output)
{
    BeatChordTracker::Scores scores {};
    BeatChordTracker::Held held {}, barHeld {};
    const auto frames = (float) juce::jmax (1, stepFrames);
    const auto present = presence.assess (stepTonal / frames, stepTonality / frames, (float) stepAudibleFrames / frames);

    if (stepFrames > 0)
    {
        PitchSpectrum::Frame mean;

        for (size_t i = 0; i < mean.size(); ++i)
            mean[i] = stepSum[i] / frames;

        const auto chroma = evidence.chromaOf (mean, 1.0f - present);
        evidence.score (chroma, scores);
        open.bassNote = chroma.bassNote;

        // A bass moving to a chord tone on a weak beat does not change the chord; the
        // bar's first beat, its middle and a change anticipated on the "and" before
        // the bar are where a change is often played, the bass leading it.
        if (open.onset == Onset::beat ? ! open.halfBar : open.onset == Onset::andBeforeBeat)
            evidence.held (chroma, held);

        barHold.assess (evidence, chroma, open.onset == Onset::bar, barHeld);
        open.best = (int) (std::max_element (scores.begin(), scores.end()) - scores.begin());

        // Clear when no chord on another root comes close.
        float rival = 0.0f;

        for (int c = 0; c < ChordVocabulary::noChord; ++c)
            if (open.best == ChordVocabulary::noChord || ChordVocabulary::rootOf (c) != ChordVocabulary::rootOf (open.best))
                rival = juce::jmax (rival, scores[(size_t) c]);

        if (scores[(size_t) open.best] - rival < settings.model.clearChordMargin)
            open.best = -1;
    }

    undecided.push_back (open);
    tracker.addStep (scores, open.onset, [&] (int, int chord) { emit (chord, output); }, &held, &barHeld);
    stepOpen = false;
}

void ChordRecogniser::emit (int chord, std::vector<RecognisedBeat>& output)
{
    const auto step = undecided.front();

    // A chord still ringing plainly in a step is the chord there: silence starts
    // where its sound dies, wherever that falls against the beat.
    if (chord == ChordVocabulary::noChord && lastEmitted >= 0 && lastEmitted != ChordVocabulary::noChord && step.best == lastEmitted)
        chord = lastEmitted;

    // One beat each; its second half only when the chord changes there.
    if (step.secondHalf && chord == lastEmitted)
    {
        undecided.pop_front();
        return;
    }

    // The steps after this one are still undecided, but their audio is in.
    const auto bass = slash.bassFor (chord, beatAt (0, chord), beatAt (step.secondHalf ? 1 : 2, chord));
    undecided.pop_front();
    lastEmitted = chord;

    // A pre-roll's beats lie where no note can be.
    if (ListeningBounds::isWritable (step.ppq))
        output.push_back ({ pass, segment, step.ppq, step.beatLength, SlashBass::chordOver (chord, bass), bass });
}

SlashBass::Beat ChordRecogniser::beatAt (size_t firstStep, int chord) const
{
    // A beat is its two halves; a chord that starts on the "and" has only the second.
    if (firstStep >= undecided.size())
        return {};

    const auto& first = undecided[firstStep];
    SlashBass::Beat beat { first.bassNote, first.best == chord };

    if (! first.secondHalf)
    {
        if (firstStep + 1 >= undecided.size() || ! undecided[firstStep + 1].secondHalf)
            return {};

        const auto& second = undecided[firstStep + 1];

        if (second.bassNote != beat.bassNote)
            beat.bassNote = -1;

        beat.chordClear = beat.chordClear && second.best == chord;
    }

    return beat;
}
