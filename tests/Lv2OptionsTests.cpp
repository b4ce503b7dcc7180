// What a host passes the bundle's LV2 entry points when it instantiates them: the sample
// rate and the options naming the block length, read as the framework behind them
// prepares the processor.

#include "Lv2ClientAccess.h"
#include "Lv2UridMap.h"
#include "plugin/Lv2EntryPoints.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
    // Marks, in the expectations below, a block length that was not taken: when the options give
    // nothing usable, the processor is still prepared, with this size.
    constexpr int defaultBlockLength = 8192;

    /** Instantiates the entry points with these options; cleans up when it goes. */
    class Instance
    {
    public:
        Instance (Lv2UridMap& map, const LV2_Options_Option* options, double rate = 48000.0)
        {
            // The list below points into this vector, so it is filled in one go first. LV2
            // declares a feature's data as a plain void*, hence the const_cast on the options.
            features = { { LV2_URID__map, &map.feature }, { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) },
                         { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
            const LV2_Feature* list[] { &features[0], &features[1], &features[2], nullptr };
            handle = descriptor.instantiate (&descriptor, rate, "/nonexistent/Quillane.lv2/", list);
        }

        ~Instance()
        {
            if (handle != nullptr)
                descriptor.cleanup (handle);
        }

        /** The block size the framework prepared the processor with, or -1 without one. */
        int preparedBlockSize() const
        {
            // The tests expect positive sizes, so -1 for a missing instance or processor fails
            // their comparison instead of dereferencing null.
            if (handle == nullptr)
                return -1;

            const auto* processor = Lv2ClientAccess::processorOf (lv2FrameworkInstance (handle));
            return processor != nullptr ? processor->getBlockSize() : -1;
        }

        const LV2_Descriptor& descriptor = *lv2_descriptor (0);
        std::vector<LV2_Feature> features;
        LV2_Handle handle = nullptr;
    };

    LV2_Options_Option option (LV2_URID key, LV2_URID type, uint32_t size, const void* value)
    {
        // LV2_Options_Option stores the size before the type, the other way round from this
        // function's parameters; swapping the two would still compile, as both are 32-bit
        // integers.
        return { LV2_OPTIONS_INSTANCE, 0, key, size, type, value };
    }

    const LV2_Options_Option terminator { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
}

TEST (Lv2Options, TheHostsBlockLengthIsTakenOnlyWhereTheFrameworkCanUseIt)
{
    Lv2UridMap map;
    // The same map must serve the options and the instance, since a URID has a meaning only in the
    // map that gave it out. This is the first URI mapped here, so its number is 1.
    const auto maxBlockLength = map (LV2_BUF_SIZE__maxBlockLength);

    struct Case
    {
        const char* what;
        const char* type;
        uint32_t size;
        double value;
        int prepared;
    };

    // A length has to be positive after truncation and fit an int: 300.75 gives 300, 0.5 gives 0
    // and falls back, and 2^40 would leave 0 in its low 32 bits. Type and size must agree too, and
    // a Bool does not count as a number.
    const Case cases[] {
        { "Int 512",              LV2_ATOM__Int,    4, 512.0,  512 },
        { "Long 1024",            LV2_ATOM__Long,   8, 1024.0, 1024 },
        { "Double 2048",          LV2_ATOM__Double, 8, 2048.0, 2048 },
        { "Float 300.75",         LV2_ATOM__Float,  4, 300.75, 300 },   // truncated, as the framework does
        { "Int 0",                LV2_ATOM__Int,    4, 0.0,    defaultBlockLength },
        { "Int -64",              LV2_ATOM__Int,    4, -64.0,  defaultBlockLength },
        { "Double 0.5",           LV2_ATOM__Double, 8, 0.5,    defaultBlockLength },
        { "Long 2^40",            LV2_ATOM__Long,   8, 1099511627776.0, defaultBlockLength },
        { "Double NaN",           LV2_ATOM__Double, 8, std::numeric_limits<double>::quiet_NaN(), defaultBlockLength },
        { "Double 1e30",          LV2_ATOM__Double, 8, 1e30,   defaultBlockLength },
        { "Float infinity",       LV2_ATOM__Float,  4, (double) std::numeric_limits<float>::infinity(), defaultBlockLength },
        { "Bool true",            LV2_ATOM__Bool,   4, 1.0,    defaultBlockLength },
        { "Int claiming 8 bytes", LV2_ATOM__Int,    8, 512.0,  defaultBlockLength },
    };

    for (const auto& c : cases)
    {
        // The value in the type it claims, in a buffer as long as the size it claims.
        std::vector<uint64_t> value (1);
        const auto type = std::string (c.type);

        // The integer casts see only values in range: the NaN, 1e30 and infinity rows are Double
        // or Float and are copied without one. Bool takes the last branch, as an LV2 Bool is a
        // 32-bit int.
        if (type == LV2_ATOM__Long)         { const auto v = (int64_t) c.value; std::memcpy (value.data(), &v, sizeof (v)); }
        else if (type == LV2_ATOM__Double)  { std::memcpy (value.data(), &c.value, sizeof (c.value)); }
        else if (type == LV2_ATOM__Float)   { const auto v = (float) c.value; std::memcpy (value.data(), &v, sizeof (v)); }
        else                                { const auto v = (int32_t) c.value; std::memcpy (value.data(), &v, sizeof (v)); }

        const LV2_Options_Option options[] { option (maxBlockLength, map (c.type), c.size, value.data()), terminator };
        Instance instance (map, options);

        // An unusable length is no ground for refusing the instance: it must load with the
        // default.
        ASSERT_NE (instance.handle, nullptr) << c.what;
        EXPECT_EQ (instance.preparedBlockSize(), c.prepared) << c.what;
    }
}

TEST (Lv2Options, OptionsAreReadUpToTheFrameworksTerminator)
{
    // The framework ends the list at the first option without a value; the block length
    // behind it is not the host's.
    Lv2UridMap map;
    const int32_t other = 3, length = 256;
    const auto intType = map (LV2_ATOM__Int);
    const auto maxBlockLength = map (LV2_BUF_SIZE__maxBlockLength);

    // The two entries before the terminator have the block-length key. A reader that skipped the
    // one without a value, instead of stopping there, would go on to take 256.
    const std::vector<LV2_Options_Option> options {
        option (map ("urn:quillane-test:other"), intType, sizeof (other), &other),
        option (maxBlockLength, intType, sizeof (length), nullptr),
        option (maxBlockLength, intType, sizeof (length), &length),
        terminator,
    };

    Instance instance (map, options.data());
    ASSERT_NE (instance.handle, nullptr);
    EXPECT_EQ (instance.preparedBlockSize(), defaultBlockLength);
}

TEST (Lv2Options, ASampleRateTheProcessorCannotRunAtIsRefused)
{
    Lv2UridMap map;
    const int32_t length = 512;
    const LV2_Options_Option options[] { option (map (LV2_BUF_SIZE__maxBlockLength), map (LV2_ATOM__Int), sizeof (length), &length),
                                         terminator };

    // 1e-310 is positive and 1e300 finite, so a test for sign and finiteness alone would let both
    // through. The temporary instance lasts until the end of its statement, after the handle has
    // been compared.
    for (const auto rate : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0, 1e-310, -48000.0, 1e300 })
        EXPECT_EQ (Instance (map, options, rate).handle, nullptr) << "rate " << rate;

    for (const auto rate : { 8000.0, 44100.0, 48000.0, 384000.0 })
    {
        Instance instance (map, options, rate);
        ASSERT_NE (instance.handle, nullptr) << "rate " << rate;
        EXPECT_EQ (instance.preparedBlockSize(), length) << "rate " << rate;
    }
}
