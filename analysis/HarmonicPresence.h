#pragma once

#include <array>

/** The tunable parts of HarmonicPresence, with the values it was tuned to. */
struct HarmonicPresenceSettings
{
    float fadeFloorDb = -54.0f;  ///< below the recent loudest by this much, nothing sounds
    float fadeRangeDb = 10.0f;   ///< from there, how far up presence takes to be whole
    float minTonality = 0.01f;   ///< a spectrum with less of its peaks' weight in clear partials is noise
    float tonalityRange = 0.1f;  ///< from there, how far up presence takes to be whole
};

/** Tells whether anything harmonic sounds in a stretch of audio, judged against
    the song's own level over the last bars rather than a fixed threshold: a
    chord that rings and fades is still there until it sinks far below what the
    song has been playing, while silence, noise and drums alone (a spectrum with
    little standing in peaks) are not. */
class HarmonicPresence
{
public:
    using Settings = HarmonicPresenceSettings;

    explicit HarmonicPresence (const Settings& s = {}) : settings (s) {}

    /** Forgets the song's level, as at the start of a new song. */
    void reset() noexcept;

    /** How present harmony is in a stretch, from 0 (nothing harmonic) to 1, given
        the mean tonal weight and tonality of its frames and the fraction of them
        that were not silent; the stretch then counts in the song's level. */
    float assess (float tonal, float tonality, float audibleFraction) noexcept;

    /** Stretches the song's level is taken over: eight bars of 4/4 in half beats. */
    static constexpr int historyLength = 64;

private:
    Settings settings;
    std::array<float, historyLength> recent {};
    int position = 0;
};
