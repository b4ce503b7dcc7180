#pragma once

#include "plugin/Lv2HostTime.h"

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
