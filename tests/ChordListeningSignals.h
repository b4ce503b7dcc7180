#pragma once

#include "analysis/ChordVocabulary.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

/** Test music made from the chord symbols themselves: each beat strikes the
    chord anew (or it is struck once and rings) as decaying harmonic tones, a
    bass note under the root and the chord tones around middle C, so a test
    knows the chord of every beat. */
namespace ChordListeningSignals
{
    struct Stretch
    {
        juce::String symbol;  ///< a vocabulary symbol, maybe over a slash bass ("C/E"), "N.C." for silence or "noise" for drum-like hits
        double beats = 4;     ///< may end on the "and" of a beat
    };

    /** How the chords are played. */
    struct Style
    {
        bool strikeEveryBeat = true; ///< else struck once at the stretch's start and left to ring
        double cents = 0.0;          ///< the band's tuning against A = 440 Hz
        float gain = 1.0f;
        double decayPerSecond = 2.5; ///< of each tone's envelope
        float bassGain = 0.08f;      ///< of the bass note; each chord tone has 0.05
        std::vector<int> walkingBass {}; ///< semitones above the root the bass plays on successive beats; empty: the slash note or the root throughout
        double bassPartialRatio = 0.55; ///< of each partial of the bass to the one below; a bass guitar's upper partials are strong
        float bassOctaveGain = 0.0f;    ///< of the bass doubled an octave up, as a pianist plays it
        double bassDecayPerSecond = -1.0; ///< of the bass's envelope; below 0 as decayPerSecond. A low piano string outlasts the chord above it
        std::vector<double> bassPartials {}; ///< each partial's amplitude, the fundamental's first; empty: bassPartialRatio's series
    };

    /** A decaying tone of the given partials' amplitudes, the fundamental's first. */
    inline void addTone (std::vector<float>& out, double sampleRate, juce::int64 start, juce::int64 length, double midiNote,
                         float gain, double decayPerSecond, const std::vector<double>& partials)
    {
        const auto hz = 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);

        for (juce::int64 i = 0; i < length && start + i < (juce::int64) out.size(); ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto envelope = std::exp (-decayPerSecond * t) * std::min (1.0, t * 200.0);
            double v = 0.0;

            for (size_t h = 0; h < partials.size(); ++h)
                v += partials[h] * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) (h + 1) * t);

            out[(size_t) (start + i)] += (float) (gain * envelope * v);
        }
    }

    /** Six partials, each partialRatio of the one below. */
    inline void addTone (std::vector<float>& out, double sampleRate, juce::int64 start, juce::int64 length, double midiNote,
                         float gain, double decayPerSecond = 2.5, double partialRatio = 0.55)
    {
        std::vector<double> partials;

        for (int h = 0; h < 6; ++h)
            partials.push_back (std::pow (partialRatio, h));

        addTone (out, sampleRate, start, length, midiNote, gain, decayPerSecond, partials);
    }

    inline void addNoiseHit (std::vector<float>& out, double sampleRate, juce::int64 start, juce::int64 length, float gain, juce::Random& random)
    {
        for (juce::int64 i = 0; i < length && start + i < (juce::int64) out.size(); ++i)
            out[(size_t) (start + i)] += gain * (float) std::exp (-12.0 * (double) i / sampleRate) * (2.0f * random.nextFloat() - 1.0f);
    }

    /** Mono audio for the stretches at bpm, the beat being 4 / denominator quarter notes. */
    inline std::vector<float> render (const std::vector<Stretch>& song, double bpm, int denominator, double sampleRate, const Style& style = {})
    {
        const auto beatSamples = sampleRate * 60.0 / bpm * 4.0 / denominator;
        double totalBeats = 0;

        for (const auto& s : song)
            totalBeats += s.beats;

        std::vector<float> out ((size_t) std::ceil (beatSamples * totalBeats), 0.0f);
        juce::Random random (3);
        double from = 0.0;

        for (const auto& s : song)
        {
            const auto chord = ChordVocabulary::parse (s.symbol.upToFirstOccurrenceOf ("/", false, false));
            const auto slash = s.symbol.fromFirstOccurrenceOf ("/", false, false);
            int slashBass = -1;

            for (int pc = 0; pc < 12 && slash.isNotEmpty(); ++pc)
                if (ChordVocabulary::symbolOf (ChordVocabulary::indexOf (pc, ChordVocabulary::major)) == slash)
                    slashBass = pc;

            const auto to = from + s.beats;

            // Strikes at the stretch's start and, if asked, on every whole beat within it.
            for (auto at = from; at < to - 1.0e-9; at = style.strikeEveryBeat ? std::floor (at + 1.0 + 1.0e-9) : to)
            {
                const auto start = (juce::int64) std::llround (at * beatSamples);
                const auto length = (juce::int64) std::llround (((style.strikeEveryBeat ? std::min (to, std::floor (at + 1.0 + 1.0e-9)) : to) - at) * beatSamples);

                if (s.symbol == "noise")
                    addNoiseHit (out, sampleRate, start, length, 0.3f * style.gain, random);

                if (chord < 0 || chord == ChordVocabulary::noChord)
                    continue;

                const auto root = ChordVocabulary::rootOf (chord);
                const auto tone = [&] (int note, float gain) { addTone (out, sampleRate, start, length, note + style.cents / 100.0, gain * style.gain, style.decayPerSecond); };
                const auto beatIndex = (size_t) std::llround (std::floor (at + 1.0e-9));
                const auto bass = ! style.walkingBass.empty() ? (root + style.walkingBass[beatIndex % style.walkingBass.size()]) % 12
                                : slashBass >= 0 ? slashBass : root;
                const auto bassDecay = style.bassDecayPerSecond >= 0.0 ? style.bassDecayPerSecond : style.decayPerSecond;

                if (style.bassPartials.empty())
                    addTone (out, sampleRate, start, length, 36 + bass + style.cents / 100.0, style.bassGain * style.gain, bassDecay,
                             style.bassPartialRatio);
                else
                    addTone (out, sampleRate, start, length, 36 + bass + style.cents / 100.0, style.bassGain * style.gain, bassDecay,
                             style.bassPartials);

                if (style.bassOctaveGain > 0.0f)
                    addTone (out, sampleRate, start, length, 48 + bass + style.cents / 100.0, style.bassOctaveGain * style.gain, style.decayPerSecond);

                for (const auto interval : ChordVocabulary::intervalsOf (ChordVocabulary::qualityOf (chord)))
                    if (interval >= 0)
                        tone (60 + (root + interval) % 12, 0.05f);
            }

            from = to;
        }

        return out;
    }
}
