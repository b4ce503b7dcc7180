/*
 * Keeps the song position as an anchor in quarter notes plus a count of samples played since, and
 * derives bars, seconds and loop wraps from it. The audio side reads getPosition(), processes a
 * block and then calls advance(). Public methods that touch the state take the lock, and the
 * Locked helpers expect it to be held. The lock is not re-entrant, so a locked section must not
 * call one of those public methods.
 */
#include "PreviewTransport.h"

#include <cmath>

namespace
{
    // Rounds up to a power of two, capped at 32: 6 becomes 8, 8 stays 8, and 0 gives 1.
    int clampedDenominator (int denominator)
    {
        int power = 1;

        while (power < denominator && power < 32)
            power *= 2;

        return power;
    }
}

void PreviewTransport::setSampleRate (double newSampleRate)
{
    const juce::SpinLock::ScopedLockType sl (lock);

    if (newSampleRate > 0.0 && ! juce::exactlyEqual (newSampleRate, sampleRate))
    {
        // Must run before the rate changes, or the samples already counted would be converted at
        // the new rate and the position would jump.
        reanchorLocked();
        sampleRate = newSampleRate;
    }
}

double PreviewTransport::getSampleRate() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return sampleRate;
}

void PreviewTransport::setPlaying (bool shouldPlay)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    playing = shouldPlay;
}

void PreviewTransport::togglePlaying()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    playing = ! playing;
}

bool PreviewTransport::isPlaying() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return playing;
}

void PreviewTransport::returnToStart()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    anchorPpq = 0.0;
    samplesSinceAnchor = 0;
}

void PreviewTransport::setSettings (const Settings& newSettings)
{
    Settings s = newSettings;
    // NaN passes through jlimit() unchanged, since each comparison with it is false, so non-finite
    // tempos are replaced first.
    s.bpm = juce::jlimit (20.0, 999.0, std::isfinite (s.bpm) ? s.bpm : 120.0);
    s.numerator = juce::jlimit (1, 32, s.numerator);
    s.denominator = clampedDenominator (juce::jlimit (1, 32, s.denominator));
    s.loopBars = juce::jlimit (1, 999, s.loopBars);

    const juce::SpinLock::ScopedLockType sl (lock);
    // Fixes the position under the old tempo. One second at 120 bpm is 2 quarter notes, and
    // without this a change to 60 bpm would turn it into 1.
    reanchorLocked();
    settings = s;
}

PreviewTransport::Settings PreviewTransport::getSettings() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return settings;
}

double PreviewTransport::getPpqPosition() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return positionLocked();
}

double PreviewTransport::getSeconds() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    // The whole song is measured at the current tempo, so quarter note 8 is at 4 s at 120 bpm and
    // at 8 s at 60 bpm.
    return positionLocked() * 60.0 / settings.bpm;
}

void PreviewTransport::advance (int numSamples)
{
    const juce::SpinLock::ScopedLockType sl (lock);

    if (! playing || numSamples <= 0)
        return;

    samplesSinceAnchor += numSamples;

    if (settings.looping)
    {
        const auto loopLength = loopLengthLocked();
        const auto ppq = positionLocked();

        if (ppq >= loopLength)
        {
            // The overshoot is kept so that the loop stays in time: with a loop of 16, position
            // 16.02 wraps to 0.02. fmod() also brings back a position several loops beyond the
            // end, as when the loop has just been shortened.
            anchorPpq = std::fmod (ppq, loopLength);
            samplesSinceAnchor = 0;
        }
    }
}

juce::Optional<juce::AudioPlayHead::PositionInfo> PreviewTransport::getPosition() const
{
    const juce::SpinLock::ScopedLockType sl (lock);

    const auto ppq = positionLocked();
    const auto barLength = barLengthPpq (settings.numerator, settings.denominator);

    PositionInfo info;
    info.setPpqPosition (ppq);
    // In 3/4, position 7.5 lies in bar 2 counted from 0, which starts at 6.
    info.setPpqPositionOfLastBarStart (std::floor (ppq / barLength) * barLength);
    info.setBarCount ((juce::int64) std::floor (ppq / barLength));
    info.setBpm (settings.bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { settings.numerator, settings.denominator });
    info.setTimeInSeconds (ppq * 60.0 / settings.bpm);
    info.setTimeInSamples ((juce::int64) std::llround (ppq * 60.0 / settings.bpm * sampleRate));
    info.setIsPlaying (playing);
    info.setIsLooping (settings.looping);
    info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 0.0, loopLengthLocked() });
    return info;
}

double PreviewTransport::positionLocked() const noexcept
{
    // At 48000 Hz and 120 bpm, 24000 samples add 1 quarter note.
    return anchorPpq + (double) samplesSinceAnchor / sampleRate * settings.bpm / 60.0;
}

void PreviewTransport::reanchorLocked() noexcept
{
    anchorPpq = positionLocked();
    samplesSinceAnchor = 0;
}

double PreviewTransport::loopLengthLocked() const noexcept
{
    return settings.loopBars * barLengthPpq (settings.numerator, settings.denominator);
}

double PreviewTransport::barLengthPpq (int numerator, int denominator)
{
    // The 4.0 keeps the division in floating point, so 7/8 gives 3.5.
    return numerator * 4.0 / denominator;
}

juce::String PreviewTransport::barBeatText (double ppq, int numerator, int denominator)
{
    const auto beatLength = 4.0 / denominator;
    // The small nudge keeps a position that rounding left just below a beat from showing the beat
    // before. In 4/4, position 5 gives 5 whole beats and the text "2.2".
    const auto beats = (juce::int64) std::floor (juce::jmax (0.0, ppq) / beatLength + 1.0e-9);
    return juce::String (beats / numerator + 1) + "." + juce::String (beats % numerator + 1);
}

juce::String PreviewTransport::clockText (double seconds)
{
    // Everything is split from one whole number of milliseconds, so the seconds cannot round up to
    // 60. For example, 3723.5 s is 3723500 ms and reads "1:02:03.500".
    const auto millis = (juce::int64) std::floor (juce::jmax (0.0, seconds) * 1000.0 + 1.0e-6);
    const auto hours = millis / 3600000;
    const auto minutes = (millis / 60000) % 60;
    const auto secs = (millis / 1000) % 60;
    const auto ms = millis % 1000;

    const auto tail = juce::String (secs).paddedLeft ('0', 2) + "." + juce::String (ms).paddedLeft ('0', 3);

    if (hours > 0)
        return juce::String (hours) + ":" + juce::String (minutes).paddedLeft ('0', 2) + ":" + tail;

    return juce::String (minutes) + ":" + tail;
}
