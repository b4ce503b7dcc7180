/*
 * Maps between seconds, quarter notes and bars for a song with tempo and meter changes.
 * fromMidiFile() gathers those events from all tracks and feeds them in time order to addTempo()
 * and addTimeSignature(), which store with each change the seconds or bars elapsed before it.
 * Lookups then find the last change at or before a position and count on from there.
 */
#include "SongTimeline.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Positions a hair short of a bar line come from rounding, not from the bar before.
    constexpr double epsilon = 1.0e-9;
}

SongTimeline::SongTimeline()
{
    // These defaults hold until an event replaces them, and keep both lists from being empty,
    // which back() and the lookups rely on.
    tempos.push_back ({ 0.0, 120.0, 0.0 });
    meters.push_back ({ 0.0, 4, 4, 0 });
}

SongTimeline SongTimeline::fromMidiFile (const juce::MidiFile& file)
{
    SongTimeline timeline;
    const auto ticksPerQuarter = file.getTimeFormat() > 0 ? (double) file.getTimeFormat() : 960.0;
    std::vector<std::pair<double, juce::MidiMessage>> events;

    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* e : *file.getTrack (t))
            if (e->message.isTempoMetaEvent() || e->message.isTimeSignatureMetaEvent())
                events.emplace_back (e->message.getTimeStamp() / ticksPerQuarter, e->message);

    // The add methods drop events that go backwards, so tracks must be merged in order. For events
    // at the same position, the one read last wins.
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    for (const auto& [ppq, m] : events)
    {
        if (m.isTempoMetaEvent())
        {
            timeline.addTempo (ppq, 60.0 / m.getTempoSecondsPerQuarterNote());
        }
        else
        {
            int numerator = 4, denominator = 4;
            m.getTimeSignatureInfo (numerator, denominator);
            timeline.addTimeSignature (ppq, numerator, denominator);
        }
    }

    return timeline;
}

void SongTimeline::addTempo (double ppq, double bpm)
{
    // Written as a negation so that a NaN tempo is refused too.
    if (! (bpm > 0.0) || ppq < tempos.back().ppq)
        return;

    if (ppq - tempos.back().ppq < epsilon)
    {
        tempos.back().bpm = bpm;
        return;
    }

    const auto& last = tempos.back();
    // The seconds so far are fixed here: a change at quarter 14.5 after 120 BPM gets 14.5 * 60 /
    // 120 = 7.25 s.
    tempos.push_back ({ ppq, bpm, last.seconds + (ppq - last.ppq) * 60.0 / last.bpm });
}

void SongTimeline::addTimeSignature (double ppq, int numerator, int denominator)
{
    if (numerator <= 0 || denominator <= 0 || ppq < meters.back().ppq)
        return;

    auto& last = meters.back();

    if (ppq - last.ppq < epsilon)
    {
        last.numerator = numerator;
        last.denominator = denominator;
        return;
    }

    // A bar cut short by the change still counts as a bar.
    const auto bars = (juce::int64) std::ceil ((ppq - last.ppq) / barLength (last) - epsilon);
    // Five quarters of 4/4 before a change are 1.25 bars and count as 2.
    meters.push_back ({ ppq, numerator, denominator, last.firstBar + bars });
}

double SongTimeline::bpmAt (double ppq) const
{
    auto it = std::upper_bound (tempos.begin(), tempos.end(), ppq + epsilon, [] (double p, const Tempo& t) { return p < t.ppq; });
    return (it == tempos.begin() ? *it : *std::prev (it)).bpm;
}

double SongTimeline::secondsAt (double ppq) const
{
    // No epsilon is needed: at a change, both tempos give the same time.
    auto it = std::upper_bound (tempos.begin(), tempos.end(), ppq, [] (double p, const Tempo& t) { return p < t.ppq; });
    const auto& t = it == tempos.begin() ? *it : *std::prev (it);
    return t.seconds + (ppq - t.ppq) * 60.0 / t.bpm;
}

double SongTimeline::ppqAt (double seconds) const
{
    auto it = std::upper_bound (tempos.begin(), tempos.end(), seconds, [] (double s, const Tempo& t) { return s < t.seconds; });
    const auto& t = it == tempos.begin() ? *it : *std::prev (it);
    return t.ppq + (seconds - t.seconds) * t.bpm / 60.0;
}

const SongTimeline::Meter& SongTimeline::meterAt (double ppq) const
{
    auto it = std::upper_bound (meters.begin(), meters.end(), ppq + epsilon, [] (double p, const Meter& m) { return p < m.ppq; });
    return it == meters.begin() ? *it : *std::prev (it);
}

SongTimeline::Bar SongTimeline::barAt (double ppq) const
{
    const auto& m = meterAt (ppq);
    const auto length = barLength (m);
    // For quarter 20.5 in a 4/4 section that starts at 14.5 as bar 4, 6 / 4 = 1.5 gives k = 1: bar
    // 5, starting at 18.5.
    const auto k = (juce::int64) std::floor ((ppq - m.ppq) / length + epsilon);
    return { m.firstBar + k, m.ppq + (double) k * length, m.numerator, m.denominator };
}

juce::AudioPlayHead::PositionInfo SongTimeline::positionAt (double seconds, double sampleRate) const
{
    const auto ppq = ppqAt (seconds);
    const auto bar = barAt (ppq);
    juce::AudioPlayHead::PositionInfo info;
    info.setTimeInSeconds (seconds);
    info.setTimeInSamples ((juce::int64) std::llround (seconds * sampleRate));
    info.setPpqPosition (ppq);
    info.setPpqPositionOfLastBarStart (bar.startPpq);
    info.setBarCount (bar.index);
    info.setBpm (bpmAt (ppq));
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { bar.numerator, bar.denominator });
    info.setIsPlaying (true);
    return info;
}

std::vector<double> SongTimeline::beatSeconds (double endPpq) const
{
    std::vector<double> beats;

    for (size_t i = 0; i < meters.size(); ++i)
    {
        const auto& m = meters[i];
        // A section ends at the next meter change or at endPpq, whichever comes first.
        const auto until = std::min (endPpq, i + 1 < meters.size() ? meters[i + 1].ppq : endPpq);
        const auto beat = 4.0 / m.denominator;

        // Multiplying by k avoids the rounding error a running sum would build up, and epsilon
        // keeps a beat on the boundary from being listed twice.
        for (auto k = 0; m.ppq + k * beat < until - epsilon; ++k)
            beats.push_back (secondsAt (m.ppq + k * beat));
    }

    return beats;
}
