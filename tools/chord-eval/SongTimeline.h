#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A song's tempo and meter map, read from its MIDI file: where each moment lies in
    seconds, quarter notes and bars, so that the harness's play head reports what a
    DAW's transport would (the tempo and time signature in force, the bar count and
    the start of the current bar), and scores are weighted by real duration. */
class SongTimeline
{
public:
    /** 120 BPM in 4/4 until events say otherwise. */
    SongTimeline();

    /** The tempo and time-signature events of every track; events at one tick keep
        the last. A time signature starts a new bar where it stands. */
    static SongTimeline fromMidiFile (const juce::MidiFile& file);

    void addTempo (double ppq, double bpm);
    void addTimeSignature (double ppq, int numerator, int denominator);

    double bpmAt (double ppq) const;
    double secondsAt (double ppq) const;
    double ppqAt (double seconds) const;

    struct Bar
    {
        juce::int64 index = 0; ///< bars before this one, from the song's start
        double startPpq = 0.0;
        int numerator = 4, denominator = 4;
    };

    Bar barAt (double ppq) const;

    /** What the host reports at a moment of a playing transport. */
    juce::AudioPlayHead::PositionInfo positionAt (double seconds, double sampleRate) const;

    /** The time of every beat (a unit of the time signature's denominator, counted
        from each bar's start) before endPpq, in seconds. */
    std::vector<double> beatSeconds (double endPpq) const;

private:
    struct Tempo { double ppq, bpm, seconds; };
    struct Meter { double ppq; int numerator, denominator; juce::int64 firstBar; };

    std::vector<Tempo> tempos;
    std::vector<Meter> meters;

    static double barLength (const Meter& m) { return m.numerator * 4.0 / m.denominator; }
    const Meter& meterAt (double ppq) const;
};
