// The recogniser on music whose chords are known: what it names, where on the
// host's beat grid the names land, and how passes and segments follow the transport.
#include "ChordListeningSignals.h"
#include "TestHelpers.h"

#include "analysis/ChordRecogniser.h"
#include "analysis/PitchSpectrum.h"
#include "analysis/ListeningSession.h"
#include "music/ChordSymbol.h"

using namespace ChordListeningSignals;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    struct Transport
    {
        double bpm = 120.0;
        int numerator = 4, denominator = 4;
    };

    /** The playing block of audio at sample pos, starting at ppq. */
    ListeningBlock playingBlock (const std::vector<float>& audio, size_t pos, double ppq, const Transport& t)
    {
        ListeningBlock block;
        block.ppq = ppq;
        block.bpm = t.bpm;
        block.numerator = t.numerator;
        block.denominator = t.denominator;
        block.playing = block.hasPosition = true;
        block.numSamples = (int) std::min<size_t> (blockSize, audio.size() - pos);
        return block;
    }

    /** Plays audio from startPpq in host-sized blocks; the beats it decides, the pass ended. */
    void play (ChordRecogniser& recogniser, const std::vector<float>& audio, const Transport& t, double startPpq,
               std::vector<RecognisedBeat>& beats, bool stopAfter = true)
    {
        for (size_t pos = 0; pos < audio.size(); pos += blockSize)
            recogniser.process (playingBlock (audio, pos, startPpq + (double) pos / sampleRate * t.bpm / 60.0, t), audio.data() + pos, beats);

        if (stopAfter)
        {
            ListeningBlock stopped;
            stopped.numSamples = 0;
            recogniser.process (stopped, nullptr, beats);
        }
    }

    std::vector<Note> notesFor (const std::vector<RecognisedBeat>& beats, std::vector<Note> lane = {})
    {
        ListeningSession session;
        session.add (beats, lane, [&] (const std::vector<Note>& added, const juce::String&, int)
        {
            lane.insert (lane.end(), added.begin(), added.end());
        });
        return lane;
    }

    /** The chords a fresh recogniser writes for audio played from position 0. */
    std::vector<Note> recogniseAudio (const std::vector<float>& audio, const Transport& t)
    {
        ChordRecogniser recogniser;
        recogniser.prepare (sampleRate);
        std::vector<RecognisedBeat> beats;
        play (recogniser, audio, t, 0.0, beats);
        return notesFor (beats);
    }

    std::vector<Note> recognise (const std::vector<Stretch>& song, const Transport& t)
    {
        return recogniseAudio (render (song, t.bpm, t.denominator, sampleRate), t);
    }

    Note chordAt (double ppq, const char* symbol) { return { ppq, symbol, true }; }

    /** A recogniser ready at the test's rate and the beats it has decided. */
    struct Listening
    {
        ChordRecogniser recogniser;
        std::vector<RecognisedBeat> beats;
        const Transport transport;

        Listening() { recogniser.prepare (sampleRate); }

        std::vector<float> music (const std::vector<Stretch>& song) const
        {
            return render (song, transport.bpm, transport.denominator, sampleRate);
        }
    };
}

TEST (ChordListeningVocabulary, EverySymbolMeansToTheChordModelWhatTheRecogniserMeans)
{
    for (int chord = 0; chord < ChordVocabulary::noChord; ++chord)
    {
        const auto symbol = ChordVocabulary::symbolOf (chord);
        const auto parsed = ChordSymbol::parse (symbol);
        ASSERT_TRUE (parsed.has_value()) << symbol;
        EXPECT_EQ (parsed->root, ChordVocabulary::rootOf (chord)) << symbol;

        std::vector<int> intervals;

        for (const auto i : ChordVocabulary::intervalsOf (ChordVocabulary::qualityOf (chord)))
            if (i >= 0)
                intervals.push_back (i);

        EXPECT_EQ (parsed->intervals, intervals) << symbol;
        EXPECT_EQ (ChordVocabulary::parse (symbol), chord) << symbol;
    }

    EXPECT_EQ (ChordVocabulary::symbolOf (ChordVocabulary::noChord), "N.C.");
    EXPECT_TRUE (ChordSymbol::parse ("N.C.")->noChord);

    struct Case { const char* symbol; int root; ChordVocabulary::Quality quality; };
    const Case cases[] = { { "C", 0, ChordVocabulary::major }, { "Am", 9, ChordVocabulary::minor },
                           { "G7", 7, ChordVocabulary::dominant7 }, { "Fmaj7", 5, ChordVocabulary::major7 },
                           { "Dm7", 2, ChordVocabulary::minor7 }, { "Bdim", 11, ChordVocabulary::diminished },
                           { "Em7b5", 4, ChordVocabulary::halfDiminished }, { "Esus4", 4, ChordVocabulary::sus4 },
                           { "F#m", 6, ChordVocabulary::minor }, { "Bb7", 10, ChordVocabulary::dominant7 },
                           { "Ebmaj7", 3, ChordVocabulary::major7 }, { "Abm7", 8, ChordVocabulary::minor7 },
                           { "Db", 1, ChordVocabulary::major } };

    for (const auto& c : cases)
        EXPECT_EQ (ChordVocabulary::parse (c.symbol), ChordVocabulary::indexOf (c.root, c.quality)) << c.symbol;

    for (const auto* refused : { "C#", "A#m", "Gb7", "H", "", "Cmaj9" })
        EXPECT_EQ (ChordVocabulary::parse (refused), -1) << refused;

    // Over a slash bass: the same chord, the bass where the chord model reads it.
    for (int chord = 0; chord < ChordVocabulary::noChord; chord += 5)
    {
        for (int bass = 0; bass < 12; ++bass)
        {
            const auto symbol = ChordVocabulary::symbolOf (chord, bass);
            const auto parsed = ChordSymbol::parse (symbol);
            ASSERT_TRUE (parsed.has_value()) << symbol;
            EXPECT_TRUE (parsed->hasSlashBass) << symbol;
            EXPECT_EQ (parsed->bass, bass) << symbol;
            EXPECT_EQ (ChordSymbol::parse (ChordVocabulary::symbolOf (chord))->intervals, parsed->intervals) << symbol;
        }
    }

    EXPECT_EQ (ChordVocabulary::symbolOf (ChordVocabulary::parse ("D"), 6), "D/F#");
    EXPECT_EQ (ChordVocabulary::symbolOf (ChordVocabulary::parse ("Am"), -1), "Am");
    EXPECT_EQ (ChordVocabulary::symbolOf (ChordVocabulary::noChord, 4), "N.C.");
}

TEST (ChordListeningRecognition, NamesEachQualityBetweenSilences)
{
    // A bar of silence, the chord for two bars, a bar of silence: the chord on
    // the first beat of bar 2 and N.C. on the first beat of bar 4.
    for (const auto* symbol : { "C", "Am", "G7", "Fmaj7", "Dm7", "Bdim", "Em7b5", "Esus4", "F#m", "Bb", "Ebmaj7", "Abm7" })
    {
        const std::vector<Note> expected { chordAt (4.0, symbol), chordAt (12.0, "N.C.") };
        EXPECT_EQ (recognise ({ { "N.C.", 4 }, { symbol, 8 }, { "N.C.", 4 } }, {}), expected) << symbol;
    }
}

TEST (ChordListeningRecognition, ChangesLandOnTheBeatsOfEachTimeSignature)
{
    struct Case { Transport transport; std::vector<Stretch> song; std::vector<Note> expected; };
    const Case cases[] = {
        { { 120.0, 4, 4 }, { { "C", 4 }, { "G", 4 }, { "Am", 4 }, { "F", 4 } },
          { chordAt (0.0, "C"), chordAt (4.0, "G"), chordAt (8.0, "Am"), chordAt (12.0, "F") } },
        { { 100.0, 4, 4 }, { { "C", 2 }, { "F", 2 }, { "G7", 4 }, { "C", 4 } },
          { chordAt (0.0, "C"), chordAt (2.0, "F"), chordAt (4.0, "G7"), chordAt (8.0, "C") } },
        { { 150.0, 3, 4 }, { { "D", 3 }, { "A7", 3 }, { "D", 3 }, { "G", 3 } },
          { chordAt (0.0, "D"), chordAt (3.0, "A7"), chordAt (6.0, "D"), chordAt (9.0, "G") } },
        { { 90.0, 6, 8 }, { { "Eb", 6 }, { "Cm", 6 }, { "Ab", 6 }, { "Bb", 6 } },
          { chordAt (0.0, "Eb"), chordAt (3.0, "Cm"), chordAt (6.0, "Ab"), chordAt (9.0, "Bb") } },
        { { 120.0, 2, 2 }, { { "Em", 4 }, { "Am", 4 }, { "B7", 4 } },
          { chordAt (0.0, "Em"), chordAt (8.0, "Am"), chordAt (16.0, "B7") } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (recognise (c.song, c.transport), c.expected)
            << c.transport.numerator << "/" << c.transport.denominator << " at " << c.transport.bpm;
}

TEST (ChordListeningRecognition, AOneBeatSlipIsSmoothedAway)
{
    // Three beats of the wrong chord in eight bars of C would be a change; one is noise.
    std::vector<Stretch> song { { "C", 6 }, { "Ab", 1 }, { "C", 5 } };
    EXPECT_EQ (recognise (song, {}), (std::vector<Note> { chordAt (0.0, "C") }));
}

TEST (ChordListeningRecognition, PassesAndSegmentsFollowTheTransport)
{
    Listening l;
    const auto c = l.music ({ { "C", 8 } });
    const auto g = l.music ({ { "G", 8 } });

    // Pass 1: C from 0, then a jump to bar 11 with G; pass 2 after a stop: C from bar 3.
    play (l.recogniser, c, l.transport, 0.0, l.beats, false);
    EXPECT_TRUE (l.recogniser.isInPass());
    play (l.recogniser, g, l.transport, 40.0, l.beats, true);
    EXPECT_FALSE (l.recogniser.isInPass());
    play (l.recogniser, c, l.transport, 8.0, l.beats, true);

    struct Expected { int pass, segment; double firstPpq, lastPpq; int chord; };
    const Expected expected[] = { { 1, 1, 0.0, 7.0, ChordVocabulary::parse ("C") },
                                  { 1, 2, 40.0, 47.0, ChordVocabulary::parse ("G") },
                                  { 2, 3, 8.0, 15.0, ChordVocabulary::parse ("C") } };

    for (const auto& e : expected)
    {
        std::vector<RecognisedBeat> part;

        for (const auto& b : l.beats)
            if (b.segment == e.segment)
                part.push_back (b);

        ASSERT_EQ (part.size(), 8u) << "segment " << e.segment;
        EXPECT_EQ (part.front().ppq, e.firstPpq);
        EXPECT_EQ (part.back().ppq, e.lastPpq);

        for (const auto& b : part)
        {
            EXPECT_EQ (b.pass, e.pass);
            EXPECT_EQ (b.chord, e.chord) << "segment " << e.segment << " at " << b.ppq;
            EXPECT_EQ (b.beatLength, 1.0);
        }
    }
}

TEST (ChordListeningRecognition, LostAudioStartsANewSegmentInTheSamePass)
{
    Listening l;
    const auto audio = l.music ({ { "Dm", 8 } });
    play (l.recogniser, std::vector<float> (audio.begin(), audio.begin() + (long) sampleRate), l.transport, 0.0, l.beats, false);

    // A block is lost; the next one says so, and the music goes on for a second.
    for (int k = 1; k <= (int) sampleRate / blockSize; ++k)
    {
        ListeningBlock block;
        const auto start = (size_t) sampleRate + (size_t) (k * blockSize);
        block.ppq = (double) start / sampleRate * l.transport.bpm / 60.0;
        block.playing = block.hasPosition = true;
        block.numSamples = blockSize;
        block.droppedBefore = k == 1 ? 1 : 0;
        l.recogniser.process (block, audio.data() + start, l.beats);
    }

    l.recogniser.finishPass (l.beats);

    ASSERT_FALSE (l.beats.empty());
    EXPECT_EQ (l.beats.front().segment, 1);
    EXPECT_EQ (l.beats.back().segment, 2);
    EXPECT_EQ (l.beats.back().pass, 1);
}

TEST (ChordListeningRecognition, NothingWithoutAPlayingTransportWithAPosition)
{
    Listening l;
    const auto audio = l.music ({ { "C", 8 } });

    for (const auto playing : { false, true })
    {
        for (size_t pos = 0; pos < audio.size(); pos += blockSize)
        {
            ListeningBlock block;
            block.playing = playing;
            block.hasPosition = ! playing;
            block.numSamples = blockSize;
            l.recogniser.process (block, audio.data() + pos, l.beats);
        }
    }

    l.recogniser.finishPass (l.beats);
    EXPECT_TRUE (l.beats.empty());
    EXPECT_FALSE (l.recogniser.isInPass());
}

namespace
{
    /** Bars of one time signature and tempo, with their music. */
    struct Section
    {
        int numerator = 4, denominator = 4;
        double bpm = 120.0;
        std::vector<Stretch> song;
    };

    /** Plays the sections one after another as a host does: each block reports
        the tempo and time signature at its start and the position of the last bar line. */
    std::vector<Note> recogniseSections (const std::vector<Section>& sections, const Style& style = {})
    {
        struct Placed { const Section* section; size_t firstSample; double firstPpq; };
        std::vector<Placed> placed;
        std::vector<float> audio;
        double ppq = 0.0;

        for (const auto& s : sections)
        {
            placed.push_back ({ &s, audio.size(), ppq });
            const auto part = render (s.song, s.bpm, s.denominator, sampleRate, style);
            audio.insert (audio.end(), part.begin(), part.end());

            for (const auto& stretch : s.song)
                ppq += stretch.beats * 4.0 / s.denominator;
        }

        ChordRecogniser recogniser;
        recogniser.prepare (sampleRate);
        std::vector<RecognisedBeat> beats;

        for (size_t pos = 0; pos < audio.size(); pos += blockSize)
        {
            auto p = placed.front();

            for (const auto& candidate : placed)
                if (candidate.firstSample <= pos)
                    p = candidate;

            const auto& s = *p.section;
            const auto barLength = s.numerator * 4.0 / s.denominator;
            auto block = playingBlock (audio, pos, p.firstPpq + (double) (pos - p.firstSample) / sampleRate * s.bpm / 60.0,
                                       { s.bpm, s.numerator, s.denominator });
            block.barStartPpq = p.firstPpq + std::floor ((block.ppq - p.firstPpq) / barLength + 1.0e-9) * barLength;
            block.hasBarStart = true;
            recogniser.process (block, audio.data() + pos, beats);
        }

        recogniser.finishPass (beats);
        return notesFor (beats);
    }

    std::vector<float> mixed (std::vector<float> a, const std::vector<float>& b)
    {
        a.resize (std::max (a.size(), b.size()), 0.0f);

        for (size_t i = 0; i < b.size(); ++i)
            a[i] += b[i];

        return a;
    }
}

TEST (ChordListeningRecognition, AChordLeftToRingIsTheChordUntilItIsGone)
{
    // Struck once a bar and left to fade: quiet, slow, long; N.C. only for noise and silence.
    struct Case { const char* what; Style style; double bpm; };
    const Case cases[] = { { "quiet piano", { false, 0.0, 0.3f, 1.5 }, 100.0 },
                           { "slow piano", { false, 0.0, 0.3f, 1.2 }, 70.0 },
                           { "soft pad", { false, 0.0, 0.02f, 0.3 }, 120.0 } };
    const std::vector<Stretch> song { { "C", 4 }, { "G", 4 }, { "Am", 4 }, { "F", 4 }, { "noise", 4 }, { "Dm", 4 }, { "N.C.", 4 } };
    const std::vector<Note> expected { chordAt (0.0, "C"), chordAt (4.0, "G"), chordAt (8.0, "Am"), chordAt (12.0, "F"),
                                       chordAt (16.0, "N.C."), chordAt (20.0, "Dm"), chordAt (24.0, "N.C.") };

    for (const auto& c : cases)
        EXPECT_EQ (recogniseSections ({ { 4, 4, c.bpm, song } }, c.style), expected) << c.what;
}

TEST (ChordListeningRecognition, AHeldChordUnderADrumFillStaysTheChord)
{
    ChordRecogniser recogniser;
    recogniser.prepare (sampleRate);
    std::vector<RecognisedBeat> beats;
    const Style held { false, 0.0, 0.3f, 1.0 };
    const auto chords = render ({ { "Em", 8 }, { "C", 8 } }, 110.0, 4, sampleRate, held);
    const auto fill = render ({ { "N.C.", 4 }, { "noise", 4 }, { "N.C.", 8 } }, 110.0, 4, sampleRate, { true, 0.0, 0.2f });
    play (recogniser, mixed (chords, fill), { 110.0, 4, 4 }, 0.0, beats);
    EXPECT_EQ (notesFor (beats), (std::vector<Note> { chordAt (0.0, "Em"), chordAt (8.0, "C") }));
}

TEST (ChordListeningRecognition, ChordsLandOnTheHostsBarsWhenTheMeterChanges)
{
    struct Case { const char* what; std::vector<Section> sections; std::vector<Note> expected; };
    const Case cases[] = {
        { "a bar of 7/8", { { 4, 4, 120.0, { { "C", 4 } } }, { 7, 8, 120.0, { { "G", 7 } } }, { 4, 4, 120.0, { { "Am", 4 }, { "F", 4 } } } },
          { chordAt (0.0, "C"), chordAt (4.0, "G"), chordAt (7.5, "Am"), chordAt (11.5, "F") } },
        { "4/4 to 3/4 and back", { { 4, 4, 100.0, { { "D", 4 } } }, { 3, 4, 100.0, { { "Bm", 3 }, { "G", 3 } } }, { 4, 4, 100.0, { { "A7", 4 } } } },
          { chordAt (0.0, "D"), chordAt (4.0, "Bm"), chordAt (7.0, "G"), chordAt (10.0, "A7") } },
        { "a pickup bar", { { 2, 4, 96.0, { { "G", 2 } } }, { 4, 4, 96.0, { { "C", 4 }, { "F", 2 }, { "G", 2 }, { "C", 4 } } } },
          { chordAt (0.0, "G"), chordAt (2.0, "C"), chordAt (6.0, "F"), chordAt (8.0, "G"), chordAt (10.0, "C") } },
        { "a bar of 5/8 and a faster tempo", { { 4, 4, 90.0, { { "Em", 4 } } }, { 5, 8, 90.0, { { "C", 5 } } }, { 4, 4, 140.0, { { "G", 4 }, { "D", 4 } } } },
          { chordAt (0.0, "Em"), chordAt (4.0, "C"), chordAt (6.5, "G"), chordAt (10.5, "D") } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (recogniseSections (c.sections), c.expected) << c.what;
}

TEST (ChordListeningRecognition, ABandOutOfTuneWithA440IsRecognisedAsWell)
{
    const std::vector<Stretch> song { { "C", 4 }, { "Am", 4 }, { "G7", 4 }, { "Fmaj7", 4 }, { "Dm", 4 }, { "E", 4 } };
    const std::vector<Note> expected { chordAt (0.0, "C"), chordAt (4.0, "Am"), chordAt (8.0, "G7"), chordAt (12.0, "Fmaj7"),
                                       chordAt (16.0, "Dm"), chordAt (20.0, "E") };

    for (const auto cents : { -30.0, 30.0, -45.0, 45.0, -48.0, 48.0 })
        EXPECT_EQ (recogniseSections ({ { 4, 4, 110.0, song } }, { true, cents }), expected) << cents << " cents";
}

TEST (ChordListeningRecognition, TheSpectrumFoldsAtTheTuningItHears)
{
    // An A minor chord held for four seconds, in tune and off it: once the tuning
    // is heard, each note weighs what it weighs at A = 440 Hz, on its own semitone.
    const auto heard = [] (double cents)
    {
        std::vector<float> audio ((size_t) (4.0 * sampleRate), 0.0f);

        for (const auto note : { 45, 57, 60, 64 })
            addTone (audio, sampleRate, 0, (juce::int64) audio.size(), note + cents / 100.0, 0.05f, 0.3);

        PitchSpectrum spectrum;
        spectrum.prepare (sampleRate);
        PitchSpectrum::Frame last {};
        spectrum.process (audio.data(), (int) audio.size(), [&] (juce::int64, const PitchSpectrum::Frame& f, const PitchSpectrum::Level&) { last = f; });
        return std::make_pair (last, spectrum.tuningOffset());
    };

    const auto [inTune, noOffset] = heard (0.0);
    EXPECT_NEAR (noOffset, 0.0, 0.02);

    for (const auto cents : { -30.0, 30.0, -45.0 })
    {
        const auto [frame, offset] = heard (cents);
        EXPECT_NEAR (offset * 100.0, cents, 3.0) << cents << " cents";

        for (const auto note : { 57, 60, 64 })
        {
            const auto bin = (size_t) (note - PitchSpectrum::lowestNote);
            EXPECT_NEAR (frame[bin], inTune[bin], 0.1 * inTune[bin]) << cents << " cents, note " << note;
        }
    }
}

namespace
{
    /** A bar of each stretch at 96 BPM, struck anew each beat and left to ring: each bar's symbol on its first beat. */
    void expectEachBarWritten (const std::vector<Stretch>& song)
    {
        std::vector<Note> expected;

        for (size_t i = 0; i < song.size(); ++i)
            expected.push_back ({ 4.0 * (double) i, song[i].symbol, true });

        for (const auto strikeEveryBeat : { true, false })
            EXPECT_EQ (recogniseSections ({ { 4, 4, 96.0, song } }, { strikeEveryBeat, 0.0, 0.3f, 1.2 }), expected)
                << (strikeEveryBeat ? "struck each beat" : "left to ring");
    }
}

TEST (ChordListeningRecognition, ASeventhIsWrittenWhereItSoundsAndOnlyThere)
{
    // Struck anew and left to ring: the fourth note makes the seventh, its absence the triad.
    const std::vector<Stretch> song { { "C", 4 }, { "Dm7", 4 }, { "G7", 4 }, { "Cmaj7", 4 }, { "Am", 4 }, { "Am7b5", 4 }, { "F", 4 }, { "Em7", 4 } };
    expectEachBarWritten (song);
}

TEST (ChordListeningRecognition, AThirdsOwnPartialIsNoMajorSeventh)
{
    // A bright string's third partial outlasts what the note profiles allow for, and
    // the fit leaves a quieter note a twelfth above the chord's third: G#3's on D#5
    // must not make an E chord Emaj7. A seventh played as a note of its own is written.
    constexpr float partialGain = 0.042f; // against the third's 0.06
    struct Case { const char* what; std::vector<std::pair<int, float>> notes; const char* expected; };
    const Case cases[] = {
        { "E, G#3's partial", { { 40, 0.05f }, { 47, 0.03f }, { 52, 0.06f }, { 56, 0.06f }, { 59, 0.04f }, { 64, 0.03f }, { 68, 0.03f }, { 75, partialGain } }, "E" },
        { "E, G#3's partial outsounding it", { { 40, 0.05f }, { 47, 0.03f }, { 52, 0.06f }, { 56, 0.05f }, { 59, 0.04f }, { 64, 0.03f }, { 68, 0.03f }, { 75, 0.052f } }, "E" },
        { "A, C#4's partial", { { 45, 0.05f }, { 52, 0.03f }, { 57, 0.06f }, { 61, 0.06f }, { 64, 0.04f }, { 69, 0.03f }, { 73, 0.03f }, { 80, partialGain } }, "A" },
        { "Emaj7 played", { { 40, 0.05f }, { 47, 0.03f }, { 52, 0.06f }, { 56, 0.05f }, { 63, 0.05f }, { 68, 0.03f } }, "Emaj7" },
    };
    const Transport t { 104.0 };
    const auto beatSamples = (juce::int64) std::llround (sampleRate * 60.0 / t.bpm);

    for (const auto& c : cases)
    {
        std::vector<float> audio ((size_t) (beatSamples * 8), 0.0f);

        for (juce::int64 beat = 0; beat < 8; ++beat)
            for (const auto& [note, gain] : c.notes)
                addTone (audio, sampleRate, beat * beatSamples, beatSamples, note, gain, 2.0);

        EXPECT_EQ (recogniseAudio (audio, t), (std::vector<Note> { chordAt (0.0, c.expected) })) << c.what;
    }
}

TEST (ChordListeningRecognition, ALoudMelodyNoteClashingWithTheBassDoesNotNameTheChord)
{
    // A band's melody held over a quiet pad outsounds every note of the chord: a
    // second above the bass is the line's, not the chord's: F with a G above it is
    // no Csus4 over F, G with an A above it no Dsus4.
    struct Case { const char* what; std::vector<int> pad; int melody; const char* expected; };
    const Case cases[] = {
        { "G over F", { 41, 57, 60, 65 }, 79, "F" },
        { "A over G", { 43, 55, 59, 62 }, 81, "G" },
        { "D over C", { 36, 55, 60, 64 }, 74, "C" },
    };
    const Transport t { 132.0 };
    const auto beatSamples = (juce::int64) std::llround (sampleRate * 60.0 / t.bpm);

    for (const auto& c : cases)
    {
        std::vector<float> audio ((size_t) (beatSamples * 8), 0.0f);

        for (juce::int64 beat = 0; beat < 8; ++beat)
        {
            for (const auto note : c.pad)
                addTone (audio, sampleRate, beat * beatSamples, beatSamples, note, note < 48 ? 0.04f : 0.01f, 1.0);

            addTone (audio, sampleRate, beat * beatSamples, beatSamples, c.melody, 0.06f, 0.5, 0.6);
        }

        EXPECT_EQ (recogniseAudio (audio, t), (std::vector<Note> { chordAt (0.0, c.expected) })) << c.what;
    }
}

TEST (ChordListeningRecognition, AChangeAnticipatedOnTheAndIsWrittenThere)
{
    // Pushed changes that then last a beat or more, struck anew each beat or left to ring.
    const std::vector<Stretch> song { { "C", 3.5 }, { "G", 4.5 }, { "Am", 4 }, { "F", 3.5 }, { "C", 4.5 } };
    const std::vector<Note> expected { chordAt (0.0, "C"), chordAt (3.5, "G"), chordAt (8.0, "Am"), chordAt (12.0, "F"), chordAt (15.5, "C") };

    for (const auto bpm : { 80.0, 110.0 })
        for (const auto strikeEveryBeat : { true, false })
            EXPECT_EQ (recogniseSections ({ { 4, 4, bpm, song } }, { strikeEveryBeat, 0.0, 1.0f, 1.5 }), expected)
                << bpm << " BPM" << (strikeEveryBeat ? ", struck each beat" : ", left to ring");
}

TEST (ChordListeningRecognition, AnInversionIsWrittenOverItsBass)
{
    // The bass on the third, the fifth or the seventh for whole bars: the chord over
    // its bass, back to the chord alone when the root returns, the same chord or not.
    const std::vector<Stretch> song { { "C", 4 }, { "C/E", 4 }, { "F", 4 }, { "G/B", 4 }, { "Am", 4 }, { "Am/G", 4 },
                                      { "D/F#", 4 }, { "C/G", 4 }, { "C", 4 } };
    expectEachBarWritten (song);
}

TEST (ChordListeningRecognition, ABassDoubledAnOctaveUpIsNotTheChordsSeventh)
{
    // A pianist's bass in octaves: the upper one sounds among the chord's notes.
    // Under a line falling through the seventh it is the bass line's note, so C/B
    // stays C and Am/G stays Am (not Cmaj7, Am7); sevenths that sound are kept.
    const std::vector<Stretch> song { { "C", 4 }, { "C/B", 4 }, { "Am", 4 }, { "Am/G", 4 }, { "F", 4 }, { "G7", 4 }, { "Cmaj7", 4 } };
    const std::vector<Note> expected { chordAt (0.0, "C"), chordAt (8.0, "Am"), chordAt (16.0, "F"), chordAt (20.0, "G7"), chordAt (24.0, "Cmaj7") };

    for (const auto strikeEveryBeat : { true, false })
    {
        Style style { strikeEveryBeat, 0.0, 0.3f, 1.2 };
        style.bassOctaveGain = 0.08f;
        EXPECT_EQ (recogniseSections ({ { 4, 4, 96.0, song } }, style), expected) << (strikeEveryBeat ? "struck each beat" : "left to ring");
    }
}

TEST (ChordListeningRecognition, AMinorChordRingingOverALowStringStaysMinor)
{
    // Struck once a bar, the chord fades sooner than its low bass string, whose
    // fifth partial lies on the major third two octaves up: Dm7 stays Dm7 as it
    // rings, not D7, and a chord whose major third sounds stays major.
    Style style { false, 0.0, 0.3f, 1.6 };
    style.bassDecayPerSecond = 1.0;
    style.bassPartials = { 1.0, 0.5, 0.4, 0.3, 0.5, 0.2 };
    const std::vector<Stretch> song { { "Dm7", 4 }, { "G7", 4 }, { "Am", 4 }, { "Dm", 4 }, { "D7", 4 }, { "Em", 4 }, { "C", 4 } };
    std::vector<Note> expected;

    for (size_t i = 0; i < song.size(); ++i)
        expected.push_back ({ 4.0 * (double) i, song[i].symbol, true });

    for (const auto bpm : { 66.0, 80.0 })
        EXPECT_EQ (recogniseSections ({ { 4, 4, bpm, song } }, style), expected) << bpm << " BPM";
}

TEST (ChordListeningRecognition, AnInvertedChordKeepsItsRoot)
{
    // C over E, the E doubled an octave up as a pianist plays it: the chord whose
    // root is the bass (Em) must not win over the chord the upper notes spell.
    struct Case { const char* what; std::array<float, 12> treble; int bass; const char* expected; };
    const Case cases[] = { { "C/E", { 1, 0, 0, 0, 2.5f, 0, 0, 1, 0, 0, 0, 0 }, 4, "C" },
                           { "G/B", { 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2.5f }, 11, "G" },
                           { "Em", { 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1 }, 4, "Em" } };
    const ChordEvidence evidence;

    for (const auto& c : cases)
    {
        BeatChroma chroma;
        chroma.treble = c.treble;
        chroma.bass[(size_t) c.bass] = 1.0f;
        chroma.absence = 0.0f;
        std::array<float, ChordVocabulary::numChords> scores {};
        evidence.score (chroma, scores);
        EXPECT_EQ (ChordVocabulary::symbolOf ((int) (std::max_element (scores.begin(), scores.end()) - scores.begin())), juce::String (c.expected)) << c.what;
    }
}

TEST (ChordListeningRecognition, AChordOverAMovingBassIsWrittenAlone)
{
    // A bass that walks through the chord, or swings between root and fifth, a
    // beat each: every beat holds a chord tone, none for long enough to be the bass.
    struct Case { const char* what; std::vector<int> bass; float bassGain; };
    const Case cases[] = { { "walking", { 0, 4, 7, 9 }, 0.08f }, { "root and fifth", { 0, 7 }, 0.08f }, { "from the third", { 4, 7, 0, 7 }, 0.08f },
                           { "loud, from the third", { 4, 7, 0, 7 }, 0.2f } };
    const std::vector<Stretch> song { { "C", 8 }, { "F", 4 }, { "G", 4 }, { "Am", 8 } };
    const std::vector<Note> expected { chordAt (0.0, "C"), chordAt (8.0, "F"), chordAt (12.0, "G"), chordAt (16.0, "Am") };

    for (const auto& c : cases)
    {
        Style style { true, 0.0, 0.3f, 1.2 };
        style.walkingBass = c.bass;
        style.bassGain = c.bassGain;
        EXPECT_EQ (recogniseSections ({ { 4, 4, 110.0, song } }, style), expected) << c.what;
    }
}

TEST (ChordListeningRecognition, ABassMovingToTheFifthOnAWeakBeatKeepsTheChord)
{
    // A band's bass: root on beats 1 and 3, fifth on 2 and 4, its upper partials
    // strong, so the fifth with them sounds like a chord of its own. The upper
    // notes hold the bar's chord: no change on a weak beat, each bar's chord heard.
    struct Case { float bassGain; double partialRatio; double bpm; };
    const Case cases[] = { { 0.4f, 0.8, 96.0 }, { 0.4f, 0.8, 120.0 }, { 0.2f, 0.95, 96.0 }, { 0.2f, 0.95, 120.0 } };
    const std::vector<Stretch> song { { "C", 4 }, { "G", 4 }, { "Am", 4 }, { "F", 4 }, { "C", 4 } };

    for (const auto& c : cases)
    {
        Style style { true, 0.0, 0.3f, 1.2 };
        style.walkingBass = { 0, 7 };
        style.bassGain = c.bassGain;
        style.bassPartialRatio = c.partialRatio;
        const auto notes = recogniseSections ({ { 4, 4, c.bpm, song } }, style);
        const auto what = juce::String (c.bassGain) + " bass, partials " + juce::String (c.partialRatio) + ", " + juce::String (c.bpm) + " BPM";

        for (const auto& n : notes)
        {
            const auto inBar = std::fmod (n.ppq, 4.0);
            EXPECT_FALSE (inBar > 0.5 && std::abs (inBar - std::round (inBar)) < 1.0e-6) << what << ": " << n.text << " at " << n.ppq;
        }

        for (size_t bar = 0; bar < song.size(); ++bar)
        {
            // The chord sounding on the bar's second beat.
            juce::String sounding;

            for (const auto& n : notes)
                if (n.ppq <= 4.0 * (double) bar + 1.0)
                    sounding = n.text;

            EXPECT_EQ (sounding, song[bar].symbol) << what << ", bar " << bar + 1;
        }
    }
}

TEST (ChordListeningRecognition, ThePlainBassNamesTheRootOfTheSameNotes)
{
    // A guitar's F A C over a plain D, the D faint among the upper notes and the
    // last chord's A still ringing low: the bass makes it Dm7, as G Bb D over E is
    // Em7b5 and E G B over C is Cmaj7; the notes with their own root below stay the triad.
    struct Case { const char* what; std::array<float, 12> treble; std::array<float, 12> bass; int bassNote; const char* expected; };
    const Case cases[] = {
        { "F over D", { 3.0f, 0, 0.8f, 0, 0, 2.7f, 0, 0, 0, 2.3f, 0, 0 }, { 0.5f, 0, 1.9f, 0, 0, 0.5f, 0, 0, 0, 1.4f, 0, 0 }, 2, "Dm7" },
        { "Gm over E", { 0, 0, 2.3f, 0, 0.8f, 0, 0, 3.0f, 0, 0, 2.7f, 0 }, { 0, 0, 0.5f, 0, 1.9f, 0, 0, 0.5f, 0, 1.4f, 0, 0 }, 4, "Em7b5" },
        { "Em over C", { 0.8f, 0, 0, 0, 3.0f, 0, 0, 2.7f, 0, 0, 0, 2.3f }, { 1.9f, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0, 1.4f }, 0, "Cmaj7" },
        { "F over F", { 3.0f, 0, 0.8f, 0, 0, 2.7f, 0, 0, 0, 2.3f, 0, 0 }, { 0.5f, 0, 0, 0, 0, 1.9f, 0, 0, 0, 1.4f, 0, 0 }, 5, "F" },
        { "C over E", { 1, 0, 0, 0, 2.5f, 0, 0, 1, 0, 0, 0, 0 }, { 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 }, 4, "C" },
    };
    const ChordEvidence evidence;

    for (const auto& c : cases)
    {
        BeatChroma chroma;
        chroma.treble = c.treble;
        chroma.bass = c.bass;
        chroma.bassNote = c.bassNote;
        chroma.absence = 0.0f;
        std::array<float, ChordVocabulary::numChords> scores {};
        evidence.score (chroma, scores);
        EXPECT_EQ (ChordVocabulary::symbolOf ((int) (std::max_element (scores.begin(), scores.end()) - scores.begin())), juce::String (c.expected)) << c.what;
    }
}

TEST (ChordListeningRecognition, TheLastChordLastsWhileItsReleaseStillSounds)
{
    // Struck every beat; after the last beat the keys are let go on the bar line
    // and the chord dies away over a fraction of a beat: it is the chord until its
    // sound is gone, N.C. only from the next half beat on.
    const Transport t { 100.0 };
    const std::vector<Stretch> song { { "C", 4 }, { "G", 4 }, { "N.C.", 4 } };
    auto audio = render (song, t.bpm, t.denominator, sampleRate);
    const auto beatSamples = sampleRate * 60.0 / t.bpm;
    const auto released = (juce::int64) std::llround (8.0 * beatSamples);
    const auto level = (float) std::exp (-2.5 * 60.0 / t.bpm); // each tone's envelope as the last beat ends

    for (const auto note : { 43, 67, 71, 62 })
        addTone (audio, sampleRate, released, (juce::int64) beatSamples, note, (note == 43 ? 0.08f : 0.05f) * level, 12.0);

    EXPECT_EQ (recogniseAudio (audio, t), (std::vector<Note> { chordAt (0.0, "C"), chordAt (4.0, "G"), chordAt (8.5, "N.C.") }));
}

TEST (ChordListeningRecognition, AChordStruckOnTheBarLineHoldsTheBarOverItsSlashBass)
{
    // Broken chords in eighths, each note ringing a beat and a half, over a bass
    // held in octaves, as a pianist plays C/B: C struck on the bar line and at its
    // end, E G G G E between, which alone spell Em over the B. The bar is C's; a
    // bar over the same B that strikes no C is Em's.
    struct Bar { int bass; std::vector<int> eighths; };
    const Bar c { 36, { 60, 64, 67, 79, 67, 64, 60, 60 } }, cOverB { 47, c.eighths },
              emOverB { 47, { 64, 67, 71, 83, 71, 67, 64, 64 } }, am { 45, { 60, 64, 69, 81, 69, 64, 60, 60 } };
    struct Case { const char* what; std::vector<Bar> bars; std::vector<Note> expected; double bpm; };
    const Case cases[] = {
        { "C/B at 84 BPM", { c, cOverB, am, am }, { chordAt (0.0, "C"), chordAt (8.0, "Am") }, 84.0 },
        { "C/B at 100 BPM", { c, cOverB, am, am }, { chordAt (0.0, "C"), chordAt (8.0, "Am") }, 100.0 },
        { "Em/B", { c, emOverB, am, am }, { chordAt (0.0, "C"), chordAt (4.0, "Em"), chordAt (8.0, "Am") }, 84.0 },
    };

    for (const auto& k : cases)
    {
        const Transport t { k.bpm };
        const auto beatSamples = sampleRate * 60.0 / t.bpm;
        std::vector<float> audio ((size_t) (beatSamples * 4.0 * ((double) k.bars.size() + 1.0)), 0.0f);
        const auto at = [&] (double beat) { return (juce::int64) std::llround (beat * beatSamples); };

        for (size_t b = 0; b < k.bars.size(); ++b)
        {
            const auto& bar = k.bars[b];
            const auto start = 4.0 * (double) b;

            for (const auto& [note, gain] : { std::pair { bar.bass, 0.08f }, std::pair { bar.bass + 12, 0.08f } })
                addTone (audio, sampleRate, at (start), at (3.9), note, gain, 0.5);

            for (size_t i = 0; i < bar.eighths.size(); ++i)
                addTone (audio, sampleRate, at (start + 0.5 * (double) i), at (1.5), bar.eighths[i], 0.045f, 1.5);
        }

        auto notes = recogniseAudio (audio, t);
        // The music's own ending is not what this is about.
        notes.erase (std::remove_if (notes.begin(), notes.end(), [&] (const Note& n) { return n.ppq >= 4.0 * (double) k.bars.size(); }), notes.end());
        EXPECT_EQ (notes, k.expected) << k.what;
    }
}
