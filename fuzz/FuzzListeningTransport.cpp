// The chord recogniser under any transport a host could report: positions,
// tempos, time signatures and bar lines that jump, are not numbers or lie far outside
// music, playing and stopping, blocks of any length. It must not hang or grow
// without bound (libFuzzer's -timeout and -rss_limit_mb), no block may add more
// beats than a block can cover, and no beat, nor any chord made of them, may lie
// at a position that is not a number or outside the lane.
#include "FuzzSupport.h"

#include "analysis/ChordRecogniser.h"
#include "analysis/ListeningBounds.h"
#include "analysis/ListeningSession.h"
#include "tests/ChordListeningSignals.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr int maxBlocks = 128;
    constexpr int maxBlockSize = 4096;

    // A block adds the beats it covers, those its frames reach back over and the
    // open beats of a segment it ends; at the rates below each stays under the bound.
    constexpr size_t maxBeatsAddedByABlock = 4 * (size_t) ListeningBounds::maxBeatsPerBlock;

    const std::vector<float>& music()
    {
        static const auto audio = ChordListeningSignals::render ({ { "C", 2 }, { "Am", 2 }, { "G7", 2 }, { "N.C.", 1 } },
                                                                 120.0, 4, 48000.0);
        return audio;
    }

    int consumeNastyInt (FuzzedDataProvider& in)
    {
        static const int nasty[] = { 0, -1, 1, 2, 3, 4, 6, 7, 8, 16, 64, 65, 1000, std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max() };
        return in.ConsumeBool() ? in.PickValueInArray (nasty) : in.ConsumeIntegral<int>();
    }

    void checkBeats (const std::vector<RecognisedBeat>& beats, size_t from)
    {
        Fuzz::require (beats.size() - from <= maxBeatsAddedByABlock, "one block added more beats than a block can cover");

        for (auto i = from; i < beats.size(); ++i)
        {
            const auto& b = beats[i];
            Fuzz::require (std::isfinite (b.ppq) && ListeningBounds::isWritable (b.ppq), "a beat outside the lane");
            Fuzz::require (std::isfinite (b.beatLength) && b.beatLength > 0.0, "a beat without a length");
            Fuzz::require (b.chord >= 0 && b.chord <= ChordVocabulary::noChord, "a beat with no chord of the vocabulary");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    static const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0 };
    const auto sampleRate = in.PickValueInArray (rates);

    ChordRecogniser recogniser;
    recogniser.prepare (sampleRate);

    const auto& audio = music();
    std::vector<RecognisedBeat> beats;
    ListeningBlock block;
    block.bpm = 120.0;
    size_t audioPos = 0;

    for (int k = 0; k < maxBlocks && in.remaining_bytes() > 0; ++k)
    {
        const auto previousLength = block.numSamples * block.bpm / (60.0 * sampleRate);

        switch (in.ConsumeIntegralInRange (0, 9))
        {
            case 0:  block.ppq = Fuzz::consumeNastyDouble (in); break;
            case 1:  block.ppq += in.ConsumeFloatingPointInRange (-8.0, 8.0); break;
            case 2:  block.bpm = Fuzz::consumeNastyDouble (in); break;
            case 3:  block.numerator = consumeNastyInt (in); block.denominator = consumeNastyInt (in); break;
            case 4:  block.playing = ! block.playing; break;
            case 5:  block.hasPosition = ! block.hasPosition; break;
            // The host's bar line: anywhere, missing, or ahead of the position it belongs to.
            case 6:  block.barStartPpq = Fuzz::consumeNastyDouble (in); block.hasBarStart = in.ConsumeBool(); break;
            case 7:  block.barStartPpq = block.ppq - in.ConsumeFloatingPointInRange (-4.0, 16.0); block.hasBarStart = true; break;
            default: block.ppq += previousLength; break;
        }

        block.numSamples = in.ConsumeBool() ? in.ConsumeIntegralInRange (0, maxBlockSize) : 512;
        block.droppedBefore = in.ConsumeIntegralInRange (0, 15) == 0 ? 1u : 0u;

        std::vector<float> samples ((size_t) block.numSamples);

        for (auto& s : samples)
        {
            s = audio[audioPos];
            audioPos = (audioPos + 1) % audio.size();
        }

        const auto before = beats.size();
        recogniser.process (block, samples.data(), beats);
        checkBeats (beats, before);
    }

    const auto before = beats.size();
    recogniser.finishPass (beats);
    checkBeats (beats, before);

    // The chords the beats make land where the beats are.
    ListeningSession session;
    std::vector<Note> lane;
    session.add (beats, lane, [&lane] (const std::vector<Note>& added, const juce::String&, int)
    {
        lane.insert (lane.end(), added.begin(), added.end());
    });

    for (const auto& n : lane)
        Fuzz::require (n.chord && std::isfinite (n.ppq) && ListeningBounds::isWritable (n.ppq), "a chord added outside the lane");

    return 0;
}
