#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The preview's song clock and play head: the position moves with the samples
    processed while playing, wraps at the loop end and reports itself to the
    plug-in through getPosition().

    The message thread changes the settings and the audio thread (or the
    internal clock) calls getPosition() and advance(); a spin lock keeps each
    call's view consistent, and no call holds it for longer than a few sums. */
class PreviewTransport : public juce::AudioPlayHead
{
public:
    /** What a project keeps of the transport. */
    struct Settings
    {
        double bpm = 120.0;
        int numerator = 4;
        int denominator = 4;
        bool looping = false;
        int loopBars = 4;

        bool operator== (const Settings& o) const noexcept
        {
            return juce::exactlyEqual (bpm, o.bpm) && numerator == o.numerator && denominator == o.denominator
                   && looping == o.looping && loopBars == o.loopBars;
        }

        bool operator!= (const Settings& o) const noexcept { return ! operator== (o); }
    };

    PreviewTransport() = default;

    void setSampleRate (double newSampleRate);
    double getSampleRate() const;

    void setPlaying (bool shouldPlay);
    void togglePlaying();
    bool isPlaying() const;

    /** Back to the song's start; the playing state stays as it is. */
    void returnToStart();

    /** Values are kept within sensible bounds: tempo 20 to 999, numerator 1 to 32,
        denominator a power of two from 1 to 32, loop 1 to 999 bars. */
    void setSettings (const Settings&);
    Settings getSettings() const;

    /** Position in quarter notes and in seconds from the song's start. */
    double getPpqPosition() const;
    double getSeconds() const;

    /** Moves the clock on by numSamples if playing; called after each processed block. */
    void advance (int numSamples);

    /** The position at the start of the block about to be processed. */
    juce::Optional<PositionInfo> getPosition() const override;

    //==============================================================================
    /** Quarter notes in one bar of this time signature. */
    static double barLengthPpq (int numerator, int denominator);

    /** "bar.beat", both counted from 1, for a position in this time signature. */
    static juce::String barBeatText (double ppq, int numerator, int denominator);

    /** "m:ss.mmm", with hours in front from one hour on. */
    static juce::String clockText (double seconds);

private:
    double positionLocked() const noexcept;
    void reanchorLocked() noexcept;
    double loopLengthLocked() const noexcept;

    mutable juce::SpinLock lock;
    Settings settings;
    double sampleRate = 48000.0;
    bool playing = false;

    // The position is anchorPpq plus the samples played since the anchor, so that
    // a long steady run adds no rounding; tempo changes and loop wraps re-anchor.
    double anchorPpq = 0.0;
    juce::int64 samplesSinceAnchor = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewTransport)
};
