#pragma once

#include "PreviewAudioFile.h"
#include "PreviewTransport.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

/** Runs the hosted plug-in's processBlock with the transport as its play head:
    from the default audio output when one opens, otherwise from a steady
    internal clock that produces blocks in real time, so the preview also runs
    on a machine with no sound card. The plug-in's input is silence, or, while
    the transport plays, the audio file set, at the transport's position. */
class PreviewAudio : private juce::AudioIODeviceCallback,
                     private juce::HighResolutionTimer
{
public:
    PreviewAudio (juce::AudioPluginInstance&, PreviewTransport&);
    ~PreviewAudio() override;

    /** Starts processing; with useDevice false the internal clock is used at once.
        Returns a short description of what drives the plug-in. */
    juce::String start (bool useDevice);

    /** Stops processing; no block runs once this returns. */
    void stop();

    /** Message thread: the audio file to play into the plug-in, or none. */
    void setAudioFile (std::unique_ptr<PreviewAudioFile>);

private:
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void hiResTimerCallback() override;

    void prepare (double sampleRate, int blockSize);
    void render (int numSamples);

    juce::AudioPluginInstance& plugin;
    PreviewTransport& transport;
    juce::AudioDeviceManager deviceManager;
    bool usingDevice = false;

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int maxBlockSize = 512;

    // Held by the audio thread for one block's read, by the message thread for a swap.
    juce::SpinLock fileLock;
    std::unique_ptr<PreviewAudioFile> audioFile;

    // Internal clock: samples owed since it started, worked out from the wall clock
    // at each tick, so a late tick catches up instead of drifting.
    static constexpr double clockSampleRate = 48000.0;
    double sampleRate = clockSampleRate;
    double clockStartMs = 0.0;
    juce::int64 clockSamplesDone = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewAudio)
};
