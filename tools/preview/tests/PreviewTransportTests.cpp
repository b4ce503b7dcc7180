/*
 * Checks the preview's clock by advancing it in blocks, as an audio callback would, and comparing
 * the position with one worked out from the sample count. Further tests cover stopping, looping,
 * tempo changes and limits on settings, and what a plug-in reads through the play head. The last
 * two check the position texts. No real time passes, so the results do not depend on the machine's
 * speed.
 */
#include "PreviewTransport.h"

#include "plugin/QuillaneProcessor.h"

#include <gtest/gtest.h>

namespace
{
    PreviewTransport::Settings settings (double bpm, int num, int den, bool looping = false, int loopBars = 4)
    {
        PreviewTransport::Settings s;
        s.bpm = bpm;
        s.numerator = num;
        s.denominator = den;
        s.looping = looping;
        s.loopBars = loopBars;
        return s;
    }

    // Shortens the last block so that exactly the requested samples are processed: 48000 in blocks
    // of 512 makes 93 full blocks and one of 384.
    void run (PreviewTransport& t, juce::int64 samples, int block = 512)
    {
        for (juce::int64 done = 0; done < samples;)
        {
            const auto n = (int) juce::jmin ((juce::int64) block, samples - done);
            t.advance (n);
            done += n;
        }
    }
}

struct ClockCase { double sampleRate; double bpm; juce::int64 samples; int block; };

// GoogleTest finds this by argument type and uses it to describe a failing case in words instead
// of raw bytes.
inline void PrintTo (const ClockCase& c, std::ostream* os)
{
    *os << c.samples << " samples at " << c.sampleRate << " Hz, " << c.bpm << " BPM, blocks of " << c.block;
}

class PreviewClock : public testing::TestWithParam<ClockCase> {};

TEST_P (PreviewClock, PositionFollowsTheProcessedSamples)
{
    const auto c = GetParam();
    PreviewTransport t;
    t.setSampleRate (c.sampleRate);
    t.setSettings (settings (c.bpm, 4, 4));
    t.setPlaying (true);

    run (t, c.samples, c.block);

    // Worked out from the total, not block by block, so rounding errors that pile up in the clock
    // would show. For the first case: 48000 / 48000 * 120 / 60 = 2.
    const auto expected = (double) c.samples / c.sampleRate * c.bpm / 60.0;
    EXPECT_DOUBLE_EQ (t.getPpqPosition(), expected);
    EXPECT_DOUBLE_EQ (*t.getPosition()->getPpqPosition(), expected);
    EXPECT_NEAR (*t.getPosition()->getTimeInSeconds(), (double) c.samples / c.sampleRate, 1e-9);
}

INSTANTIATE_TEST_SUITE_P (Rates, PreviewClock, testing::Values (
    ClockCase { 48000.0, 120.0, 48000, 512 },         // one second: two quarter notes
    ClockCase { 48000.0, 120.0, 48000 * 600, 512 },   // ten minutes of odd-sized blocks add no drift
    ClockCase { 44100.0, 120.0, 123457, 441 },
    ClockCase { 96000.0, 90.0, 96000 * 3, 1024 }));

TEST (PreviewTransport, StoppedClockDoesNotMoveAndStoppingKeepsThePosition)
{
    PreviewTransport t;
    t.setSampleRate (48000.0);
    // The clock has not been started, so a whole second of samples must leave it at zero.
    run (t, 48000);
    EXPECT_EQ (t.getPpqPosition(), 0.0);

    t.setPlaying (true);
    // Half a second at the default 120 BPM is one quarter note. The second run below, while
    // stopped, must add nothing to it.
    run (t, 24000);
    t.setPlaying (false);
    run (t, 48000);
    EXPECT_DOUBLE_EQ (t.getPpqPosition(), 1.0);
    EXPECT_FALSE (t.getPosition()->getIsPlaying());

    t.togglePlaying();
    EXPECT_TRUE (t.getPosition()->getIsPlaying());
    run (t, 24000);
    EXPECT_DOUBLE_EQ (t.getPpqPosition(), 2.0);
}

TEST (PreviewTransport, ReturnToStartZeroesThePositionAndKeepsPlaying)
{
    PreviewTransport t;
    t.setSampleRate (48000.0);
    t.setPlaying (true);
    run (t, 100000);
    t.returnToStart();
    EXPECT_EQ (t.getPpqPosition(), 0.0);
    EXPECT_TRUE (t.isPlaying());
    run (t, 48000);
    EXPECT_DOUBLE_EQ (t.getPpqPosition(), 2.0);
}

TEST (PreviewTransport, LoopWrapsAtItsLengthInBars)
{
    PreviewTransport t;
    t.setSampleRate (48000.0);
    t.setSettings (settings (120.0, 3, 4, true, 2)); // 2 bars of 3/4: 6 quarter notes, 3 seconds
    t.setPlaying (true);

    // Stops one block before the loop's end: 143520 samples are 2.99 seconds, or 5.98 quarter
    // notes. The next three blocks reach 144960, which is 960 past the end, so the position wraps
    // to 0.04 and keeps the overshoot instead of restarting at zero.
    run (t, 48000 * 3 - 480, 480);
    EXPECT_NEAR (t.getPpqPosition(), 5.98, 1e-9);
    run (t, 480 * 3, 480);
    EXPECT_NEAR (t.getPpqPosition(), 0.04, 1e-9);

    const auto loop = *t.getPosition()->getLoopPoints();
    EXPECT_TRUE (t.getPosition()->getIsLooping());
    EXPECT_EQ (loop.ppqStart, 0.0);
    EXPECT_EQ (loop.ppqEnd, 6.0);
}

TEST (PreviewTransport, TempoChangeKeepsThePositionReached)
{
    PreviewTransport t;
    t.setSampleRate (48000.0);
    t.setPlaying (true);
    run (t, 48000);                                  // 2 quarter notes at 120
    // Applying the new tempo to all samples since the start would give 1.0 here. The position
    // reached has to be kept and only later samples counted at 60 BPM.
    t.setSettings (settings (60.0, 4, 4));
    EXPECT_DOUBLE_EQ (t.getPpqPosition(), 2.0);
    run (t, 48000);                                  // 1 more at 60
    EXPECT_DOUBLE_EQ (t.getPpqPosition(), 3.0);
}

TEST (PreviewTransport, SettingsAreKeptInBounds)
{
    PreviewTransport t;
    // Each value but the flag is out of bounds: the tempo is cut to 999, the zeros are raised to
    // 1, and 3, which is no power of two, becomes 4.
    t.setSettings (settings (5000.0, 0, 3, true, 0));
    const auto s = t.getSettings();
    EXPECT_EQ (s.bpm, 999.0);
    EXPECT_EQ (s.numerator, 1);
    EXPECT_EQ (s.denominator, 4);
    EXPECT_EQ (s.loopBars, 1);
}

TEST (PreviewTransport, ReportsTempoTimeSignatureAndBarStart)
{
    PreviewTransport t;
    t.setSampleRate (48000.0);
    t.setSettings (settings (120.0, 6, 8));          // a bar is 3 quarter notes
    t.setPlaying (true);
    run (t, 48000 * 2);                              // 4 quarter notes

    const auto p = *t.getPosition();
    EXPECT_EQ (*p.getBpm(), 120.0);
    EXPECT_EQ (p.getTimeSignature()->numerator, 6);
    EXPECT_EQ (p.getTimeSignature()->denominator, 8);
    // Bars start at 0 and 3, so position 4 lies in the second bar. The bar count is 1 because it
    // counts from zero.
    EXPECT_DOUBLE_EQ (*p.getPpqPositionOfLastBarStart(), 3.0);
    EXPECT_EQ (*p.getBarCount(), 1);
    EXPECT_EQ (*p.getTimeInSamples(), 96000);
}

TEST (PreviewTransport, ThePlugInSeesThePlayHead)
{
    QuillaneProcessor processor;
    PreviewTransport t;
    t.setSampleRate (48000.0);
    t.setSettings (settings (90.0, 7, 8));
    t.setPlaying (true);
    run (t, 32000);                                  // 1 quarter note at 90
    // The play head must be set before processBlock, during which the processor takes over the
    // position that copyTransport returns.
    processor.setPlayHead (&t);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    const auto seen = processor.copyTransport();
    EXPECT_DOUBLE_EQ (seen.ppqPosition, 1.0);
    EXPECT_EQ (seen.bpm, 90.0);
    EXPECT_EQ (seen.timeSigNumerator, 7);
    EXPECT_EQ (seen.timeSigDenominator, 8);
    EXPECT_TRUE (seen.isPlaying);
}

struct LabelCase { double ppq; int num; int den; const char* barBeat; };

TEST (PreviewTransport, BarBeatText)
{
    // Beats are counted in units of the denominator. In 6/8, 1.5 quarter notes are three eighths,
    // so the fourth beat has begun; in 2/2, 2.0 is one half note, which gives beat 2. A beat in
    // progress is not rounded up (3.99 is still 1.4), and a negative position shows as the start.
    for (const auto& c : { LabelCase { 0.0, 4, 4, "1.1" }, LabelCase { 3.99, 4, 4, "1.4" }, LabelCase { 4.0, 4, 4, "2.1" },
                           LabelCase { 4.5, 3, 4, "2.2" }, LabelCase { 1.5, 6, 8, "1.4" }, LabelCase { 6.0, 6, 8, "3.1" },
                           LabelCase { 2.0, 2, 2, "1.2" }, LabelCase { -1.0, 4, 4, "1.1" } })
        EXPECT_EQ (PreviewTransport::barBeatText (c.ppq, c.num, c.den), juce::String (c.barBeat)) << c.ppq << " in " << c.num << "/" << c.den;
}

TEST (PreviewTransport, ClockText)
{
    // Hours appear only once there is one, and then the minutes take two digits. 3599.999 must not
    // round up to the hour.
    const std::pair<double, const char*> cases[] = { { 0.0, "0:00.000" }, { 4.5, "0:04.500" }, { 61.25, "1:01.250" },
                                                     { 3599.999, "59:59.999" }, { 3723.0, "1:02:03.000" } };

    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (PreviewTransport::clockText (seconds), juce::String (text)) << seconds;
}
