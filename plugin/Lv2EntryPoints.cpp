// The LV2 entry points of the bundle. They wrap the framework's own (renamed at build time),
// complete the host's time positions on the way in (see Lv2HostTime), and let hosts that
// offer only audio and control ports (lv2apply) run it; everything else goes to the
// framework unchanged.

#include "Lv2ControlInput.h"
#include "Lv2EntryPoints.h"
#include "Lv2Headers.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

extern "C" const LV2_Descriptor* quillaneFrameworkLv2Descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* quillaneFrameworkLv2UiDescriptor (uint32_t index);

namespace
{
    // The framework numbers the audio ports first (two in, two out), then its control ports.
    constexpr uint32_t controlInputPort = 4;
    constexpr uint32_t controlOutputPort = 5;

    // The block length promised to the framework when the host names none it can take.
    constexpr int32_t defaultMaxBlockLength = 8192;

    // What is allocated from the block length and the rate must stay in range and in memory.
    constexpr double largestBlockLength = 1 << 20;
    constexpr double lowestSampleRate = 1000.0, highestSampleRate = 8 * 192000.0;

    // Room for what the framework writes when the host leaves its output unconnected.
    constexpr size_t spareOutputBytes = 16384;

    const LV2_Descriptor& framework() { return *quillaneFrameworkLv2Descriptor (0); }

    /** The URID map for a host that offers none; the framework maps only while it sets up. */
    struct OwnMap
    {
        static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& self = *static_cast<OwnMap*> (handle);
            const std::lock_guard<std::mutex> lock (self.mutex);
            const auto found = std::find (self.uris.begin(), self.uris.end(), uri);

            if (found != self.uris.end())
                return (LV2_URID) (found - self.uris.begin()) + 1;

            self.uris.emplace_back (uri);
            return (LV2_URID) self.uris.size();
        }

        std::mutex mutex;
        std::vector<std::string> uris;
        LV2_URID_Map feature { this, map };
    };

    OwnMap& ownMap()
    {
        static OwnMap instance;
        return instance;
    }

    struct Instance
    {
        Instance (const LV2_URID_Map& map, double sampleRate) : controlInput (map, sampleRate) {}

        LV2_Handle handle = nullptr;
        Lv2ControlInput controlInput;
        const LV2_Atom_Sequence* hostControl = nullptr;
        const void* connectedControl = nullptr;
        LV2_Atom_Sequence* hostOutput = nullptr;
        std::vector<uint64_t> spareOutput = std::vector<uint64_t> (spareOutputBytes / sizeof (uint64_t));

        // What the instance adds to the host's features: kept for the instance's life.
        int32_t maxBlockLength = defaultMaxBlockLength;
        std::vector<LV2_Options_Option> options;
        std::vector<LV2_Feature> addedFeatures;
    };

    void connectControl (Instance& in, const void* data)
    {
        if (data != in.connectedControl)
        {
            framework().connect_port (in.handle, controlInputPort, const_cast<void*> (data));
            in.connectedControl = data;
        }
    }

    //==============================================================================
    /** An option's value as the framework reads numbers (Bool aside, which is no length or
        scale), or nothing when the type and size do not match. */
    std::optional<double> optionNumber (const LV2_Options_Option& option, const LV2_URID_Map& map)
    {
        const auto is = [&] (const char* uri, size_t size)
        {
            return option.value != nullptr && option.size == size && option.type == map.map (map.handle, uri);
        };

        const auto read = [&option] (auto value) -> double
        {
            std::memcpy (&value, option.value, sizeof (value));
            return (double) value;
        };

        if (is (LV2_ATOM__Int, sizeof (int32_t)))    return read (int32_t {});
        if (is (LV2_ATOM__Long, sizeof (int64_t)))   return read (int64_t {});
        if (is (LV2_ATOM__Float, sizeof (float)))    return read (float {});
        if (is (LV2_ATOM__Double, sizeof (double)))  return read (double {});

        return {};
    }

    /** The host's block length when it is a positive number of a type the framework reads,
        truncated as the framework truncates it; NaN fails every comparison. */
    std::optional<int32_t> hostBlockLength (const LV2_Options_Option& option, const LV2_URID_Map& map)
    {
        if (const auto length = optionNumber (option, map); length && *length >= 1.0 && *length < largestBlockLength + 1.0)
            return (int32_t) *length;

        return {};
    }

    // The framework reads options up to the first without a value.
    template <typename Visit>
    void forEachOption (const LV2_Options_Option* options, Visit&& visit)
    {
        for (auto* o = options; o != nullptr && o->value != nullptr; ++o)
            visit (*o);
    }

    //==============================================================================
    const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, uri) == 0)
                return *f;

        return nullptr;
    }

    /** The host's features with a URID map, options naming a block length and the bounded
        block length added where the host offers none, as the framework requires them. The
        host's block length is taken only where hostBlockLength takes it. */
    std::vector<const LV2_Feature*> completeFeatures (Instance& in, const LV2_Feature* const* features, const LV2_URID_Map& map)
    {
        const bool ownMapUsed = &map == &ownMap().feature;
        std::vector<const LV2_Feature*> list;

        for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, LV2_OPTIONS__options) != 0)
                list.push_back (*f);

        const auto maxBlockLength = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
        std::optional<int32_t> hostLength;

        if (const auto* hostOptions = findFeature (features, LV2_OPTIONS__options); hostOptions != nullptr)
        {
            forEachOption (static_cast<const LV2_Options_Option*> (hostOptions->data), [&] (const LV2_Options_Option& o)
            {
                if (o.key != maxBlockLength)
                    in.options.push_back (o);
                else if (! hostLength)
                    hostLength = hostBlockLength (o, map);
            });
        }

        in.maxBlockLength = hostLength.value_or (defaultMaxBlockLength);
        in.options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxBlockLength, sizeof (int32_t),
                                map.map (map.handle, LV2_ATOM__Int), &in.maxBlockLength });

        in.options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        in.addedFeatures.push_back ({ LV2_OPTIONS__options, in.options.data() });

        if (ownMapUsed)
            in.addedFeatures.push_back ({ LV2_URID__map, &ownMap().feature });

        if (findFeature (features, LV2_BUF_SIZE__boundedBlockLength) == nullptr)
            in.addedFeatures.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });

        for (auto& added : in.addedFeatures)
            list.push_back (&added);

        list.push_back (nullptr);
        return list;
    }

    //==============================================================================
    LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
    {
        if (! (sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate))
            return nullptr;

        const auto* hostMap = findFeature (features, LV2_URID__map);
        const auto& map = hostMap != nullptr && hostMap->data != nullptr ? *static_cast<const LV2_URID_Map*> (hostMap->data)
                                                                          : ownMap().feature;

        auto in = std::make_unique<Instance> (map, sampleRate);
        const auto completed = completeFeatures (*in, features, map);
        in->handle = framework().instantiate (&framework(), sampleRate, bundlePath, completed.data());

        return in->handle != nullptr ? in.release() : nullptr;
    }

    void connectPort (LV2_Handle instance, uint32_t port, void* data)
    {
        auto& in = *static_cast<Instance*> (instance);

        if (port == controlInputPort)
            in.hostControl = static_cast<const LV2_Atom_Sequence*> (data);
        else if (port == controlOutputPort)
            in.hostOutput = static_cast<LV2_Atom_Sequence*> (data);
        else
            framework().connect_port (in.handle, port, data);
    }

    void activate (LV2_Handle instance)
    {
        auto& in = *static_cast<Instance*> (instance);
        in.controlInput.reset();
        framework().activate (in.handle);
    }

    void run (LV2_Handle instance, uint32_t numSamples)
    {
        auto& in = *static_cast<Instance*> (instance);

        // A port the host connected to nothing leaves the framework nothing to read, rather
        // than the last block's copy or a buffer the host has let go.
        connectControl (in, in.hostControl != nullptr ? in.controlInput.complete (*in.hostControl, numSamples) : nullptr);

        // The framework writes its messages to the output whether a host reads them or not.
        auto* output = in.hostOutput;

        if (output == nullptr)
        {
            output = reinterpret_cast<LV2_Atom_Sequence*> (in.spareOutput.data());
            output->atom.size = (uint32_t) (spareOutputBytes - sizeof (LV2_Atom));
        }

        framework().connect_port (in.handle, controlOutputPort, output);

        framework().run (in.handle, numSamples);
        in.controlInput.advance (numSamples);
    }

    void deactivate (LV2_Handle instance)
    {
        framework().deactivate (static_cast<Instance*> (instance)->handle);
    }

    void cleanup (LV2_Handle instance)
    {
        auto* in = static_cast<Instance*> (instance);
        framework().cleanup (in->handle);
        delete in;
    }

    const LV2_State_Interface* frameworkState()
    {
        static const auto* state = static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
        return state;
    }

    const LV2_State_Interface state {
        [] (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags, const LV2_Feature* const* features)
        {
            return frameworkState()->save (static_cast<Instance*> (instance)->handle, store, handle, flags, features);
        },
        [] (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t flags, const LV2_Feature* const* features)
        {
            return frameworkState()->restore (static_cast<Instance*> (instance)->handle, retrieve, handle, flags, features);
        }
    };

    /** The framework's way for its build helper to write the bundle's Turtle files. */
    struct TurtleRecall
    {
        int (*doRecall) (const char* libraryPath);
    };

    constexpr auto turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";
    const TurtleRecall* frameworkRecall()
    {
        static const auto* recall = static_cast<const TurtleRecall*> (framework().extension_data (turtleRecallUri));
        return recall;
    }

    /** Marks the control ports as ones a host may leave unconnected, which the entry points
        above allow, so that hosts with only audio and control ports take the plug-in. */
    bool markControlPortsOptional (const std::string& dspTtl)
    {
        std::stringstream text;
        text << std::ifstream (dspTtl).rdbuf();
        auto ttl = text.str();

        for (const std::string symbol : { "\"in\"", "\"out\"" })
        {
            const auto line = "\t\tlv2:symbol " + symbol + " ;\n";
            const auto at = ttl.find (line);

            if (at == std::string::npos || ttl.find (line, at + 1) != std::string::npos)
                return false;

            ttl.insert (at + line.size(), "\t\tlv2:portProperty lv2:connectionOptional ;\n");
        }

        std::ofstream out (dspTtl, std::ios::trunc);
        out << ttl;
        return out.good();
    }

    const TurtleRecall recall {
        [] (const char* libraryPath)
        {
            if (const auto written = frameworkRecall()->doRecall (libraryPath); written != 0)
                return written;

            const std::string library (libraryPath);
            const auto dir = library.substr (0, library.find_last_of ('/') + 1);
            return markControlPortsOptional (dir + "dsp.ttl") ? 0 : 1;
        }
    };

    // Of the framework's extensions only the state interface takes an instance.
    const void* extensionData (const char* uri)
    {
        const auto* data = framework().extension_data (uri);

        if (data != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0)
            return &state;

        if (data != nullptr && std::strcmp (uri, turtleRecallUri) == 0)
            return &recall;

        return data;
    }

    // The framework's editor reaches its processor through the host's instance access.
    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                                LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                                const LV2_Feature* const* features)
    {
        std::vector<LV2_Feature> copies;

        for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        {
            copies.push_back (**f);

            if (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*f)->data != nullptr)
                copies.back().data = lv2FrameworkInstance ((*f)->data);
        }

        std::vector<const LV2_Feature*> list;

        for (auto& copy : copies)
            list.push_back (&copy);

        list.push_back (nullptr);

        const auto* ui = quillaneFrameworkLv2UiDescriptor (0);
        return ui->instantiate (ui, pluginUri, bundlePath, write, controller, widget, list.data());
    }
}

void* lv2FrameworkInstance (void* instance)
{
    return static_cast<Instance*> (instance)->handle;
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const LV2_Descriptor descriptor { framework().URI, instantiate, connectPort, activate, run,
                                             deactivate, cleanup, extensionData };
    return index == 0 ? &descriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const auto* ui = quillaneFrameworkLv2UiDescriptor (0);
    static const LV2UI_Descriptor descriptor { ui->URI, instantiateUi, ui->cleanup, ui->port_event, ui->extension_data };
    return &descriptor;
}
