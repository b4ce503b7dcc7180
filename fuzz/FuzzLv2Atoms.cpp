// Feeds the bundle's LV2 entry points what a host could hand them: options and a rate
// at instantiate, control sequences whose events, objects and values claim any size
// and hold any number, and the control port connected and disconnected between
// blocks. Every buffer is exactly as long as what was written into it, so the
// sanitizers see each byte read past it; the audio must pass through bit for bit.

#include "FuzzSupport.h"
#include "plugin/Lv2Headers.h"

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
    struct UridMap
    {
        static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& ids = static_cast<UridMap*> (handle)->ids;
            return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
        }

        std::map<std::string, LV2_URID> ids;
        LV2_URID_Map feature { this, map };
    };

    // What types, object types and keys are drawn from; the fuzzer's own numbers too.
    const char* const uris[] {
        LV2_ATOM__Sequence, LV2_ATOM__Object, LV2_ATOM__Blank, LV2_ATOM__Chunk, LV2_ATOM__Int,
        LV2_ATOM__Long, LV2_ATOM__Float, LV2_ATOM__Double, LV2_ATOM__Bool, LV2_ATOM__URID,
        LV2_TIME__Position, LV2_TIME__frame, LV2_TIME__speed, LV2_TIME__bar, LV2_TIME__barBeat,
        LV2_TIME__beat, LV2_TIME__beatUnit, LV2_TIME__beatsPerBar, LV2_TIME__beatsPerMinute,
        LV2_BUF_SIZE__maxBlockLength, "http://lv2plug.in/ns/ext/patch#Set", "http://lv2plug.in/ns/ext/midi#MidiEvent",
    };

    UridMap& urids()
    {
        static UridMap map;
        static const bool mapped = []
        {
            for (auto* uri : uris)
                UridMap::map (&map, uri);

            return true;
        }();

        (void) mapped;
        return map;
    }

    LV2_URID urid (const char* uri) { return UridMap::map (&urids(), uri); }

    LV2_URID consumeUrid (FuzzedDataProvider& in)
    {
        if (in.ConsumeIntegralInRange (0, 15) == 0)
            return in.ConsumeIntegral<uint32_t>();

        return (LV2_URID) in.ConsumeIntegralInRange<size_t> (1, std::size (uris));
    }

    /** A size that is mostly the true one and sometimes any 32-bit number. */
    uint32_t consumeClaim (FuzzedDataProvider& in, size_t trueSize)
    {
        switch (in.ConsumeIntegralInRange (0, 9))
        {
            case 0:  return in.ConsumeIntegral<uint32_t>();
            case 1:  return 0xffffffffu - in.ConsumeIntegralInRange<uint32_t> (0, 64);
            case 2:  return (uint32_t) trueSize + in.ConsumeIntegralInRange<uint32_t> (1, 64);
            default: return (uint32_t) trueSize;
        }
    }

    void append (std::vector<uint8_t>& bytes, const void* data, size_t size)
    {
        bytes.insert (bytes.end(), static_cast<const uint8_t*> (data), static_cast<const uint8_t*> (data) + size);
    }

    void pad (std::vector<uint8_t>& bytes) { bytes.resize ((bytes.size() + 7u) & ~size_t { 7 }); }

    /** A number in one of the atom types the entry points read, often one that breaks a conversion. */
    void appendValue (FuzzedDataProvider& in, std::vector<uint8_t>& bytes, LV2_URID& type, uint32_t& size)
    {
        const auto nasty = Fuzz::consumeNastyDouble (in);
        const auto kind = in.ConsumeIntegralInRange (0, 4);
        const auto before = bytes.size();

        if (kind == 0)      { type = urid (LV2_ATOM__Double); append (bytes, &nasty, sizeof (nasty)); }
        else if (kind == 1) { const auto v = in.ConsumeIntegral<int64_t>(); type = urid (LV2_ATOM__Long); append (bytes, &v, sizeof (v)); }
        else if (kind == 2) { const auto v = in.ConsumeIntegral<int32_t>(); type = urid (LV2_ATOM__Int); append (bytes, &v, sizeof (v)); }
        else if (kind == 3) { const auto v = in.ConsumeFloatingPoint<float>(); type = urid (LV2_ATOM__Float); append (bytes, &v, sizeof (v)); }
        else                { type = consumeUrid (in); const auto raw = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange (0, 24)); append (bytes, raw.data(), raw.size()); }

        size = (uint32_t) (bytes.size() - before);
    }

    /** An object body: header, then properties whose values may claim any size. */
    std::vector<uint8_t> consumeObject (FuzzedDataProvider& in)
    {
        std::vector<uint8_t> bytes;
        const LV2_Atom_Object_Body head { 0, in.ConsumeBool() ? urid (LV2_TIME__Position) : consumeUrid (in) };
        append (bytes, &head, sizeof (head));

        for (auto n = in.ConsumeIntegralInRange (0, 10); n > 0 && in.remaining_bytes() > 0; --n)
        {
            const auto at = bytes.size();
            LV2_Atom_Property_Body property { consumeUrid (in), 0, { 0, 0 } };
            append (bytes, &property, sizeof (property));
            appendValue (in, bytes, property.value.type, property.value.size);
            property.value.size = consumeClaim (in, property.value.size);
            std::memcpy (bytes.data() + at, &property, sizeof (property));
            pad (bytes);
        }

        // Sometimes the object ends early, inside a property or its own header.
        if (in.ConsumeIntegralInRange (0, 7) == 0)
            bytes.resize (in.ConsumeIntegralInRange<size_t> (0, bytes.size()));

        return bytes;
    }

    /** A host's control buffer, exactly as long as the sequence written into it. */
    std::vector<uint64_t> consumeSequence (FuzzedDataProvider& in)
    {
        std::vector<uint8_t> bytes (sizeof (LV2_Atom_Sequence));

        for (auto n = in.ConsumeIntegralInRange (0, 12); n > 0 && in.remaining_bytes() > 0; --n)
        {
            const auto frames = in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t> (0, 600) : in.ConsumeIntegral<int64_t>();
            const auto isObject = in.ConsumeIntegralInRange (0, 3) != 0;
            const auto type = isObject ? (in.ConsumeBool() ? urid (LV2_ATOM__Object) : urid (LV2_ATOM__Blank)) : consumeUrid (in);
            const auto body = isObject ? consumeObject (in) : in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange (0, 64));
            const LV2_Atom_Event head { { frames }, { consumeClaim (in, body.size()), type } };
            append (bytes, &head, sizeof (head));
            append (bytes, body.data(), body.size());
            pad (bytes);
        }

        auto& sequence = *reinterpret_cast<LV2_Atom_Sequence*> (bytes.data());
        sequence.atom.type = in.ConsumeIntegralInRange (0, 15) == 0 ? consumeUrid (in) : urid (LV2_ATOM__Sequence);
        // The sequence's own size does not lie past the buffer: nothing could tell.
        const auto written = (uint32_t) (bytes.size() - sizeof (LV2_Atom));
        sequence.atom.size = in.ConsumeIntegralInRange (0, 7) == 0 ? in.ConsumeIntegralInRange<uint32_t> (0, written) : written;

        std::vector<uint64_t> words (bytes.size() / 8);
        std::memcpy (words.data(), bytes.data(), bytes.size());
        return words;
    }

    /** One instance of the entry points with its ports, as a host runs it. */
    class Instance
    {
    public:
        Instance (double rate, const LV2_Options_Option* options)
        {
            features = { { LV2_URID__map, &urids().feature }, { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) },
                         { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
            const LV2_Feature* list[] { &features[0], &features[1], &features[2], nullptr };
            handle = descriptor.instantiate (&descriptor, rate, "/nonexistent/Quillane.lv2/", list);

            if (handle == nullptr)
                return;

            for (uint32_t port = 0; port < 4; ++port)
                descriptor.connect_port (handle, port, audio[port].data());

            descriptor.connect_port (handle, 5, output.data());
            descriptor.connect_port (handle, 6, &latency);
            descriptor.activate (handle);
        }

        ~Instance()
        {
            if (handle != nullptr)
            {
                descriptor.deactivate (handle);
                descriptor.cleanup (handle);
            }
        }

        void runBlocks (FuzzedDataProvider& in)
        {
            for (auto blocks = in.ConsumeIntegralInRange (1, 4); blocks > 0; --blocks)
            {
                auto control = consumeSequence (in);
                descriptor.connect_port (handle, 4, in.ConsumeIntegralInRange (0, 5) == 0 ? nullptr : control.data());

                auto& out = *reinterpret_cast<LV2_Atom*> (output.data());
                out = { (uint32_t) (output.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), 0 };

                const auto samples = in.ConsumeIntegralInRange<uint32_t> (1, maxBlock);

                for (uint32_t i = 0; i < samples; ++i)
                    audio[0][i] = audio[1][i] = (float) i * 0.001f - 0.25f;

                descriptor.run (handle, samples);
                Fuzz::require (std::memcmp (audio[0].data(), audio[2].data(), samples * sizeof (float)) == 0
                                   && std::memcmp (audio[1].data(), audio[3].data(), samples * sizeof (float)) == 0,
                               "the audio did not pass through untouched");

                // The host lets go of its buffer after the block; the instance must not keep it.
                control.clear();
                control.shrink_to_fit();
            }
        }

        static constexpr uint32_t maxBlock = 512;
        const LV2_Descriptor& descriptor = *lv2_descriptor (0);
        std::vector<LV2_Feature> features;
        LV2_Handle handle = nullptr;
        std::vector<uint64_t> output = std::vector<uint64_t> (2048);
        std::array<std::vector<float>, 4> audio { std::vector<float> (maxBlock), std::vector<float> (maxBlock),
                                                  std::vector<float> (maxBlock), std::vector<float> (maxBlock) };
        float latency = 0.0f;
    };

    /** Options as a host might list them: any key, type, size and value, then the end. */
    void runWithOwnOptions (FuzzedDataProvider& in)
    {
        std::vector<std::vector<uint64_t>> values;
        std::vector<LV2_Options_Option> options;

        for (auto n = in.ConsumeIntegralInRange (0, 4); n > 0; --n)
        {
            std::vector<uint8_t> bytes;
            LV2_URID type = 0;
            uint32_t size = 0;
            appendValue (in, bytes, type, size);
            values.emplace_back (1 + bytes.size() / 8);

            if (! bytes.empty())
                std::memcpy (values.back().data(), bytes.data(), bytes.size());

            const auto key = in.ConsumeBool() ? urid (LV2_BUF_SIZE__maxBlockLength) : consumeUrid (in);
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, key, in.ConsumeBool() ? size : in.ConsumeIntegral<uint32_t>(),
                                 type, in.ConsumeIntegralInRange (0, 7) == 0 ? nullptr : values.back().data() });
        }

        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        const auto rate = in.ConsumeBool() ? 48000.0 : Fuzz::consumeNastyDouble (in);

        Instance instance (rate, options.data());

        if (instance.handle != nullptr)
            instance.runBlocks (in);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);

    // Instantiating costs far more than a block, so most inputs run blocks in one instance.
    if (in.ConsumeIntegralInRange (0, 7) == 0)
    {
        runWithOwnOptions (in);
        return 0;
    }

    static const int32_t maxBlock = (int32_t) Instance::maxBlock;
    static const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // Kept for the whole run: the framework's instance is not torn down at exit.
    static auto* instance = new Instance (48000.0, options);
    Fuzz::require (instance->handle != nullptr, "the entry points refused a host's ordinary options");

    instance->runBlocks (in);
    return 0;
}
