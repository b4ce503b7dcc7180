// Runs the bundle's LV2 entry points in this process as an LV2 host runs them, with the
// time positions that Ardour 7, jalv and Qtractor really send (recorded from those hosts:
// Ardour sends time:bar and time:barBeat with every block and no time:beat; jalv sends a
// position only when the transport changes; Qtractor sends the beat in the bar once a
// beat), and reads the processor's transport snapshot behind the instance.

#include "Lv2HostPositions.h"
#include "Lv2UridMap.h"
#include "Lv2ClientAccess.h"
#include "plugin/Lv2EntryPoints.h"
#include "plugin/QuillaneProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "plugin/Lv2Headers.h"

// The framework's entry point under its build-time name; lv2.h declares the bundle's own.
extern "C" const LV2_Descriptor* quillaneFrameworkLv2Descriptor (uint32_t index);

namespace
{
    constexpr double rate = 48000.0;
    constexpr uint32_t blockSize = 512;

    /** A minimal LV2 host for one instance: stereo audio, the control sequence, the rest. */
    class Host
    {
    public:
        explicit Host (const LV2_Descriptor& d) : descriptor (d)
        {
            maxBlock = (int32_t) blockSize;
            options = { { LV2_OPTIONS_INSTANCE, 0, map.map (map.handle, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                          map.map (map.handle, LV2_ATOM__Int), &maxBlock },
                        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
            features = { { LV2_URID__map, &map }, { LV2_OPTIONS__options, options.data() },
                         { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
            const LV2_Feature* list[] { &features[0], &features[1], &features[2], nullptr };

            handle = descriptor.instantiate (&descriptor, rate, "/nonexistent/Quillane.lv2/", list);

            if (handle == nullptr)
                return;

            for (uint32_t port = 0; port < 4; ++port)
                descriptor.connect_port (handle, port, audio[port].data());

            descriptor.connect_port (handle, 4, input.data());
            descriptor.connect_port (handle, 5, output.data());
            descriptor.connect_port (handle, 6, &latency);
            descriptor.connect_port (handle, 7, &freeWheeling);
            descriptor.connect_port (handle, 8, &enabled);
            descriptor.activate (handle);
            lv2_atom_forge_init (&forge, &map);
        }

        ~Host()
        {
            if (handle != nullptr)
            {
                descriptor.deactivate (handle);
                descriptor.cleanup (handle);
            }
        }

        bool isLoaded() const { return handle != nullptr; }

        /** Runs one block with these positions at these sample offsets, noise on the inputs;
            returns whether the outputs equal the inputs bit for bit. */
        bool runBlock (const std::vector<std::pair<int64_t, Lv2Position>>& positions = {}, uint32_t lyingEventSize = 0)
        {
            forgeInput (positions);

            if (lyingEventSize != 0)
                appendLyingEvent (lyingEventSize);

            auto* out = reinterpret_cast<LV2_Atom*> (output.data());
            out->size = (uint32_t) (output.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
            out->type = 0;

            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

            for (size_t ch = 0; ch < 2; ++ch)
                for (auto& sample : audio[ch])
                    sample = noise (random);

            descriptor.run (handle, blockSize);
            return std::memcmp (audio[0].data(), audio[2].data(), sizeof (float) * blockSize) == 0
                && std::memcmp (audio[1].data(), audio[3].data(), sizeof (float) * blockSize) == 0;
        }

        /** Connects the control input to the host's buffer, or to nothing. */
        void connectInput (bool connected) { descriptor.connect_port (handle, 4, connected ? input.data() : nullptr); }

        /** The position the framework's playhead gives the processor after the last block. */
        std::optional<juce::AudioPlayHead::PositionInfo> playHeadPosition() const
        {
            if (auto* processor = Lv2ClientAccess::processorOf (lv2FrameworkInstance (handle)))
                if (auto* playHead = processor->getPlayHead())
                    if (const auto position = playHead->getPosition())
                        return *position;

            return {};
        }

        /** The processor's snapshot behind the instance given (this host's or the one inside it). */
        std::optional<TransportSnapshot> transport (void* frameworkInstance) const
        {
            if (auto* processor = dynamic_cast<QuillaneProcessor*> (Lv2ClientAccess::processorOf (frameworkInstance)))
                return processor->copyTransport();

            return {};
        }

        LV2_Handle handle = nullptr;

    private:
        void forgeInput (const std::vector<std::pair<int64_t, Lv2Position>>& positions)
        {
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (uint64_t));
            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);

            const auto key = [this] (const char* uri) { lv2_atom_forge_key (&forge, map.map (map.handle, uri)); };

            for (const auto& [offset, p] : positions)
            {
                LV2_Atom_Forge_Frame object;
                lv2_atom_forge_frame_time (&forge, offset);
                lv2_atom_forge_object (&forge, &object, 0, map.map (map.handle, LV2_TIME__Position));
                key (LV2_TIME__speed);
                lv2_atom_forge_float (&forge, p.speed);
                // The atom types Ardour, jalv and Qtractor write.
                if (p.frame)          { key (LV2_TIME__frame);          lv2_atom_forge_long (&forge, *p.frame); }
                if (p.bar)            { key (LV2_TIME__bar);            lv2_atom_forge_long (&forge, *p.bar); }
                if (p.barBeat)        { key (LV2_TIME__barBeat);        lv2_atom_forge_float (&forge, (float) *p.barBeat); }
                if (p.beat)           { key (LV2_TIME__beat);           lv2_atom_forge_double (&forge, *p.beat); }
                if (p.beatUnit)       { key (LV2_TIME__beatUnit);       lv2_atom_forge_int (&forge, *p.beatUnit); }
                if (p.beatsPerBar)    { key (LV2_TIME__beatsPerBar);    lv2_atom_forge_float (&forge, (float) *p.beatsPerBar); }
                if (p.beatsPerMinute) { key (LV2_TIME__beatsPerMinute); lv2_atom_forge_float (&forge, (float) *p.beatsPerMinute); }
                lv2_atom_forge_pop (&forge, &object);
            }

            lv2_atom_forge_pop (&forge, &sequence);
        }

        /** Ends the sequence with an event whose size claims more than the sequence holds. */
        void appendLyingEvent (uint32_t claimed)
        {
            auto& sequence = *reinterpret_cast<LV2_Atom_Sequence*> (input.data());
            auto* event = reinterpret_cast<LV2_Atom_Event*> (reinterpret_cast<uint8_t*> (&sequence.body) + sequence.atom.size);
            *event = { { 0 }, { claimed, map.map (map.handle, LV2_ATOM__Chunk) } };
            sequence.atom.size += (uint32_t) sizeof (LV2_Atom_Event) + 8;
        }

        const LV2_Descriptor& descriptor;
        Lv2UridMap urids;
        LV2_URID_Map& map = urids.feature;
        int32_t maxBlock = 0;
        std::vector<LV2_Options_Option> options;
        std::vector<LV2_Feature> features;
        LV2_Atom_Forge forge;
        std::vector<uint64_t> input = std::vector<uint64_t> (1024), output = std::vector<uint64_t> (1024);
        std::vector<float> audio[4] { std::vector<float> (blockSize), std::vector<float> (blockSize),
                                      std::vector<float> (blockSize), std::vector<float> (blockSize) };
        float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
        std::mt19937 random { 17 };
    };

    void expectSnapshot (const std::optional<TransportSnapshot>& t, double ppq, double bpm, int num, int den, bool playing,
                         const std::string& where)
    {
        ASSERT_TRUE (t.has_value()) << where << ": no processor behind the instance";
        EXPECT_NEAR (t->ppqPosition, ppq, 1e-9) << where;
        EXPECT_EQ (t->bpm, bpm) << where;
        EXPECT_EQ (t->timeSigNumerator, num) << where;
        EXPECT_EQ (t->timeSigDenominator, den) << where;
        EXPECT_EQ (t->isPlaying, playing) << where;
    }
}

TEST (Lv2Transport, ArdoursPositionsReachTheSnapshot)
{
    Host host (*lv2_descriptor (0));
    ASSERT_TRUE (host.isLoaded());

    struct Row { Lv2Position sent; double ppq, bpm; int num, den; bool playing; const char* what; };

    const Row rows[] {
        { ardourPosition (0.0f, 0,      0, 0.0f,  4.0f, 4, 120.0f),  0.0, 120.0, 4, 4, false, "stopped at the start" },
        { ardourPosition (1.0f, 0,      0, 0.0f,  4.0f, 4, 120.0f),  0.0, 120.0, 4, 4, true,  "rolling from the start" },
        { ardourPosition (1.0f, 512,    0, 0.02133f, 4.0f, 4, 120.0f), (double) 0.02133f, 120.0, 4, 4, true, "one block later" },
        { ardourPosition (1.0f, 97000,  5, 1.5f,  3.0f, 4, 96.0f),   16.5, 96.0, 3, 4, true,  "3/4 at 96" },
        { ardourPosition (1.0f, 200000, 2, 4.5f,  6.0f, 8, 150.0f),  8.25, 150.0, 6, 8, true, "6/8 at 150 (eighths)" },
        { ardourPosition (0.0f, 300000, 7, 0.0f,  3.0f, 4, 96.0f),   21.0, 96.0, 3, 4, false, "stopped in bar 8" },
    };

    for (const auto& row : rows)
    {
        EXPECT_TRUE (host.runBlock ({ { 0, row.sent } })) << row.what << ": audio changed";
        expectSnapshot (host.transport (lv2FrameworkInstance (host.handle)), row.ppq, row.bpm, row.num, row.den, row.playing, row.what);
    }
}

TEST (Lv2Transport, JalvsPositionsOnChangeOnlyStillMoveThePlayhead)
{
    Host host (*lv2_descriptor (0));
    ASSERT_TRUE (host.isLoaded());
    const auto snapshot = [&] { return host.transport (lv2FrameworkInstance (host.handle)); };

    // Rolling from bar 2 at 120 (a JACK timebase master gives jalv bars and beats).
    EXPECT_TRUE (host.runBlock ({ { 0, ardourPosition (1.0f, 96000, 1, 0.0f, 4.0f, 4, 120.0f) } }));
    expectSnapshot (snapshot(), 4.0, 120.0, 4, 4, true, "at the roll");

    constexpr int quietBlocks = 93;

    for (int i = 0; i < quietBlocks; ++i)
        EXPECT_TRUE (host.runBlock()) << "block " << i;

    // The last quiet block reports where the transport stood at its start.
    expectSnapshot (snapshot(), 4.0 + (quietBlocks * blockSize) / rate * 2.0, 120.0, 4, 4, true, "93 blocks on");

    EXPECT_TRUE (host.runBlock ({ { 0, ardourPosition (0.0f, 150000, 2, 1.25f, 4.0f, 4, 120.0f) } }));
    expectSnapshot (snapshot(), 9.25, 120.0, 4, 4, false, "stopped");

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (host.runBlock());

    expectSnapshot (snapshot(), 9.25, 120.0, 4, 4, false, "still stopped");

    // Without a timebase master jalv knows only the frame and the speed.
    Lv2Position bare;
    bare.speed = 1.0f;
    bare.frame = 150000;
    EXPECT_TRUE (host.runBlock ({ { 0, bare } }));
    expectSnapshot (snapshot(), 9.25, 120.0, 4, 4, true, "rolling without bars and beats");
}

TEST (Lv2Transport, QtractorsPositionsReachTheSnapshot)
{
    Host host (*lv2_descriptor (0));
    ASSERT_TRUE (host.isLoaded());

    struct Row { Lv2Position sent; double ppq, bpm; int num, den; const char* what; };

    // Frames at each row's tempo from the start, as Qtractor counts them.
    const Row rows[] {
        { qtractorPosition (1.0f, 2616000, 27, 2, 4.0f, 4, 120.0f), 109.0, 120.0, 4, 4, "bar 28 beat 2 (recorded)" },
        { qtractorPosition (1.0f, 0,        0, 1, 4.0f, 4, 120.0f), 0.0,   120.0, 4, 4, "bar 1 beat 1" },
        { qtractorPosition (1.0f, 510000,   5, 3, 3.0f, 4, 96.0f),  17.0,  96.0,  3, 4, "3/4 at 96, bar 6 beat 3" },
        { qtractorPosition (1.0f, 307200,   2, 5, 6.0f, 8, 150.0f), 8.0,   150.0, 6, 8, "6/8 at 150, bar 3 beat 5" },
        { qtractorPosition (1.0f, 2628000, 27, 2, 4.0f, 4, 120.0f), 109.5, 120.0, 4, 4, "started half way into the beat" },
    };

    for (const auto& row : rows)
    {
        EXPECT_TRUE (host.runBlock ({ { 0, row.sent } })) << row.what << ": audio changed";
        expectSnapshot (host.transport (lv2FrameworkInstance (host.handle)), row.ppq, row.bpm, row.num, row.den, true, row.what);
    }
}

TEST (Lv2Transport, QtractorsOneMessageABeatMovesThePlayheadOn)
{
    Host host (*lv2_descriptor (0));
    ASSERT_TRUE (host.isLoaded());

    // From bar 28 beat 2 over two bar lines: 470 blocks of 512 samples are ten beats.
    QtractorTransport qtractor (rate, 4.0, 4, 120.0, 2616000, 109.0);
    double previous = 0.0;
    int sent = 0;

    for (int block = 0; block < 470; ++block)
    {
        const auto expected = qtractor.quarters();
        std::vector<std::pair<int64_t, Lv2Position>> positions;

        if (const auto p = qtractor.cycle (blockSize))
        {
            positions.push_back ({ 0, *p });
            ++sent;
        }

        EXPECT_TRUE (host.runBlock (positions)) << "block " << block;
        const auto t = host.transport (lv2FrameworkInstance (host.handle));
        ASSERT_TRUE (t.has_value());
        ASSERT_NEAR (t->ppqPosition, expected, 1e-6) << "block " << block;
        ASSERT_GE (t->ppqPosition, previous) << "block " << block;
        EXPECT_TRUE (t->isPlaying) << "block " << block;
        previous = t->ppqPosition;
    }

    EXPECT_EQ (sent, 11) << "a message at the start and one for each of the ten beats after";
}

TEST (Lv2Transport, AHostsOwnBeatIsTakenAsTheFrameworkTakesIt)
{
    Host host (*lv2_descriptor (0));
    ASSERT_TRUE (host.isLoaded());

    // The framework's own LV2 hosting sends time:beat in quarter notes with every block.
    Lv2Position p;
    p.speed = 1.0f;
    p.frame = 4096;
    p.beat = 42.25;
    p.beatUnit = 8;
    p.beatsPerBar = 7.0f;
    p.beatsPerMinute = 97.5f;

    EXPECT_TRUE (host.runBlock ({ { 0, p } }));
    expectSnapshot (host.transport (lv2FrameworkInstance (host.handle)), 42.25, 97.5, 7, 8, true, "time:beat sent");
}

TEST (Lv2Transport, TheFrameworkAloneLeavesArdoursPlayheadAtTheStart)
{
    // Why the entry points complete the positions: the framework's client reads only time:beat.
    Host host (*quillaneFrameworkLv2Descriptor (0));
    ASSERT_TRUE (host.isLoaded());

    EXPECT_TRUE (host.runBlock ({ { 0, ardourPosition (1.0f, 97000, 5, 1.5f, 3.0f, 4, 96.0f) } }));
    expectSnapshot (host.transport (host.handle), 0.0, 96.0, 3, 4, true, "framework only");
}

TEST (Lv2Transport, AnEventLyingAboutItsSizeNeverReachesTheFramework)
{
    Host host (*lv2_descriptor (0));
    ASSERT_TRUE (host.isLoaded());

    // Nearly 4 GB wraps the forge's 32-bit bounds check; 600 bytes reads past the sequence.
    for (const uint32_t claimed : { 0xffffffe8u, 600u })
    {
        EXPECT_TRUE (host.runBlock ({ { 0, ardourPosition (1.0f, 4096, 2, 1.0f, 4.0f, 4, 132.0f) } }, claimed)) << claimed;
        expectSnapshot (host.transport (lv2FrameworkInstance (host.handle)), 9.0, 132.0, 4, 4, true, std::to_string (claimed));
    }
}

TEST (Lv2Transport, AControlPortConnectedToNothingGivesTheFrameworkNothing)
{
    Host host (*lv2_descriptor (0));
    ASSERT_TRUE (host.isLoaded());

    EXPECT_TRUE (host.runBlock ({ { 0, ardourPosition (1.0f, 96000, 1, 0.0f, 4.0f, 4, 120.0f) } }));
    ASSERT_TRUE (host.playHeadPosition().has_value());

    // Not the last block's copy, in which the transport stands still while it plays.
    host.connectInput (false);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (host.runBlock()) << "block " << i;
        EXPECT_FALSE (host.playHeadPosition().has_value()) << "block " << i;
    }

    host.connectInput (true);
    EXPECT_TRUE (host.runBlock ({ { 0, ardourPosition (1.0f, 200000, 3, 2.0f, 4.0f, 4, 100.0f) } }));
    ASSERT_TRUE (host.playHeadPosition().has_value());
    expectSnapshot (host.transport (lv2FrameworkInstance (host.handle)), 14.0, 100.0, 4, 4, true, "connected again");
}
