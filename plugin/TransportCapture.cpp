#include "QuillaneProcessor.h"

// Runs on the audio thread: copies what the host reports and touches nothing else
// but, while listening for chords, the listener's lock-free FIFO.
// The buffers pass through in place; the values are stored exactly as reported.
void QuillaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    auto* host = getPlayHead();

    if (host == nullptr)
        return;

    const auto position = host->getPosition();

    if (! position.hasValue())
        return;

    if (chordListener.isListening())
        chordListener.push (buffer, getTotalNumInputChannels(), *position);

    const juce::ScopedLock lock (transportLock);

    if (const auto ppq = position->getPpqPosition())
        transport.ppqPosition = *ppq;

    if (const auto bpm = position->getBpm())
        transport.bpm = *bpm;

    transport.isPlaying = position->getIsPlaying();

    if (const auto timeSignature = position->getTimeSignature())
    {
        transport.timeSigNumerator = timeSignature->numerator;
        transport.timeSigDenominator = timeSignature->denominator;
    }
}

TransportSnapshot QuillaneProcessor::copyTransport() const
{
    const juce::ScopedLock lock (transportLock);
    return transport;
}
