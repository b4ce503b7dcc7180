#pragma once

#include "ChordListeningSignals.h"
#include "TestHelpers.h"

/** A host for a listening processor: plays mono test music in stereo blocks with
    a moving transport, and stops, as a DAW would. */
struct ChordListeningHost
{
    struct PlayHead : juce::AudioPlayHead
    {
        PositionInfo info;
        juce::Optional<PositionInfo> getPosition() const override { return info; }
    };

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    QuillaneProcessor processor;
    PlayHead head;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    double bpm;

    explicit ChordListeningHost (double tempo = 120.0, int numerator = 4, int denominator = 4, bool prepare = true) : bpm (tempo)
    {
        head.info.setBpm (bpm);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
        processor.setPlayHead (&head);

        if (prepare)
            processor.prepareToPlay (sampleRate, blockSize);
    }

    ~ChordListeningHost() { processor.setPlayHead (nullptr); }

    /** Plays audio from startPpq; each block's output is checked to be its input. */
    bool play (const std::vector<float>& audio, double startPpq)
    {
        bool untouched = true;

        for (size_t pos = 0, k = 0; pos < audio.size(); pos += blockSize, ++k)
        {
            const auto n = (int) std::min<size_t> (blockSize, audio.size() - pos);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);

            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::copy (block.getWritePointer (ch), audio.data() + pos, n);

            head.info.setPpqPosition (startPpq + (double) pos / sampleRate * bpm / 60.0);
            head.info.setIsPlaying (true);
            processor.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                untouched = untouched && std::memcmp (block.getReadPointer (ch), audio.data() + pos, sizeof (float) * (size_t) n) == 0;

            // Faster than real time, wait for the analysis as a real clock would.
            if (k % 64 == 63)
                processor.chordListener.waitUntilAnalysed (30000);
        }

        return untouched;
    }

    /** A few blocks of a stopped transport, then the recognised chords delivered. */
    void stop()
    {
        buffer.clear();
        head.info.setIsPlaying (false);

        for (int i = 0; i < 3; ++i)
            processor.processBlock (buffer, midi);

        processor.chordListener.waitUntilAnalysed (30000);
        processor.chordListener.deliverPending();
    }

    std::vector<float> music (const std::vector<ChordListeningSignals::Stretch>& song, int denominator = 4) const
    {
        return ChordListeningSignals::render (song, bpm, denominator, sampleRate);
    }
};
