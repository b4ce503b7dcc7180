/*
 * Checks how a host's time positions are completed and carried forward between messages. A
 * position goes in through received() with its offset in the block, advance() moves the time on by
 * a block's length, and extrapolated() gives the position at the start of the next block, if one
 * is known and rolling. The beat that comes out is in quarter notes from the start of the song,
 * while the bar's length, the beat in the bar and the tempo stay in the meter's own unit.
 */
#include "Lv2HostPositions.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace
{
    constexpr double rate = 48000.0;
}

TEST (Lv2HostTime, BeatIsFilledInFromBarAndBeatInTheBar)
{
    struct Case { int64_t bar; double barBeat, perBar; int unit; double quarters; };

    // The beat is (bar * perBar + barBeat) * 4 / unit. For bar 1, beat 3 of 6/8 that is (6 + 3) *
    // 4 / 8 = 4.5.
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
        Lv2HostTime time { rate };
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
    Lv2HostTime time { rate };

    // A running time:beat is kept even where bar and beat in the bar disagree with it: the
    // framework's own hosting sends time:barBeat in quarter notes and the host's bar count.
    struct Case { Lv2Position sent; double beat; const char* what; };

    // In the first case bar and beat would give 13, not 42.25. The second has a small whole beat,
    // which must not be taken for a beat in the bar counted from 1. In the third, bar 1 is 3
    // quarters and 1.5 more make 4.5; reading the 1.5 as eighths would give 3.75.
    const Case cases[] {
        { ardourPosition (1.0f, 100,   3, 1.0, 4.0, 4, 90.0),  42.25, "bar and beat disagree" },
        { ardourPosition (1.0f, 48000, 0, 2.0, 4.0, 4, 120.0), 2.0,   "a whole beat in the first bar" },
        { ardourPosition (1.0f, 72000, 1, 1.5, 6.0, 8, 120.0), 4.5,   "6/8, time:barBeat in quarters" },
    };

    // Copied, as the beat is filled in on the case itself.
    for (auto c : cases)
    {
        c.sent.beat = c.beat;
        EXPECT_EQ (time.received (c.sent, 0).beat, c.beat) << c.what;
    }

    // jalv without a JACK timebase master: frame and speed only.
    Lv2Position bare;
    bare.frame = 4800;
    bare.speed = 1.0f;
    const auto out = time.received (bare, 0);
    // Without a bar, meter or tempo there is nothing to work a beat out from, so it stays empty
    // instead of becoming 0.
    EXPECT_FALSE (out.beat.has_value());
    EXPECT_FALSE (out.beatsPerMinute.has_value());
    EXPECT_EQ (out.frame, 4800);
}

TEST (Lv2HostTime, RollingTransportMovesOnBetweenPositions)
{
    // jalv sends a position only when the transport changes.
    Lv2HostTime time { rate };
    time.received (ardourPosition (1.0f, 48000, 1, 0.0, 4.0, 4, 120.0), 0);
    time.advance (512);

    // With the advance before the loop this makes 94 in total. Asking for the position in each
    // block must not move the time on by itself.
    for (int block = 1; block < 94; ++block)
    {
        ASSERT_TRUE (time.extrapolated().has_value());
        time.advance (512);
    }

    // 94 blocks of 512 samples at 120 quarters a minute from quarter 4.
    const auto moved = time.extrapolated();
    ASSERT_TRUE (moved.has_value());
    EXPECT_EQ (moved->frame, 48000 + 94 * 512);
    EXPECT_NEAR (*moved->beat, 4.0 + 94 * 512 / rate * 2.0, 1e-9);
    EXPECT_EQ (moved->bar, 1);
    // 48128 samples are about 2.005 quarters, so the beat is near 6.005, still in bar 1, which
    // starts at quarter 4.
    EXPECT_NEAR (*moved->barBeat, *moved->beat - 4.0, 1e-9);
    EXPECT_EQ (moved->speed, 1.0f);
    EXPECT_EQ (moved->beatsPerMinute, 120.0);
}

TEST (Lv2HostTime, MovesOnFromWhereInTheBlockThePositionCame)
{
    Lv2HostTime time { rate };
    // The position holds at sample 384 of the block, so only 512 - 384 = 128 samples have passed
    // when the next block starts.
    time.received (ardourPosition (1.0f, 0, 0, 0.0, 3.0, 8, 60.0), 384);
    time.advance (512);
    const auto moved = time.extrapolated();
    ASSERT_TRUE (moved.has_value());
    EXPECT_EQ (moved->frame, 128);
    // 128 samples at 60 eighths a minute, in quarters.
    EXPECT_NEAR (*moved->beat, 128.0 / rate * 0.5, 1e-12);
    EXPECT_NEAR (*moved->barBeat, 128.0 / rate, 1e-12);
}

TEST (Lv2HostTime, NothingIsMadeUpWhenStoppedUnknownOrReset)
{
    Lv2HostTime time { rate };
    EXPECT_FALSE (time.extrapolated().has_value());
    // Advancing with no position received must not create one starting from zero.
    time.advance (512);
    EXPECT_FALSE (time.extrapolated().has_value());

    time.received (ardourPosition (0.0f, 9600, 2, 1.0, 4.0, 4, 120.0), 0);
    time.advance (512);
    EXPECT_FALSE (time.extrapolated().has_value());

    // The same position, now rolling, shows that the speed alone held it back above, and gives
    // reset() something to forget.
    time.received (ardourPosition (1.0f, 9600, 2, 1.0, 4.0, 4, 120.0), 0);
    time.advance (512);
    EXPECT_TRUE (time.extrapolated().has_value());
    time.reset();
    EXPECT_FALSE (time.extrapolated().has_value());
}

TEST (Lv2HostTime, MovingOnNeverRunsAPositionOutOfItsIntegers)
{
    // A frame at the end of int64_t, and a meter of next to no beats that makes the bar
    // count overflow: each is left out rather than converted out of range.
    Lv2HostTime time { rate };
    // The frame passes its maximum after 100 of the 512 samples. About 0.02 beats divided by
    // 1e-300 beats per bar gives some 2e298 bars, far beyond int64. The beat needs neither value,
    // so it survives.
    time.received (ardourPosition (1.0f, std::numeric_limits<int64_t>::max() - 100, 0, 0.0, 1e-300, 4, 120.0), 0);
    time.advance (512);
    const auto moved = time.extrapolated();
    ASSERT_TRUE (moved.has_value());
    EXPECT_FALSE (moved->frame.has_value());
    EXPECT_FALSE (moved->bar.has_value());
    EXPECT_FALSE (moved->barBeat.has_value());
    EXPECT_NEAR (*moved->beat, 512 / rate * 2.0, 1e-12);
}

TEST (Lv2HostTime, QtractorsBeatInTheBarGivesTheSongPosition)
{
    struct Case { Lv2Position sent; double quarters, barBeat; const char* what; };

    // Frames at the case's tempo from the start, unless the case says otherwise.
    const Case cases[] {
        { qtractorPosition (1.0f, 2616000, 27, 2, 4.0, 4, 120.0), 109.0,  1.0, "bar 28 beat 2, 4/4 at 120 (recorded)" },
        { qtractorPosition (1.0f, 0,        0, 1, 4.0, 4, 120.0), 0.0,    0.0, "bar 1 beat 1" },
        { qtractorPosition (1.0f, 48000,    0, 3, 4.0, 4, 120.0), 2.0,    2.0, "bar 1 beat 3" },
        { qtractorPosition (1.0f, 510000,   5, 3, 3.0, 4, 96.0),  17.0,   2.0, "3/4 at 96, bar 6 beat 3" },
        { qtractorPosition (1.0f, 307200,   2, 5, 6.0, 8, 150.0), 8.0,    4.0, "6/8 at 150, bar 3 beat 5" },
        { qtractorPosition (1.0f, 211200,   1, 6, 6.0, 8, 150.0), 5.5,    5.0, "6/8, bar 2 beat 6: time:barBeat is one bar" },
        { qtractorPosition (1.0f, 336000,   3, 2, 2.0, 2, 60.0),  14.0,   1.0, "2/2 at 60, bar 4 beat 2" },
        { qtractorPosition (1.0f, 2628000, 27, 2, 4.0, 4, 120.0), 109.5,  1.5, "started half way into bar 28 beat 2" },
        { qtractorPosition (0.0f, 2620000, 27, 2, 4.0, 4, 120.0), 109.0 + 1.0 / 6.0, 1.0 + 1.0 / 6.0, "stopped a sixth into the beat" },
        { qtractorPosition (1.0f, 1800000, 27, 2, 4.0, 4, 120.0), 109.0,  1.0, "after a tempo change: the frame is no guide" },
    };

    for (const auto& c : cases)
    {
        Lv2HostTime time { rate };
        const auto out = time.received (c.sent, 0);
        ASSERT_TRUE (out.beat.has_value()) << c.what;
        EXPECT_NEAR (*out.beat, c.quarters, 1e-9) << c.what;
        EXPECT_EQ (out.bar, c.sent.bar) << c.what;
        ASSERT_TRUE (out.barBeat.has_value()) << c.what;
        // The beat in the bar is rewritten to count from 0 in the meter's unit, replacing the
        // count of beats before the bar that was sent.
        EXPECT_NEAR (*out.barBeat, c.barBeat, 1e-9) << c.what;
    }
}

TEST (Lv2HostTime, QtractorsMessageEachBeatIsFollowedBetweenAndAcrossBeats)
{
    struct Case
    {
        const char* what;
        double beatsPerBar;
        int beatUnit;
        double bpm;
        int64_t startFrame;
        double startBeats;
        uint32_t cycleLength;
        int cycles, tempoChangeAt;
        double newBpm;
    };

    // A tempo change at -1 matches no cycle. In the last case cycle 300 starts after 3.2 seconds
    // at 120, at beat 6.4; the host then sends only the whole beat, and the result must still be
    // 6.4.
    const Case cases[] {
        { "4/4 at 120 from bar 28 beat 2, cycles of 256", 4.0, 4, 120.0, 2616000, 109.0, 256, 1000, -1, 0.0 },
        { "3/4 at 96 from the start, cycles of 1024",     3.0, 4, 96.0,  0,       0.0,   1024, 400, -1, 0.0 },
        { "6/8 at 150 from half way into a beat",         6.0, 8, 150.0, 316800,  16.5,  333,  600, -1, 0.0 },
        { "4/4, 120 then 90 from inside a beat",          4.0, 4, 120.0, 0,       0.0,   512,  600, 300, 90.0 },
    };

    for (const auto& c : cases)
    {
        QtractorTransport host (rate, c.beatsPerBar, c.beatUnit, c.bpm, c.startFrame, c.startBeats);
        Lv2HostTime time { rate };
        double previous = -1.0;

        for (int i = 0; i < c.cycles; ++i)
        {
            if (i == c.tempoChangeAt)
                host.setTempo (c.newBpm);

            // Read before cycle(), which moves the transport on to the next cycle.
            const auto expected = host.quarters();
            const auto sent = host.cycle (c.cycleLength);
            // A cycle without a message relies on what was followed so far, so an error in one
            // cycle would carry into those after it.
            const auto seen = sent ? std::optional<Lv2Position> (time.received (*sent, 0)) : time.extrapolated();
            ASSERT_TRUE (seen && seen->beat) << c.what << ", cycle " << i;
            ASSERT_NEAR (*seen->beat, expected, 1e-6) << c.what << ", cycle " << i << (sent ? " (sent)" : "");
            // A message names a beat that began up to a cycle earlier, so taking it as it stands
            // would make the time jump back.
            ASSERT_GE (*seen->beat, previous) << c.what << ", cycle " << i;
            previous = *seen->beat;
            // Comes after the checks, as the position seen belongs to the start of this cycle.
            time.advance (c.cycleLength);
        }
    }
}
