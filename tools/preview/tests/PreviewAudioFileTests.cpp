/*
 * Checks loading and reading of audio files against ramps written to temporary WAV files. Since a
 * ramp's sample value tells its index and channel, one value read back shows which moment and
 * channel it came from. The tests cover resampling, silence outside the file, channel mapping and
 * the error texts.
 */
#include "PreviewAudioFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
    /** A WAV file whose sample i of channel c is (i + 1000 c) / 32768, exact in 16 bits. */
    juce::File writeRamp (const juce::TemporaryFile& temp, int channels, int length, double rate)
    {
        juce::AudioBuffer<float> ramp (channels, length);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                ramp.setSample (c, i, (float) (i + 1000 * c) / 32768.0f);

        auto stream = temp.getFile().createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        // The writer owns the stream from here and deletes it, so the unique_ptr must let go. The
        // writer is destroyed on return, which completes the file before a caller opens it.
        stream.release();
        writer->writeFromAudioSampleBuffer (ramp, 0, length);
        return temp.getFile();
    }
}

TEST (PreviewAudioFile, PlaysTheFileFromTheTransportsMomentAtTheOutputRate)
{
    juce::TemporaryFile temp (".wav");
    juce::String error;
    const auto file = PreviewAudioFile::load (writeRamp (temp, 2, 4800, 48000.0), error);
    ASSERT_NE (file, nullptr) << error;
    EXPECT_EQ (file->getLengthSeconds(), 0.1);
    EXPECT_EQ (file->getName(), temp.getFile().getFileName());

    // Expected values are in ramp steps, and a negative one stands for silence. At 96000 Hz, index
    // 3 falls at source sample 1.5, between two samples; at 44100 Hz, index 441 is source sample
    // 480. Output channel 2 has no source of its own and gets the mean of both: (5 + 1005) / 2 =
    // 505.
    struct Case { double seconds, outputRate; int channel, index; float expected; };
    const Case cases[] = {
        { 0.0, 48000.0, 0, 0, 0.0f },       { 0.0, 48000.0, 0, 7, 7.0f },
        { 0.05, 48000.0, 0, 0, 2400.0f },   { 0.05, 48000.0, 1, 3, 3403.0f },
        { 0.0, 96000.0, 0, 3, 1.5f },       { 0.0, 24000.0, 0, 3, 6.0f },
        { 0.0, 44100.0, 0, 441, 480.0f },   { 0.1, 48000.0, 0, 0, 0.0f },
        { -0.001, 48000.0, 0, 47, -1.0f },  { -0.001, 48000.0, 0, 48, 0.0f },
        { 0.0, 48000.0, 2, 5, 505.0f },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> block (3, 512);
        block.clear();
        file->read (block, 512, c.seconds, c.outputRate);
        const auto expected = c.expected < 0.0f ? 0.0f : c.expected / 32768.0f;
        EXPECT_NEAR (block.getSample (c.channel, c.index), expected, 1.0e-6f)
            << c.seconds << " s at " << c.outputRate << ", channel " << c.channel << ", sample " << c.index;
    }
}

TEST (PreviewAudioFile, AMonoFileGoesToEveryChannel)
{
    juce::TemporaryFile temp (".wav");
    juce::String error;
    const auto file = PreviewAudioFile::load (writeRamp (temp, 1, 100, 44100.0), error);
    ASSERT_NE (file, nullptr) << error;

    juce::AudioBuffer<float> block (2, 64);
    // Starts at source sample 10, so index 5 holds sample 15 in both channels. The rates match,
    // which allows an exact comparison.
    file->read (block, 64, 10.0 / 44100.0, 44100.0);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (block.getSample (c, 5), 15.0f / 32768.0f) << "channel " << c;
}

TEST (PreviewAudioFile, RefusesWhatItCannotPlay)
{
    juce::TemporaryFile text (".wav");
    // The .wav ending is kept on purpose: the content has to decide, not the name.
    text.getFile().replaceWithText ("not audio");
    juce::String error;

    EXPECT_EQ (PreviewAudioFile::load (text.getFile(), error), nullptr);
    EXPECT_EQ (error, "not an audio file this preview can read");
    EXPECT_EQ (PreviewAudioFile::load (juce::File ("/nonexistent/song.wav"), error), nullptr);
    EXPECT_EQ (error, "the file does not exist");
}
