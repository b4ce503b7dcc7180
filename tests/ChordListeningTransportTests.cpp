// Listening while the host reports a transport that is not a number or far
// outside music for some blocks: those blocks are skipped, the pass goes on at
// the next sound block, and no beat lands where a user could not reach it.
#include "ChordListeningHost.h"

#include "analysis/ChordRecogniser.h"
#include "analysis/ListeningBounds.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace ChordListeningSignals;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double bpm = 120.0;
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinite = std::numeric_limits<double>::infinity();

    Note chordAt (double ppq, const char* symbol) { return { ppq, symbol, true }; }

    /** One way of reporting a block wrongly; good is the block as it should be. */
    struct Oddity
    {
        const char* what;
        std::function<void (ListeningBlock&)> spoil;
    };

    const Oddity oddities[] = {
        { "position 1e300", [] (ListeningBlock& b) { b.ppq = 1.0e300; } },
        { "position -1e300", [] (ListeningBlock& b) { b.ppq = -1.0e300; } },
        { "position NaN", [] (ListeningBlock& b) { b.ppq = notANumber; } },
        { "position infinite", [] (ListeningBlock& b) { b.ppq = infinite; } },
        { "position 1e15", [] (ListeningBlock& b) { b.ppq = 1.0e15; } },
        { "a block that ends past the last position", [] (ListeningBlock& b) { b.ppq = ListeningBounds::maxPpq - 0.001; } },
        { "tempo 1e-300", [] (ListeningBlock& b) { b.bpm = 1.0e-300; } },
        { "tempo 1e12", [] (ListeningBlock& b) { b.bpm = 1.0e12; } },
        { "tempo NaN", [] (ListeningBlock& b) { b.bpm = notANumber; } },
        { "tempo infinite", [] (ListeningBlock& b) { b.bpm = infinite; } },
        { "tempo 0", [] (ListeningBlock& b) { b.bpm = 0.0; } },
        { "tempo -120", [] (ListeningBlock& b) { b.bpm = -120.0; } },
        { "time signature 0/0", [] (ListeningBlock& b) { b.numerator = b.denominator = 0; } },
        { "time signature 1000/3", [] (ListeningBlock& b) { b.numerator = 1000; b.denominator = 3; } },
        { "time signature -3/4", [] (ListeningBlock& b) { b.numerator = -3; } },
        { "time signature 4/1024", [] (ListeningBlock& b) { b.denominator = 1024; } },
    };

    /** The block of audio at sample pos of a song played from startPpq at 120 BPM in 4/4. */
    ListeningBlock blockOf (const std::vector<float>& audio, size_t pos, double startPpq)
    {
        ListeningBlock block;
        block.ppq = startPpq + (double) pos / sampleRate * bpm / 60.0;
        block.bpm = bpm;
        block.playing = block.hasPosition = true;
        block.numSamples = (int) std::min<size_t> (blockSize, audio.size() - pos);
        return block;
    }

    /** Plays audio from startPpq; blocks from sample spoiltFrom to spoiltTo are
        reported spoilt. Checks that no block adds more beats than it could cover. */
    void play (ChordRecogniser& recogniser, const std::vector<float>& audio, double startPpq, std::vector<RecognisedBeat>& beats,
               const Oddity* oddity = nullptr, size_t spoiltFrom = 0, size_t spoiltTo = 0)
    {
        for (size_t pos = 0; pos < audio.size(); pos += blockSize)
        {
            auto block = blockOf (audio, pos, startPpq);

            if (oddity != nullptr && pos >= spoiltFrom && pos < spoiltTo)
                oddity->spoil (block);

            const auto before = beats.size();
            recogniser.process (block, audio.data() + pos, beats);
            ASSERT_LE (beats.size() - before, 16u) << "at sample " << pos;
        }
    }

    void stop (ChordRecogniser& recogniser, std::vector<RecognisedBeat>& beats)
    {
        recogniser.process (ListeningBlock {}, nullptr, beats);
    }

    /** True when every beat starts at a finite position a user can reach. */
    bool allWithinTheLane (const std::vector<RecognisedBeat>& beats)
    {
        return std::all_of (beats.begin(), beats.end(), [] (const RecognisedBeat& b)
        {
            return std::isfinite (b.ppq) && b.ppq >= 0.0 && b.ppq <= ListeningBounds::maxPpq && std::isfinite (b.beatLength)
                && b.beatLength > 0.0 && b.chord >= 0 && b.chord <= ChordVocabulary::noChord;
        });
    }

    std::vector<std::pair<double, int>> positionsAndChords (const std::vector<RecognisedBeat>& beats)
    {
        std::vector<std::pair<double, int>> result;

        for (const auto& b : beats)
            result.emplace_back (b.ppq, b.chord);

        return result;
    }

    const std::vector<Stretch> popSong { { "C", 4 }, { "G", 4 }, { "Am", 4 }, { "F", 4 } };
    const std::vector<Note> popChords { chordAt (0.0, "C"), chordAt (4.0, "G"), chordAt (8.0, "Am"), chordAt (12.0, "F") };
}

TEST (ChordListeningTransport, OddBlocksBeforeTheMusicAreSkippedAndThePassStartsAtTheNextSoundBlock)
{
    const auto song = render ({ { "C", 4 }, { "G", 4 } }, bpm, 4, sampleRate);
    // A second of another chord, reported wrongly: none of it may reach a beat.
    const auto intruder = render ({ { "Bb", 2 } }, bpm, 4, sampleRate);

    ChordRecogniser clean;
    clean.prepare (sampleRate);
    std::vector<RecognisedBeat> expected;
    play (clean, song, 0.0, expected);
    stop (clean, expected);
    ASSERT_EQ (expected.size(), 8u);

    for (const auto& oddity : oddities)
    {
        ChordRecogniser recogniser;
        recogniser.prepare (sampleRate);
        std::vector<RecognisedBeat> beats;
        play (recogniser, intruder, 0.0, beats, &oddity, 0, intruder.size());
        EXPECT_TRUE (beats.empty()) << oddity.what;
        play (recogniser, song, 0.0, beats);
        stop (recogniser, beats);

        EXPECT_TRUE (allWithinTheLane (beats)) << oddity.what;
        EXPECT_EQ (positionsAndChords (beats), positionsAndChords (expected)) << oddity.what;
        EXPECT_TRUE (std::all_of (beats.begin(), beats.end(), [] (auto& b) { return b.pass == 1 && b.segment == 1; }))
            << oddity.what;
    }
}

TEST (ChordListeningTransport, OddBlocksWithinAPassAreSkippedAndThePassGoesOnInANewSegment)
{
    // A bar of C, then one of G: the blocks from the one where G begins, a fifth
    // of a beat in all, are reported wrongly.
    const auto song = render ({ { "C", 4 }, { "G", 4 } }, bpm, 4, sampleRate);
    const auto glitchFrom = (size_t) (4.0 * 60.0 / bpm * sampleRate) / blockSize * blockSize;
    const auto glitchTo = glitchFrom + 10 * blockSize;

    for (const auto& oddity : oddities)
    {
        ChordRecogniser recogniser;
        recogniser.prepare (sampleRate);
        std::vector<RecognisedBeat> beats;
        play (recogniser, song, 0.0, beats, &oddity, glitchFrom, glitchTo);
        stop (recogniser, beats);

        EXPECT_TRUE (allWithinTheLane (beats)) << oddity.what;
        std::vector<std::pair<double, int>> expected;

        for (int beat = 0; beat < 8; ++beat)
            expected.emplace_back ((double) beat, ChordVocabulary::parse (beat < 4 ? "C" : "G"));

        EXPECT_EQ (positionsAndChords (beats), expected) << oddity.what;

        for (const auto& b : beats)
        {
            EXPECT_EQ (b.pass, 1) << oddity.what;
            EXPECT_EQ (b.segment, b.ppq < 4.0 ? 1 : 2) << oddity.what << " at " << b.ppq;
        }
    }
}

TEST (ChordListeningTransport, ABarLineTheHostGetsWrongLeavesTheBeatsWhereTheyWere)
{
    // Bar lines that cannot be the last one before the position are not followed;
    // a host that names an earlier bar line of the same grid changes nothing.
    const Oddity barLines[] = {
        { "bar line NaN", [] (ListeningBlock& b) { b.barStartPpq = notANumber; } },
        { "bar line infinite", [] (ListeningBlock& b) { b.barStartPpq = infinite; } },
        { "bar line -1e300", [] (ListeningBlock& b) { b.barStartPpq = -1.0e300; } },
        { "bar line after the position", [] (ListeningBlock& b) { b.barStartPpq = b.ppq + 2.5; } },
        { "bar line of an earlier bar", [] (ListeningBlock& b) { b.barStartPpq = std::floor (b.ppq / 4.0) * 4.0 - 8.0; } },
        { "bar line with a host's rounding", [] (ListeningBlock& b)
          { b.barStartPpq = std::floor (b.ppq / 4.0) * 4.0 + (std::fmod (b.ppq, 0.1) < 0.05 ? -4.0e-4 : 4.0e-4); } },
    };

    const auto song = render (popSong, bpm, 4, sampleRate);

    for (const auto& oddity : barLines)
    {
        ChordRecogniser recogniser;
        recogniser.prepare (sampleRate);
        std::vector<RecognisedBeat> beats;
        const Oddity withBarLine { oddity.what, [&oddity] (ListeningBlock& b) { b.hasBarStart = true; oddity.spoil (b); } };
        play (recogniser, song, 0.0, beats, &withBarLine, 0, song.size());
        stop (recogniser, beats);

        EXPECT_TRUE (allWithinTheLane (beats)) << oddity.what;
        std::vector<std::pair<double, int>> expected;

        for (int beat = 0; beat < 16; ++beat)
            expected.emplace_back ((double) beat, ChordVocabulary::parse (popSong[(size_t) beat / 4].symbol));

        EXPECT_EQ (positionsAndChords (beats), expected) << oddity.what;
    }
}

TEST (ChordListeningTransport, APreRollBeforeTheSongsStartWritesNoBeatBeforeIt)
{
    // Two bars of count-in before the song, as hosts with a pre-roll report it.
    auto audio = render ({ { "N.C.", 8 } }, bpm, 4, sampleRate);
    const auto song = render (popSong, bpm, 4, sampleRate);
    audio.insert (audio.end(), song.begin(), song.end());

    ChordRecogniser recogniser;
    recogniser.prepare (sampleRate);
    std::vector<RecognisedBeat> beats;
    play (recogniser, audio, -8.0, beats);
    stop (recogniser, beats);

    EXPECT_TRUE (allWithinTheLane (beats));
    ASSERT_EQ (beats.size(), 16u);
    EXPECT_EQ (beats.front().ppq, 0.0);
    EXPECT_EQ (beats.front().chord, ChordVocabulary::parse ("C"));
}

// Through the processor as a host drives it: odd reports ahead of the song
// neither hang the analysis nor put chords out of reach, and values the
// listening does not read change nothing.
TEST (ChordListeningTransport, OddHostReportsBeforeASongLeaveItsChordsAsTheyAre)
{
    using Position = juce::AudioPlayHead::PositionInfo;
    using Signature = juce::AudioPlayHead::TimeSignature;

    struct Case { const char* what; std::function<void (Position&)> spoil; };
    const Case cases[] = {
        { "position 1e300", [] (Position& p) { p.setPpqPosition (1.0e300); } },
        { "position NaN", [] (Position& p) { p.setPpqPosition (notANumber); } },
        { "position -infinity", [] (Position& p) { p.setPpqPosition (-infinite); } },
        { "tempo 1e-300", [] (Position& p) { p.setBpm (1.0e-300); } },
        { "tempo 1e12", [] (Position& p) { p.setBpm (1.0e12); } },
        { "time signature 0/0", [] (Position& p) { p.setTimeSignature (Signature { 0, 0 }); } },
        { "time signature 1000/3", [] (Position& p) { p.setTimeSignature (Signature { 1000, 3 }); } },
    };

    const auto intruder = render ({ { "Bb", 2 } }, bpm, 4, sampleRate);

    for (const auto& c : cases)
    {
        ChordListeningHost host;
        host.processor.setListening (true);

        for (size_t pos = 0; pos + blockSize <= intruder.size(); pos += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                host.buffer.copyFrom (ch, 0, intruder.data() + pos, blockSize);

            host.head.info.setIsPlaying (true);
            host.head.info.setPpqPosition ((double) pos / sampleRate * bpm / 60.0);
            c.spoil (host.head.info);
            host.processor.processBlock (host.buffer, host.midi);
        }

        host.head.info.setBpm (bpm);
        host.head.info.setTimeSignature (Signature { 4, 4 });
        host.play (host.music (popSong), 0.0);
        EXPECT_TRUE (host.processor.chordListener.waitUntilAnalysed (30000)) << c.what;
        host.stop();
        EXPECT_EQ (notesOf (host.processor), popChords) << c.what;
    }

    // A bar start that is not a number is not followed; the time in samples and
    // seconds and the loop are not read.
    ChordListeningHost host;
    host.processor.setListening (true);
    host.head.info.setPpqPositionOfLastBarStart (notANumber);
    host.head.info.setTimeInSamples (std::numeric_limits<juce::int64>::min());
    host.head.info.setTimeInSeconds (-infinite);
    host.head.info.setBarCount (-1);
    host.head.info.setLoopPoints (juce::AudioPlayHead::LoopPoints { notANumber, -1.0e300 });
    host.head.info.setIsLooping (true);
    host.play (host.music (popSong), 0.0);
    host.stop();
    EXPECT_EQ (notesOf (host.processor), popChords);
}
