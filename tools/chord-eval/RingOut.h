#pragma once

#include "ChordScore.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

/** Where a rendering's last chord stops sounding. After the last chord's end its
    instruments ring on (a guitar's strings, a pad's release, the reverb), and as long
    as that ring is heard it is the chord, not N.C. The sound has died where its level,
    in short windows, falls 60 dB below the rendering's loudest or into the rendering's
    own noise floor (within 6 dB of its quietest window). */
class RingOut
{
public:
    /** The first moment at or after fromSeconds where the sound has died; the end of
        the audio when it rings to the last sample. */
    static double end (const juce::AudioBuffer<float>& audio, double sampleRate, double fromSeconds);
    static double end (juce::AudioFormatReader& reader, double fromSeconds);

    /** The truth with its ending N.C. (the one after the last chord) moved to where
        the chord stops sounding, when that is later. */
    static std::vector<ChordScore::Timed> holdLastChord (std::vector<ChordScore::Timed> truth, double soundingUntil);

    static constexpr double windowSeconds = 0.05;
};
