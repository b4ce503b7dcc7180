#include "Lv2HostTime.h"

#include "Lv2Number.h"

#include <algorithm>
#include <cmath>

namespace
{
    bool isRolling (float speed) noexcept { return speed > 0.0f || speed < 0.0f; }

    double quartersPerBeatOf (const Lv2Position& p) noexcept
    {
        const auto unit = p.beatUnit.value_or (4);
        return unit > 0 ? 4.0 / unit : 1.0;
    }

    /** The beats before the beat Qtractor names, when the position is in its form: time:beat
        a whole beat in the bar from 1, time:barBeat the beats before the bar. A running
        beat never matches: in the first bar it would be 0, later time:barBeat would lie
        past the bar's end. */
    std::optional<double> qtractorWholeBeats (const Lv2Position& p) noexcept
    {
        if (! (p.beat && p.bar && p.barBeat && p.beatsPerBar) || *p.bar < 0)
            return {};

        const auto beat = *p.beat, perBar = *p.beatsPerBar;
        const auto before = (double) *p.bar * perBar;

        // time:barBeat arrives as a float, which rounds large counts.
        const auto tolerance = std::max (1.0e-3, before * 1.0e-6);

        if (beat >= 1.0 && beat <= perBar && std::floor (beat) >= beat && std::abs (*p.barBeat - before) <= tolerance)
            return before + beat - 1.0;

        return {};
    }

    /** A fraction of a beat when it lies in the beat, rounding errors just before it taken as 0. */
    std::optional<double> withinBeat (double fraction) noexcept
    {
        constexpr double tolerance = 1.0e-3;

        if (fraction > -tolerance && fraction < 1.0)
            return std::max (0.0, fraction);

        return {};
    }
}

Lv2HostTime::Lv2HostTime (double rate) noexcept : sampleRate (rate) {}

void Lv2HostTime::reset() noexcept
{
    last.reset();
    lastOffset = 0;
    lastWholeBeats.reset();
}

double Lv2HostTime::fractionOfBeat (const Lv2Position& p, double wholeBeats, double quarters) const noexcept
{
    // Where the transport has run to since the last position, in the beat named.
    std::optional<double> movedOn;

    if (last && isRolling (last->speed) && last->beat)
        movedOn = withinBeat (*last->beat / quarters - wholeBeats);

    // Exact at a constant tempo, which a tempo change before it puts out of the beat.
    std::optional<double> fromFrame;

    if (p.frame && p.beatsPerMinute && sampleRate > 0.0)
        fromFrame = withinBeat ((double) *p.frame / sampleRate * *p.beatsPerMinute / 60.0 - wholeBeats);

    // Qtractor names each beat in the first cycle that starts in it, so the next beat is one
    // the transport has just run into; any other comes from a start or a locate.
    const auto nextBeat = lastWholeBeats && std::abs (wholeBeats - *lastWholeBeats - 1.0) < 0.5;
    const auto& first = nextBeat ? movedOn : fromFrame;
    const auto& second = nextBeat ? fromFrame : movedOn;
    return first.value_or (second.value_or (0.0));
}

Lv2Position Lv2HostTime::received (const Lv2Position& fromHost, uint32_t offset) noexcept
{
    auto position = fromHost;
    quartersPerBeat = 1.0;
    const auto wholeBeats = qtractorWholeBeats (position);

    // The meter is taken as constant from the start, as the lane's grid takes it.
    if (wholeBeats)
    {
        quartersPerBeat = quartersPerBeatOf (position);
        const auto beats = *wholeBeats + fractionOfBeat (position, *wholeBeats, quartersPerBeat);
        position.beat = beats * quartersPerBeat;
        position.barBeat = beats - (double) *position.bar * *position.beatsPerBar;
    }
    else if (! position.beat && position.bar && position.barBeat && position.beatsPerBar)
    {
        quartersPerBeat = quartersPerBeatOf (position);
        position.beat = ((double) *position.bar * *position.beatsPerBar + *position.barBeat) * quartersPerBeat;
    }

    lastWholeBeats = wholeBeats;
    last = position;
    lastOffset = offset;
    exactFrame = (double) position.frame.value_or (0);
    return position;
}

std::optional<Lv2Position> Lv2HostTime::extrapolated() const noexcept
{
    if (last && isRolling (last->speed))
        return last;

    return {};
}

void Lv2HostTime::advance (uint32_t numSamples) noexcept
{
    if (! last)
        return;

    const auto elapsed = numSamples > lastOffset ? numSamples - lastOffset : 0u;
    lastOffset = 0;

    if (! isRolling (last->speed) || sampleRate <= 0.0)
        return;

    const auto samples = (double) elapsed * (double) last->speed;

    if (last->frame)
    {
        exactFrame += samples;
        last->frame = Lv2Number::toInt64 (std::round (exactFrame));
    }

    if (! last->beatsPerMinute)
        return;

    const auto beats = samples / sampleRate * *last->beatsPerMinute / 60.0;

    if (last->beat)
        *last->beat += beats * quartersPerBeat;

    if (last->bar && last->barBeat && last->beatsPerBar && *last->beatsPerBar > 0.0)
    {
        const auto perBar = *last->beatsPerBar;
        const auto total = (double) *last->bar * perBar + *last->barBeat + beats;
        const auto bar = std::floor (total / perBar);
        last->bar = Lv2Number::toInt64 (bar);
        last->barBeat = total - bar * perBar;

        // A meter of next to no beats can run the bar count out of range.
        if (! last->bar)
            last->barBeat.reset();
    }
    else if (last->barBeat)
    {
        *last->barBeat += beats;
    }
}
