#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** An audio file held in memory that the preview plays through the plug-in in
    step with its transport: the file's start is the song's start. */
class PreviewAudioFile
{
public:
    /** Reads a WAV or AIFF file whole; nothing, and why in error, when it cannot. */
    static std::unique_ptr<PreviewAudioFile> load (const juce::File&, juce::String& error);

    PreviewAudioFile (juce::AudioBuffer<float> samples, double sampleRate, juce::String name);

    /** Fills numSamples of every channel of block with the file from the moment
        seconds on, converted to outputRate; silence before the start and past the
        end. A mono file goes to every channel, a stereo file's channels to the
        first two and its mean to the rest. */
    void read (juce::AudioBuffer<float>& block, int numSamples, double seconds, double outputRate) const noexcept;

    const juce::String& getName() const noexcept { return name; }
    double getLengthSeconds() const noexcept { return samples.getNumSamples() / sampleRate; }

private:
    float sampleAt (int channel, double position) const noexcept;

    juce::AudioBuffer<float> samples;
    double sampleRate;
    juce::String name;
};
