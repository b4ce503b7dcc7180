#pragma once

#include "plugin/Lv2HostTime.h"

#include <cmath>

/** A time position as Ardour 7 sends it with every block (recorded from Ardour): frame,
    speed, bar, beat in the bar, meter and tempo, and no time:beat. jalv with a JACK
    timebase master sends the same fields, but only when the transport changes. */
inline Lv2Position ardourPosition (float speed, int64_t frame, int64_t bar, double barBeat,
                                   double beatsPerBar, int beatUnit, double beatsPerMinute)
{
    Lv2Position p;
    p.speed = speed;
    p.frame = frame;
    p.bar = bar;
    p.barBeat = barBeat;
    p.beatsPerBar = beatsPerBar;
    p.beatUnit = beatUnit;
    p.beatsPerMinute = beatsPerMinute;
    return p;
}

/** A time position as Qtractor 0.9.31 sends it (recorded with a probe plug-in): time:beat
    is the whole beat in the bar, counted from 1, and time:barBeat the beats before the bar.
    At bar 28 beat 2 of 4/4 at 120 and 48 kHz: frame 2616000, bar 27, beat 2, barBeat 108. */
inline Lv2Position qtractorPosition (float speed, int64_t frame, int64_t bar, int beatInBar,
                                     double beatsPerBar, int beatUnit, double beatsPerMinute)
{
    auto p = ardourPosition (speed, frame, bar, (double) bar * beatsPerBar, beatsPerBar, beatUnit, beatsPerMinute);
    p.beat = beatInBar;
    return p;
}

/** Qtractor's rolling transport as a plug-in sees it: a position only in the first cycle
    after the start, in the first cycle that starts in a new beat and after a tempo change,
    at the cycle's start; never a fraction of a beat. */
class QtractorTransport
{
public:
    QtractorTransport (double sampleRateIn, double beatsPerBarIn, int beatUnitIn, double bpmIn, int64_t startFrame, double startBeats)
        : sampleRate (sampleRateIn), beatsPerBar (beatsPerBarIn), beatUnit (beatUnitIn), bpm (bpmIn),
          frame (startFrame), beats (startBeats) {}

    /** The position Qtractor sends at the start of a cycle, if any; then runs the cycle. */
    std::optional<Lv2Position> cycle (uint32_t length)
    {
        std::optional<Lv2Position> sent;
        const auto whole = (int64_t) std::floor (beats + 1.0e-9);
        const auto perBar = (int64_t) beatsPerBar;

        if (changed || whole != lastWhole)
            sent = qtractorPosition (1.0f, frame, whole / perBar, (int) (whole % perBar) + 1, beatsPerBar, beatUnit, bpm);

        changed = false;
        lastWhole = whole;
        frame += length;
        beats += length / sampleRate * bpm / 60.0;
        return sent;
    }

    void setTempo (double newBpm) { bpm = newBpm; changed = true; }

    /** Where the transport is at the start of the next cycle, in quarter notes. */
    double quarters() const { return beats * 4.0 / beatUnit; }

private:
    double sampleRate, beatsPerBar;
    int beatUnit;
    double bpm;
    int64_t frame;
    double beats;
    int64_t lastWhole = -1;
    bool changed = true;
};
