#pragma once

#include "analysis/ChordVocabulary.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

/** Test music made from the chord symbols themselves: each beat strikes the
    chord anew as decaying harmonic tones, a bass note under the root and the
    chord tones around middle C, so a test knows the chord of every beat. */
namespace ChordListeningSignals
{
    struct Stretch
    {
        juce::String symbol;  ///< a vocabulary symbol, or "N.C." for silence
        int beats = 4;
    };

    inline void addTone (std::vector<float>& out, double sampleRate, juce::int64 start, juce::int64 length, int midiNote, float gain)
    {
        const auto hz = 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);

        for (juce::int64 i = 0; i < length && start + i < (juce::int64) out.size(); ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto envelope = std::exp (-2.5 * t) * std::min (1.0, t * 200.0);
            double v = 0.0;

            for (int h = 1; h <= 6; ++h)
                v += std::pow (0.55, h - 1) * std::sin (2.0 * juce::MathConstants<double>::pi * hz * h * t);

            out[(size_t) (start + i)] += (float) (gain * envelope * v);
        }
    }

    /** Mono audio for the stretches at bpm, the beat being 4 / denominator quarter notes. */
    inline std::vector<float> render (const std::vector<Stretch>& song, double bpm, int denominator, double sampleRate)
    {
        const auto beatSamples = sampleRate * 60.0 / bpm * 4.0 / denominator;
        int totalBeats = 0;

        for (const auto& s : song)
            totalBeats += s.beats;

        std::vector<float> out ((size_t) std::ceil (beatSamples * totalBeats), 0.0f);
        int beat = 0;

        for (const auto& s : song)
        {
            const auto chord = ChordVocabulary::parse (s.symbol);

            for (int b = 0; b < s.beats; ++b, ++beat)
            {
                if (chord < 0 || chord == ChordVocabulary::noChord)
                    continue;

                const auto start = (juce::int64) std::llround (beat * beatSamples);
                const auto length = (juce::int64) beatSamples;
                const auto root = ChordVocabulary::rootOf (chord);
                addTone (out, sampleRate, start, length, 36 + root, 0.08f);

                for (const auto interval : ChordVocabulary::intervalsOf (ChordVocabulary::qualityOf (chord)))
                    if (interval >= 0)
                        addTone (out, sampleRate, start, length, 60 + (root + interval) % 12, 0.05f);
            }
        }

        return out;
    }
}
