/*
 * Runs the plug-in block by block, driven either by the audio device or, when none opens or none
 * is wanted, by a timer that keeps pace with the clock. Both paths call prepare() before the first
 * render(), which feeds in the audio file, processes in place and then advances the transport. The
 * plug-in and transport are held by reference and must outlive this object.
 */
#include "PreviewAudio.h"

PreviewAudio::PreviewAudio (juce::AudioPluginInstance& p, PreviewTransport& t)
    : plugin (p), transport (t)
{
    plugin.setPlayHead (&transport);
}

PreviewAudio::~PreviewAudio()
{
    // Rendering ends before the play head is cleared, so no block is running when it changes.
    stop();
    plugin.setPlayHead (nullptr);
}

juce::String PreviewAudio::start (bool useDevice)
{
    stop();

    if (useDevice)
    {
        // Outputs only: the plug-in passes its input through, and a live input
        // would reach the speakers.
        const auto error = deviceManager.initialiseWithDefaultDevices (0, 2);

        if (error.isEmpty() && deviceManager.getCurrentAudioDevice() != nullptr)
        {
            usingDevice = true;
            // Adding the callback to the open device calls audioDeviceAboutToStart(), which
            // prepares the plug-in before the first block.
            deviceManager.addAudioCallback (this);
            auto* device = deviceManager.getCurrentAudioDevice();
            return "audio device \"" + device->getName() + "\" at " + juce::String (device->getCurrentSampleRate()) + " Hz";
        }

        deviceManager.closeAudioDevice();
    }

    prepare (clockSampleRate, maxBlockSize);
    clockStartMs = juce::Time::getMillisecondCounterHiRes();
    clockSamplesDone = 0;
    startTimer (5);
    return "internal clock at " + juce::String (clockSampleRate) + " Hz (no audio device)";
}

void PreviewAudio::stop()
{
    if (usingDevice)
    {
        deviceManager.removeAudioCallback (this);
        deviceManager.closeAudioDevice();
        usingDevice = false;
    }

    stopTimer(); // waits for a running tick to finish
    plugin.releaseResources();
}

void PreviewAudio::prepare (double newSampleRate, int blockSize)
{
    // At least 1, since a size of 0 would keep the loops that step by maxBlockSize from ending.
    maxBlockSize = juce::jmax (1, blockSize);
    sampleRate = newSampleRate;
    transport.setSampleRate (sampleRate);
    plugin.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    plugin.prepareToPlay (sampleRate, maxBlockSize);

    const auto channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), 1);
    buffer.setSize (channels, maxBlockSize);
    midi.ensureSize (256);
}

void PreviewAudio::setAudioFile (std::unique_ptr<PreviewAudioFile> file)
{
    {
        const juce::SpinLock::ScopedLockType sl (fileLock);
        // render() holds the same lock while it reads, so a file cannot be swapped out in
        // mid-read. A null file leaves the plug-in's input silent.
        std::swap (audioFile, file);
    }

    // The file replaced is freed here, outside the lock.
}

void PreviewAudio::render (int numSamples)
{
    // Wraps the memory of buffer without copying, so the output stays there for the device
    // callback. numSamples must not exceed maxBlockSize.
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
    block.clear();
    midi.clear();

    if (transport.isPlaying())
    {
        const auto seconds = transport.getSeconds();
        const juce::SpinLock::ScopedLockType sl (fileLock);

        if (audioFile != nullptr)
            audioFile->read (block, numSamples, seconds, sampleRate);
    }

    plugin.processBlock (block, midi);
    transport.advance (numSamples);
}

void PreviewAudio::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
}

void PreviewAudio::audioDeviceStopped() {}

void PreviewAudio::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                     int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    for (int done = 0; done < numSamples;)
    {
        // With a maxBlockSize of 512, a callback of 1200 samples is rendered as 512, 512 and 176.
        const auto n = juce::jmin (maxBlockSize, numSamples - done);
        render (n);

        // Outputs beyond the buffer's channels repeat its last one, so a one-channel buffer
        // reaches both speakers.
        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs[ch] != nullptr)
                juce::FloatVectorOperations::copy (outputs[ch] + done,
                                                   buffer.getReadPointer (juce::jmin (ch, buffer.getNumChannels() - 1)), n);

        done += n;
    }
}

void PreviewAudio::hiResTimerCallback()
{
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - clockStartMs;
    const auto due = (juce::int64) (elapsedMs * clockSampleRate / 1000.0);

    // Only whole blocks are rendered. At 48000 Hz with blocks of 512, 100 ms makes 4800 samples
    // due: nine blocks cover 4608 and the other 192 wait for a later tick.
    while (due - clockSamplesDone >= maxBlockSize)
    {
        render (maxBlockSize);
        clockSamplesDone += maxBlockSize;
    }
}
