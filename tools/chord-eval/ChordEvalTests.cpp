/*
 * Checks the chord-scoring harness against answers worked out by hand. Small MIDI files built in
 * memory go through SongTimeline, whose positions, second-to-quarter mapping and beats are
 * compared with known values. Hand-written chord lists go through ChordScore, and a synthetic tone
 * that fades at a known rate tells whether RingOut finds the moment it dies. The last test
 * differs: it runs a Python script that writes songs into a temporary directory, then reads them
 * back to see that the notes struck agree with the chord markers.
 */
#include "ChordScore.h"
#include "RingOut.h"
#include "SongTimeline.h"
#include "music/ChordSymbol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    // Shared by at() and the files' time format, so a position in quarters survives the trip
    // through ticks: 14.5 quarters is tick 6960 exactly.
    constexpr int ticksPerQuarter = 480;

    juce::MidiMessage at (juce::MidiMessage m, double ppq)
    {
        m.setTimeStamp (ppq * ticksPerQuarter);
        return m;
    }

    /** Two bars of 4/4 at 120, a bar of 7/8, one of 3/4, then 4/4 at 150 BPM; the
        meter on the conductor track, the tempo change on another, as sequencers write them. */
    juce::MidiFile meterAndTempoChanges()
    {
        // Each change has to fall on a bar line for the expected bar numbers to hold: two 4/4 bars
        // end at 8, a 7/8 bar lasts 7 * 4 / 8 = 3.5 quarters and ends at 11.5, and the 3/4 bar
        // ends at 14.5.
        juce::MidiMessageSequence conductor, other;
        conductor.addEvent (at (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0));
        conductor.addEvent (at (juce::MidiMessage::tempoMetaEvent (500000), 0.0));
        conductor.addEvent (at (juce::MidiMessage::timeSignatureMetaEvent (7, 8), 8.0));
        conductor.addEvent (at (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 11.5));
        conductor.addEvent (at (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 14.5));
        // Tempo events carry microseconds per quarter, so 400000 is 60 / 0.4 = 150 BPM. Being on
        // the second track, this is found only if all tracks are read.
        other.addEvent (at (juce::MidiMessage::tempoMetaEvent (400000), 14.5));
        // Neither tempo nor meter, so it must leave the timeline as it is.
        other.addEvent (at (juce::MidiMessage::noteOn (1, 60, 0.5f), 20.0));

        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);
        file.addTrack (conductor);
        file.addTrack (other);
        return file;
    }

    /** A one-beat pickup bar before 3/4 bars. */
    juce::MidiFile pickup()
    {
        juce::MidiMessageSequence conductor;
        conductor.addEvent (at (juce::MidiMessage::tempoMetaEvent (600000), 0.0));
        // The pickup is written as a full bar of 1/4, which makes it bar 0 and puts the first 3/4
        // bar at quarter 1 as bar 1.
        conductor.addEvent (at (juce::MidiMessage::timeSignatureMetaEvent (1, 4), 0.0));
        conductor.addEvent (at (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 1.0));

        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);
        file.addTrack (conductor);
        return file;
    }

    // A moment in seconds and what the timeline must report there. Bars count from 0, and
    // lastBarStart is in quarters, like ppq.
    struct PositionCase
    {
        const char* what;
        double seconds, ppq;
        juce::int64 barCount;
        double lastBarStart;
        int numerator, denominator;
        double bpm;
    };

    // The ASSERT lines come first because the comparisons below dereference those optionals. A
    // failed ASSERT leaves just this function, so the caller's loop still goes on to the remaining
    // cases.
    void expectPosition (const SongTimeline& timeline, const PositionCase& c)
    {
        SCOPED_TRACE (c.what);
        constexpr double sampleRate = 48000.0;
        const auto info = timeline.positionAt (c.seconds, sampleRate);
        ASSERT_TRUE (info.getPpqPosition().hasValue());
        ASSERT_TRUE (info.getBarCount().hasValue());
        ASSERT_TRUE (info.getPpqPositionOfLastBarStart().hasValue());
        ASSERT_TRUE (info.getTimeSignature().hasValue());
        ASSERT_TRUE (info.getBpm().hasValue());
        EXPECT_NEAR (*info.getPpqPosition(), c.ppq, 1.0e-6);
        EXPECT_EQ (*info.getBarCount(), c.barCount);
        EXPECT_NEAR (*info.getPpqPositionOfLastBarStart(), c.lastBarStart, 1.0e-6);
        EXPECT_EQ (info.getTimeSignature()->numerator, c.numerator);
        EXPECT_EQ (info.getTimeSignature()->denominator, c.denominator);
        EXPECT_NEAR (*info.getBpm(), c.bpm, 1.0e-3);
        // The fallback of -1 makes a missing sample time fail the comparison, as the cases' times
        // are not negative.
        EXPECT_EQ (info.getTimeInSamples().orFallback (-1), (juce::int64) std::llround (c.seconds * sampleRate));
        EXPECT_TRUE (info.getIsPlaying());
    }
}

TEST (SongTimeline, ReportsThePositionInForceAsADawWould)
{
    // The table below holds pointers to these two, so they must outlive it.
    const auto changes = SongTimeline::fromMidiFile (meterAndTempoChanges());
    const auto withPickup = SongTimeline::fromMidiFile (pickup());

    // changes: 120 BPM, two quarters a second until quarter 14.5 (7.25 s), then 2.5 a second.
    // withPickup: 100 BPM, 0.6 s a quarter.
    const std::pair<const SongTimeline*, PositionCase> cases[] = {
        { &changes, { "the start", 0.0, 0.0, 0, 0.0, 4, 4, 120.0 } },
        { &changes, { "second 4/4 bar", 3.0, 6.0, 1, 4.0, 4, 4, 120.0 } },
        { &changes, { "inside the 7/8 bar", 4.5, 9.0, 2, 8.0, 7, 8, 120.0 } },
        { &changes, { "on the 3/4 bar line", 5.75, 11.5, 3, 11.5, 3, 4, 120.0 } },
        { &changes, { "end of the 3/4 bar", 7.0, 14.0, 3, 11.5, 3, 4, 120.0 } },
        { &changes, { "4/4 again, faster", 8.45, 17.5, 4, 14.5, 4, 4, 150.0 } },
        { &changes, { "the bar after", 9.65, 20.5, 5, 18.5, 4, 4, 150.0 } },
        { &withPickup, { "the pickup", 0.3, 0.5, 0, 0.0, 1, 4, 100.0 } },
        { &withPickup, { "the first full bar", 0.9, 1.5, 1, 1.0, 3, 4, 100.0 } },
        { &withPickup, { "the second full bar", 2.7, 4.5, 2, 4.0, 3, 4, 100.0 } },
    };

    // Worked for "the bar after": 9.65 s is 2.4 s past the tempo change, 2.4 * 2.5 = 6 quarters,
    // so quarter 20.5. The 4/4 section starts at 14.5 as bar 4, its second bar at 18.5 as bar 5.
    for (const auto& [timeline, c] : cases)
        expectPosition (*timeline, c);
}

TEST (SongTimeline, SecondsAndQuarterNotesMapBothWaysThroughTheTempoMap)
{
    const auto timeline = SongTimeline::fromMidiFile (meterAndTempoChanges());

    // The pairs take in the start, the tempo change itself and two points beyond it, where the
    // last tempo carries on: 29.5 is 15 quarters past 14.5, so 7.25 + 15 / 2.5 = 13.25 s.
    for (const auto [ppq, seconds] : { std::pair { 0.0, 0.0 }, { 14.5, 7.25 }, { 20.5, 9.65 }, { 29.5, 13.25 } })
    {
        EXPECT_NEAR (timeline.secondsAt (ppq), seconds, 1.0e-6) << ppq;
        EXPECT_NEAR (timeline.ppqAt (seconds), ppq, 1.0e-6) << seconds;
    }
}

TEST (SongTimeline, BeatsFollowTheTimeSignaturesUnit)
{
    const auto timeline = SongTimeline::fromMidiFile (meterAndTempoChanges());
    // The list comes to 8 + 7 + 3 + 4 = 22 beats. Steps of 1 and 0.5 are exact in binary, so the
    // loops below stop cleanly at their limits.
    std::vector<double> expected;

    for (double q = 0.0; q < 8.0; q += 1.0) expected.push_back (q / 2.0);     // quarters of 4/4
    for (double q = 8.0; q < 11.5; q += 0.5) expected.push_back (q / 2.0);    // eighths of 7/8
    for (double q = 11.5; q < 14.5; q += 1.0) expected.push_back (q / 2.0);   // quarters of 3/4
    for (double q = 14.5; q < 18.5; q += 1.0) expected.push_back (7.25 + (q - 14.5) / 2.5);

    // The end is exclusive: the beat that would fall on 18.5 itself is not listed.
    const auto beats = timeline.beatSeconds (18.5);
    // Must stop the test on a mismatch, since the loop indexes expected by the size of beats.
    ASSERT_EQ (beats.size(), expected.size());

    for (size_t i = 0; i < beats.size(); ++i)
        EXPECT_NEAR (beats[i], expected[i], 1.0e-6) << "beat " << i;
}

TEST (ChordScore, WeighsAgreementByDurationWithinTheVocabulary)
{
    using V = ChordScore::Vocabulary;
    // Over 9 s, the second of Csus4 is outside both vocabularies, which leaves a total of 8.
    const std::vector<ChordScore::Timed> truth { { 1.0, "C" }, { 3.0, "G7" }, { 5.0, "Csus4" }, { 6.0, "Bbm" }, { 8.0, "N.C." } };

    struct Case { const char* what; std::vector<ChordScore::Timed> found; V vocabulary; double correct, total; };
    const Case cases[] = {
        // 1 s of N.C., 2 C, 2 G7, (1 Csus4 left out), 2 Bbm, 1 N.C. to the end at 9 s
        { "all right as triads", { { 1.0, "C" }, { 3.0, "G" }, { 6.0, "A#m" }, { 8.0, "N.C." } }, V::majmin, 8.0, 8.0 },
        { "a seventh heard as a triad", { { 1.0, "C" }, { 3.0, "G" }, { 6.0, "A#m" }, { 8.0, "N.C." } }, V::sevenths, 6.0, 8.0 },
        { "late and held too long", { { 2.0, "C" }, { 3.5, "G7" }, { 7.0, "Bbm" } }, V::sevenths, 1.0 + 1.0 + 1.5 + 1.0, 8.0 },
        { "nothing heard is N.C.", {}, V::majmin, 2.0, 8.0 },
    };

    // Worked for "late and held too long": right are 0 to 1 s (N.C. before the first chord), 2 to
    // 3 (C), 3.5 to 5 (G7) and 7 to 8 (Bbm), 4.5 s in all. The Bbm held past 8 s counts against
    // it, because the truth is N.C. there.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto s = ChordScore::measure (truth, c.found, 9.0, c.vocabulary);
        EXPECT_NEAR (s.correct, c.correct, 1.0e-9);
        EXPECT_NEAR (s.total, c.total, 1.0e-9);
    }
}

TEST (ChordScore, ASlashBassIsNotCompared)
{
    // Root and quality only: "C/E" is right against "C/E" and against "C"; the bass
    // under a triad adds no seventh to it.
    using V = ChordScore::Vocabulary;
    struct Case { const char* symbol; V vocabulary; const char* reduced; };
    // The number before the colon is the root's pitch class with C as 0, so A is 9 and G is 7.
    // "C/B" is the telling case: a bass taken for a chord tone would make it a major seventh.
    const Case cases[] = { { "C/E", V::majmin, "0:maj" }, { "C/E", V::sevenths, "0:maj" }, { "C/B", V::sevenths, "0:maj" },
                           { "Am/G", V::sevenths, "9:min" }, { "D/F#", V::majmin, "2:maj" }, { "G7/B", V::sevenths, "7:7" } };

    for (const auto& c : cases)
        EXPECT_EQ (ChordScore::reduce (c.symbol, c.vocabulary).value_or ("none"), juce::String (c.reduced)) << c.symbol;
}

TEST (ChordScore, EssentiasLabelsReduceAsOurSymbolsDo)
{
    using V = ChordScore::Vocabulary;
    const std::pair<const char*, const char*> same[] = { { "C", "C" }, { "A#m", "Bbm" }, { "F#", "Gb" }, { "N", "N.C." }, { "G#m", "G#m" } };

    for (const auto& [label, ours] : same)
    {
        // Enharmonic spellings meet here, as A#m and Bbm both have root 10 and reduce to "10:min".
        const auto reduced = ChordScore::reduce (ChordScore::fromEssentiaLabel (label), V::majmin);
        ASSERT_TRUE (reduced.has_value()) << label;
        EXPECT_EQ (*reduced, ChordScore::reduce (ours, V::majmin).value_or ("none")) << label;
    }

    // Guards against a reduction that loses the quality, which the pairs above could not show.
    EXPECT_NE (ChordScore::reduce (ChordScore::fromEssentiaLabel ("Am"), V::majmin), ChordScore::reduce ("A", V::majmin));
}

namespace
{
    /** A tone at -13.5 dBFS from 0.5 s to ringFrom, then fading at dbPerSecond (stopping
        dead when that is 0), over noise at noiseDb, in four seconds of 48 kHz stereo. */
    juce::AudioBuffer<float> ringingTone (double ringFrom, double dbPerSecond, double noiseDb)
    {
        // The tone starts half a second in, so the opening windows hold noise alone and give
        // RingOut::end() a floor to measure.
        constexpr double sampleRate = 48000.0;
        juce::AudioBuffer<float> audio (2, (int) (4.0 * sampleRate));
        // A fixed seed gives the same noise on each run, so the results repeat.
        juce::Random random (7);
        // Uniform noise between -a and a has an RMS of a / sqrt (3), so the peak has to be sqrt
        // (3) times the RMS wanted.
        const auto noise = std::pow (10.0, noiseDb / 20.0) * std::sqrt (3.0); // uniform noise of that RMS

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto t = i / sampleRate;
            // At 40 dB/s the tone is 60 dB down after 1.5 s, a factor of 0.001.
            const auto fade = t < ringFrom ? 1.0 : dbPerSecond > 0.0 ? std::pow (10.0, -dbPerSecond * (t - ringFrom) / 20.0) : 0.0;
            const auto tone = t < 0.5 ? 0.0 : 0.3 * fade * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t);

            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, (float) (tone + noise * (2.0 * random.nextDouble() - 1.0)));
        }

        return audio;
    }
}

TEST (RingOut, TheLastChordSoundsUntilItsRingDies)
{
    struct Case { const char* what; double dbPerSecond, noiseDb, expected; };
    // Whichever limit is higher decides. With noise at -100 dBFS it is the loudest level less 60
    // dB, about -73.5 dBFS; with noise at -60 dBFS it is the floor plus 6 dB, about -54 dBFS.
    const Case cases[] = {
        // -13.5 dBFS falls to 60 dB below itself after 3 s at 20 dB/s, past the file's end
        { "rings to the end of the audio", 20.0, -100.0, 4.0 },
        { "fades 60 dB below the loudest", 40.0, -100.0, 1.0 + 60.0 / 40.0 },
        // into noise at -60 dBFS: 6 dB above it where the tone is 4.8 dB above the noise
        { "fades into the noise floor", 40.0, -60.0, 1.0 + (60.0 - 4.77 - 13.5) / 40.0 },
        { "stops dead", 0.0, -100.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The answer falls on a window's start and the levels are averages over a window, so two
        // windows, 0.1 s, are allowed either way.
        EXPECT_NEAR (RingOut::end (ringingTone (1.0, c.dbPerSecond, c.noiseDb), 48000.0, 1.0), c.expected, 2.0 * RingOut::windowSeconds);
    }
}

TEST (RingOut, HoldsTheLastChordAndNothingElse)
{
    // The G7 ends at 5 s, and the closing N.C. is the entry that may move.
    const std::vector<ChordScore::Timed> truth { { 0.0, "N.C." }, { 1.0, "C" }, { 3.0, "G7" }, { 5.0, "N.C." } };
    const auto held = RingOut::holdLastChord (truth, 6.5);

    ASSERT_EQ (held.size(), truth.size());
    EXPECT_DOUBLE_EQ (held.back().seconds, 6.5);

    for (size_t i = 0; i + 1 < truth.size(); ++i)
        EXPECT_DOUBLE_EQ (held[i].seconds, truth[i].seconds) << i;

    // A ringing G7 heard until 6.5 s is right; the truth no longer calls it N.C.
    const std::vector<ChordScore::Timed> heard { { 1.0, "C" }, { 3.0, "G7" }, { 6.5, "N.C." } };
    EXPECT_NEAR (ChordScore::measure (held, heard, 8.0, ChordScore::Vocabulary::sevenths).value(), 1.0, 1.0e-9);

    // A ring that dies before the written end must not shorten the chord, so 5.0 stays.
    EXPECT_DOUBLE_EQ (RingOut::holdLastChord (truth, 4.0).back().seconds, 5.0);
    // A truth that ends on a chord has no closing N.C. to move and comes back unchanged.
    EXPECT_DOUBLE_EQ (RingOut::holdLastChord ({ { 0.0, "N.C." }, { 1.0, "C" } }, 6.5).back().seconds, 1.0);
}

TEST (Songs, EveryChordTrackPlaysEveryToneItsChordNames)
{
    // A directory that did not exist before holds no songs from an earlier run.
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("chord-eval-songs", "", false);
    ASSERT_TRUE (dir.createDirectory());
    juce::ChildProcess writer;
    ASSERT_TRUE (writer.start (juce::StringArray { "python3", QUILLANE_MAKE_SONGS, dir.getFullPathName() }));
    // Reading to the end drains the pipe while the writer runs, so its output cannot block it; the
    // exit code is asked for afterwards.
    const auto output = writer.readAllProcessOutput();
    ASSERT_EQ (writer.getExitCode(), 0u) << output;

    const auto files = dir.findChildFiles (juce::File::findFiles, false, "*.mid");
    // With no songs the loop below would pass without checking anything.
    EXPECT_FALSE (files.isEmpty());

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFileName());
        juce::FileInputStream in (f);
        juce::MidiFile midi;
        ASSERT_TRUE (midi.readFrom (in));

        // Pairs of tick and chord symbol. Meta event type 6 is the MIDI marker.
        std::vector<std::pair<double, juce::String>> markers;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* e : *midi.getTrack (t))
                if (e->message.isMetaEvent() && e->message.getMetaEventType() == 6)
                    markers.emplace_back (e->message.getTimeStamp(), e->message.getTextFromTextMetaEvent());

        // Each marker's chord lasts until the next one, so markers collected track by track must
        // be in time order.
        std::stable_sort (markers.begin(), markers.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

        // Piano, guitar and pad voice the chords (channels 1, 2 and 4); the bass and melody
        // do not. A note struck up to a 32nd early (the players' looseness) counts for its chord.
        const auto early = midi.getTimeFormat() / 8.0;

        // Tracks are judged one by one, so a tone missing from one instrument is not covered by
        // another that plays it.
        for (int t = 0; t < midi.getNumTracks(); ++t)
        {
            // Ticks with pitch classes: the octave of a note does not matter.
            std::vector<std::pair<double, int>> struck;
            for (const auto* e : *midi.getTrack (t))
                if (const auto& m = e->message; m.isNoteOn() && (m.getChannel() == 1 || m.getChannel() == 2 || m.getChannel() == 4))
                    struck.emplace_back (m.getTimeStamp(), m.getNoteNumber() % 12);

            // Tracks without notes on the three chord channels have nothing to check.
            if (struck.empty())
                continue;

            // The last marker has no successor to end it and is not checked. Writing i + 1 on the
            // left also keeps an empty list from wrapping round below zero.
            for (size_t i = 0; i + 1 < markers.size(); ++i)
            {
                const auto chord = ChordSymbol::parse (markers[i].second);
                ASSERT_TRUE (chord.has_value()) << markers[i].second;

                if (chord->noChord)
                    continue;

                // Both ends of the window shift by the same amount, so an early note counts for
                // the coming chord and not for the one still sounding. At 480 ticks a quarter the
                // shift is 60: a chord from tick 1920 to 3840 takes notes from 1860 up to, but not
                // including, 3780.
                std::set<int> heard;
                for (const auto& [tick, pc] : struck)
                    if (tick >= markers[i].first - early && tick < markers[i + 1].first - early)
                        heard.insert (pc);

                // The remainder wraps tones into one octave: for a G7, root 7 and interval 10 give
                // 17 % 12 = 5, an F.
                for (const auto interval : chord->intervals)
                    EXPECT_EQ (heard.count ((chord->root + interval) % 12), 1u)
                        << markers[i].second << " at tick " << markers[i].first << " lacks " << interval << " semitones above its root";
            }
        }
    }

    dir.deleteRecursively();
}
