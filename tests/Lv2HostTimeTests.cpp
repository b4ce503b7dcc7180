#include "Lv2HostPositions.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    constexpr double rate = 48000.0;
}

TEST (Lv2HostTime, BeatIsFilledInFromBarAndBeatInTheBar)
{
    struct Case { int64_t bar; double barBeat, perBar; int unit; double quarters; };

    const Case cases[] {
        { 0, 0.0,   4.0, 4, 0.0 },
        { 0, 2.5,   4.0, 4, 2.5 },
        { 3, 1.0,   4.0, 4, 13.0 },
        { 2, 1.5,   3.0, 4, 7.5 },     // 3/4
        { 1, 3.0,   6.0, 8, 4.5 },     // 6/8: eighths are half a quarter
        { 4, 0.5,   2.0, 2, 17.0 },    // 2/2: halves are two quarters
    };

    for (const auto& c : cases)
    {
        Lv2HostTime time;
        const auto out = time.received (ardourPosition (1.0f, 0, c.bar, c.barBeat, c.perBar, c.unit, 120.0), 0);
        ASSERT_TRUE (out.beat.has_value()) << "bar " << c.bar;
        EXPECT_EQ (*out.beat, c.quarters) << "bar " << c.bar << " beat " << c.barBeat << " of " << c.perBar << "/" << c.unit;
        EXPECT_EQ (out.beatsPerMinute, 120.0);
        EXPECT_EQ (out.beatsPerBar, c.perBar);
        EXPECT_EQ (out.beatUnit, c.unit);
    }
}

TEST (Lv2HostTime, AHostsOwnBeatAndPartialPositionsPassUnchanged)
{
    Lv2HostTime time;
    auto withBeat = ardourPosition (1.0f, 100, 3, 1.0, 4.0, 4, 90.0);
    withBeat.beat = 42.25;
    EXPECT_EQ (time.received (withBeat, 0).beat, 42.25);

    // jalv without a JACK timebase master: frame and speed only.
    Lv2Position bare;
    bare.frame = 4800;
    bare.speed = 1.0f;
    const auto out = time.received (bare, 0);
    EXPECT_FALSE (out.beat.has_value());
    EXPECT_FALSE (out.beatsPerMinute.has_value());
    EXPECT_EQ (out.frame, 4800);
}

TEST (Lv2HostTime, RollingTransportMovesOnBetweenPositions)
{
    // jalv sends a position only when the transport changes.
    Lv2HostTime time;
    time.received (ardourPosition (1.0f, 48000, 1, 0.0, 4.0, 4, 120.0), 0);
    time.advance (512, rate);

    for (int block = 1; block < 94; ++block)
    {
        ASSERT_TRUE (time.extrapolated().has_value());
        time.advance (512, rate);
    }

    // 94 blocks of 512 samples at 120 quarters a minute from quarter 4.
    const auto moved = time.extrapolated();
    ASSERT_TRUE (moved.has_value());
    EXPECT_EQ (moved->frame, 48000 + 94 * 512);
    EXPECT_NEAR (*moved->beat, 4.0 + 94 * 512 / rate * 2.0, 1e-9);
    EXPECT_EQ (moved->bar, 1);
    EXPECT_NEAR (*moved->barBeat, *moved->beat - 4.0, 1e-9);
    EXPECT_EQ (moved->speed, 1.0f);
    EXPECT_EQ (moved->beatsPerMinute, 120.0);
}

TEST (Lv2HostTime, MovesOnFromWhereInTheBlockThePositionCame)
{
    Lv2HostTime time;
    time.received (ardourPosition (1.0f, 0, 0, 0.0, 3.0, 8, 60.0), 384);
    time.advance (512, rate);
    const auto moved = time.extrapolated();
    ASSERT_TRUE (moved.has_value());
    EXPECT_EQ (moved->frame, 128);
    // 128 samples at 60 eighths a minute, in quarters.
    EXPECT_NEAR (*moved->beat, 128.0 / rate * 0.5, 1e-12);
    EXPECT_NEAR (*moved->barBeat, 128.0 / rate, 1e-12);
}

TEST (Lv2HostTime, NothingIsMadeUpWhenStoppedUnknownOrReset)
{
    Lv2HostTime time;
    EXPECT_FALSE (time.extrapolated().has_value());
    time.advance (512, rate);
    EXPECT_FALSE (time.extrapolated().has_value());

    time.received (ardourPosition (0.0f, 9600, 2, 1.0, 4.0, 4, 120.0), 0);
    time.advance (512, rate);
    EXPECT_FALSE (time.extrapolated().has_value());

    time.received (ardourPosition (1.0f, 9600, 2, 1.0, 4.0, 4, 120.0), 0);
    time.advance (512, rate);
    EXPECT_TRUE (time.extrapolated().has_value());
    time.reset();
    EXPECT_FALSE (time.extrapolated().has_value());
}

TEST (Lv2HostTime, MovingOnNeverRunsAPositionOutOfItsIntegers)
{
    // A frame at the end of int64_t, and a meter of next to no beats that makes the bar
    // count overflow: each is left out rather than converted out of range.
    Lv2HostTime time;
    time.received (ardourPosition (1.0f, std::numeric_limits<int64_t>::max() - 100, 0, 0.0, 1e-300, 4, 120.0), 0);
    time.advance (512, rate);
    const auto moved = time.extrapolated();
    ASSERT_TRUE (moved.has_value());
    EXPECT_FALSE (moved->frame.has_value());
    EXPECT_FALSE (moved->bar.has_value());
    EXPECT_FALSE (moved->barBeat.has_value());
    EXPECT_NEAR (*moved->beat, 512 / rate * 2.0, 1e-12);
}
