#pragma once

#include "plugin/Lv2Headers.h"

#include <mutex>
#include <string>
#include <vector>

/** A host's URID map, as the LV2 tests hand it to the entry points. */
struct Lv2UridMap
{
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<Lv2UridMap*> (handle);
        const std::lock_guard<std::mutex> lock (self.mutex);

        for (size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri)
                return (LV2_URID) i + 1;

        self.uris.emplace_back (uri);
        return (LV2_URID) self.uris.size();
    }

    LV2_URID operator() (const char* uri) { return map (this, uri); }

    std::mutex mutex;
    std::vector<std::string> uris;
    LV2_URID_Map feature { this, map };
};
