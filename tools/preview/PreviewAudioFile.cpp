/*
 * Decodes an audio file into memory once and then hands it out block by block at whatever rate the
 * output runs. load() checks length and rate before it allocates, and builds the object only after
 * a complete read. read() turns a time in seconds into fractional file positions, and sampleAt()
 * interpolates at each. No read cursor is kept between calls, so a jump or loop wrap in the
 * caller's time takes effect with the next block.
 */
#include "PreviewAudioFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

std::unique_ptr<PreviewAudioFile> PreviewAudioFile::load (const juce::File& file, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        error = file.existsAsFile() ? "not an audio file this preview can read" : "the file does not exist";
        return {};
    }

    // A song of ten minutes in stereo is under 250 MB in memory.
    if (reader->lengthInSamples > (juce::int64) (reader->sampleRate * 60.0 * 30.0) || reader->lengthInSamples <= 0
        || reader->sampleRate <= 0.0)
    {
        error = "the file is empty or longer than half an hour";
        return {};
    }

    // At least one and at most two channels are kept, so a six-channel file is loaded as its first
    // two.
    const auto channels = (int) juce::jlimit (1u, 2u, reader->numChannels);
    juce::AudioBuffer<float> samples (channels, (int) reader->lengthInSamples);

    if (! reader->read (&samples, 0, samples.getNumSamples(), 0, true, channels > 1))
    {
        error = "the file could not be read to its end";
        return {};
    }

    return std::make_unique<PreviewAudioFile> (std::move (samples), reader->sampleRate, file.getFileName());
}

PreviewAudioFile::PreviewAudioFile (juce::AudioBuffer<float> s, double rate, juce::String n)
    : samples (std::move (s)), sampleRate (rate), name (std::move (n))
{
}

// floor() rather than a plain cast matters before the start: position -0.25 gives i = -1 and
// fraction 0.75, so the result is 0.75 of the first sample, whereas truncation would give i = 0.
float PreviewAudioFile::sampleAt (int channel, double position) const noexcept
{
    // Linear interpolation between the two samples around the position.
    const auto i = (juce::int64) std::floor (position);
    const auto fraction = (float) (position - (double) i);
    const auto n = samples.getNumSamples();
    const auto* data = samples.getReadPointer (channel);
    // Each neighbour is range-checked on its own, so the outermost samples ramp to silence and no
    // index leaves the buffer.
    const auto a = i >= 0 && i < n ? data[i] : 0.0f;
    const auto b = i + 1 >= 0 && i + 1 < n ? data[i + 1] : 0.0f;
    return a + fraction * (b - a);
}

void PreviewAudioFile::read (juce::AudioBuffer<float>& block, int numSamples, double seconds, double outputRate) const noexcept
{
    // File samples per output sample: a 44100 Hz file at 48000 Hz output steps by 0.91875, and
    // second 2 starts at position 88200.
    const auto step = sampleRate / outputRate;
    const auto start = seconds * sampleRate;
    const auto fileChannels = samples.getNumChannels();

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* out = block.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto position = start + i * step;

            if (fileChannels == 1)
                out[i] = sampleAt (0, position);
            else if (ch < 2)
                out[i] = sampleAt (ch, position);
            else
                out[i] = 0.5f * (sampleAt (0, position) + sampleAt (1, position));
        }
    }
}
