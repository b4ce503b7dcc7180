#include "Lv2HostTime.h"

#include "Lv2Number.h"

#include <cmath>

namespace
{
    bool isRolling (float speed) noexcept { return speed > 0.0f || speed < 0.0f; }
}

void Lv2HostTime::reset() noexcept
{
    last.reset();
    lastOffset = 0;
}

Lv2Position Lv2HostTime::received (const Lv2Position& fromHost, uint32_t offset) noexcept
{
    auto position = fromHost;
    quartersPerBeat = 1.0;

    // The meter is taken as constant from the start, as the lane's grid takes it.
    if (! position.beat && position.bar && position.barBeat && position.beatsPerBar)
    {
        const auto unit = position.beatUnit.value_or (4);
        quartersPerBeat = unit > 0 ? 4.0 / unit : 1.0;
        position.beat = ((double) *position.bar * *position.beatsPerBar + *position.barBeat) * quartersPerBeat;
    }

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

void Lv2HostTime::advance (uint32_t numSamples, double sampleRate) noexcept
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
