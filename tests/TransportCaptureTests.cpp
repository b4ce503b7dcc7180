/*
 * Runs the processor without a host and checks what processBlock takes from the play head, that
 * audio and MIDI come out unchanged, and what the processor reports about itself. The capture
 * tests set fields on a scripted play head, run a short block and compare copyTransport with the
 * expected values. A field the play head leaves out keeps its last value, starting from position
 * 0, 120 bpm, 4/4 and stopped, so later steps in a test depend on earlier ones.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
    /** A play head that reports exactly the fields a test gives it. */
    struct ScriptedPlayHead : juce::AudioPlayHead
    {
        // False means no position at all, which differs from a position whose single fields are
        // unset.
        bool hasPosition = true;
        juce::AudioPlayHead::PositionInfo info;

        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! hasPosition)
                return {};
            return info;
        }
    };

    // The tests call this without prepareToPlay first, so the capture must not depend on it.
    void processOneBlock (QuillaneProcessor& p)
    {
        juce::AudioBuffer<float> buffer (2, 16);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }

    void expectSnapshot (const QuillaneProcessor& p, double ppq, double bpm, int num, int den, bool playing)
    {
        // One copy serves all five checks. Exact comparison of the doubles is right because the
        // values are passed on, not computed.
        const auto t = p.copyTransport();
        EXPECT_EQ (t.ppqPosition, ppq);
        EXPECT_EQ (t.bpm, bpm);
        EXPECT_EQ (t.timeSigNumerator, num);
        EXPECT_EQ (t.timeSigDenominator, den);
        EXPECT_EQ (t.isPlaying, playing);
    }
}

TEST (TransportCapture, NoPlayHeadOrNoPositionKeepsTheInitialValues)
{
    QuillaneProcessor p;
    processOneBlock (p);
    expectSnapshot (p, 0.0, 120.0, 4, 4, false);

    ScriptedPlayHead head;
    head.hasPosition = false;
    // Would show up as playing if the processor used the info despite the empty position.
    head.info.setIsPlaying (true);
    p.setPlayHead (&head);
    processOneBlock (p);
    expectSnapshot (p, 0.0, 120.0, 4, 4, false);
}

TEST (TransportCapture, CopiesReportedValuesAndKeepsTheRest)
{
    QuillaneProcessor p;
    ScriptedPlayHead head;
    p.setPlayHead (&head);

    head.info.setPpqPosition (12.5);
    head.info.setBpm (97.0);
    // A signature of 0/0 is stored as reported, so whoever reads the snapshot has to cope with a
    // zero denominator.
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 0, 0 });
    head.info.setIsPlaying (true);
    processOneBlock (p);
    expectSnapshot (p, 12.5, 97.0, 0, 0, true);

    // Playing state only: position, tempo and signature keep their last values.
    head.info = {};
    // The playing state is a plain flag in PositionInfo, not an optional, so it is reported even
    // after the reset above.
    head.info.setIsPlaying (false);
    processOneBlock (p);
    expectSnapshot (p, 12.5, 97.0, 0, 0, false);

    // Positions before the song's start are kept with their sign. The tempo is still unset and
    // stays at 97 from the first block.
    head.info.setPpqPosition (-3.0);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    processOneBlock (p);
    expectSnapshot (p, -3.0, 97.0, 7, 8, false);

    // Preparing and releasing must not reset the captured transport.
    p.prepareToPlay (48000.0, 512);
    p.releaseResources();
    expectSnapshot (p, -3.0, 97.0, 7, 8, false);
}

TEST (TransportCapture, AudioAndMidiPassThroughBitForBit)
{
    QuillaneProcessor p;
    ScriptedPlayHead head;
    head.info.setPpqPosition (1.0);
    p.setPlayHead (&head);

    juce::AudioBuffer<float> buffer (2, 512);
    // The fixed seed repeats the same noise in each run, scaled from 0..1 to -1..1: 0.25 becomes
    // -0.5.
    juce::Random rng (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);
    // NaN never equals itself, hence the byte comparison below. The denormal on the other channel
    // would expose a flush to zero.
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 4, std::numeric_limits<float>::denorm_min());

    juce::AudioBuffer<float> original;
    original.makeCopyOf (buffer);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);

    p.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), original.getReadPointer (ch), 512 * sizeof (float)), 0);
    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST (Processor, IdentityBusesAndPrograms)
{
    QuillaneProcessor p;
    EXPECT_EQ (p.getName(), "Quillane");
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    // The processor declares no MIDI in either direction, though a buffer handed to it keeps its
    // events, as the test above shows.
    EXPECT_FALSE (p.acceptsMidi() || p.producesMidi() || p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    // JUCE expects at least one program even from a plug-in without presets, so there is a single
    // one with an empty name.
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getParameters().size(), 0);
}
