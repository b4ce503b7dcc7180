// Scores the chord listening against songs whose chords are known: each WAV file
// is played through the plug-in's processor with a transport, as a host would,
// and the chords it adds to the lane are compared with the markers of the MIDI
// file the WAV was rendered from. The measure is the usual one: the fraction of
// the song's duration where the recognised chord equals the true one, once with
// every chord reduced to its major or minor triad and once on the sevenths
// vocabulary (maj, min, 7, maj7, min7). Chords outside a vocabulary are left
// out of its score; N.C. counts in both.
//
//   quillane-chord-eval [--markdown FILE] [--floor-majmin X] [--floor-sevenths X] [--goals] [--verbose] SONG.wav...
//
// --goals checks the goals on the whole set; the floors check the overall
// scores of whatever set is given. Exits non-zero when one is missed.
#include "plugin/QuillaneProcessor.h"
#include "music/ChordSymbol.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace
{
    struct Truth
    {
        double bpm = 120.0;
        int numerator = 4, denominator = 4;
        double endPpq = 0.0;
        std::vector<std::pair<double, juce::String>> chords; // position in quarter notes, symbol
    };

    std::optional<Truth> readTruth (const juce::File& midiFile)
    {
        juce::FileInputStream in (midiFile);
        juce::MidiFile midi;

        if (! in.openedOk() || ! midi.readFrom (in) || midi.getTimeFormat() <= 0)
            return {};

        Truth truth;
        const auto ticksPerQuarter = (double) midi.getTimeFormat();

        for (int t = 0; t < midi.getNumTracks(); ++t)
        {
            for (const auto* e : *midi.getTrack (t))
            {
                const auto& m = e->message;
                const auto ppq = m.getTimeStamp() / ticksPerQuarter;
                truth.endPpq = std::max (truth.endPpq, ppq);

                if (m.isTempoMetaEvent())
                    truth.bpm = 60.0 / m.getTempoSecondsPerQuarterNote();
                else if (m.isTimeSignatureMetaEvent())
                    m.getTimeSignatureInfo (truth.numerator, truth.denominator);
                else if (m.isMetaEvent() && m.getMetaEventType() == 6)
                    truth.chords.emplace_back (ppq, m.getTextFromTextMetaEvent());
            }
        }

        std::stable_sort (truth.chords.begin(), truth.chords.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });
        return truth;
    }

    /** Reports a steady transport; the harness moves it block by block. */
    struct HarnessPlayHead : juce::AudioPlayHead
    {
        PositionInfo info;
        juce::Optional<PositionInfo> getPosition() const override { return info; }
    };

    struct Run
    {
        std::vector<Note> chords;
        double audioSeconds = 0.0, wallSeconds = 0.0;
        juce::uint64 dropped = 0;
    };

    /** Plays the file through a processor that listens, and returns the chords it added. */
    Run listen (juce::AudioFormatReader& reader, const Truth& truth)
    {
        constexpr int blockSize = 512;
        QuillaneProcessor processor;
        HarnessPlayHead head;
        head.info.setBpm (truth.bpm);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { truth.numerator, truth.denominator });
        processor.setPlayHead (&head);
        processor.prepareToPlay (reader.sampleRate, blockSize);
        processor.setListening (true);

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto length = reader.lengthInSamples;
        const auto secondBlocks = (juce::int64) (reader.sampleRate / blockSize);
        juce::int64 blocks = 0;

        for (juce::int64 pos = 0; pos < length; pos += blockSize, ++blocks)
        {
            const auto n = (int) std::min<juce::int64> (blockSize, length - pos);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
            reader.read (&view, 0, n, pos, true, true);
            head.info.setPpqPosition ((double) pos / reader.sampleRate * truth.bpm / 60.0);
            head.info.setIsPlaying (true);
            processor.processBlock (view, midi);

            // Faster than real time, the harness waits for the analysis as a
            // real host's clock would: the FIFO holds four seconds.
            if (blocks % secondBlocks == secondBlocks - 1)
                processor.chordListener.waitUntilAnalysed (60000);
        }

        // The host stops: a few blocks of a standing transport.
        head.info.setIsPlaying (false);
        block.clear();

        for (int i = 0; i < 4; ++i)
            processor.processBlock (block, midi);

        processor.chordListener.waitUntilAnalysed (60000);
        processor.setListening (false);
        processor.chordListener.deliverPending();

        Run run;
        run.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        run.audioSeconds = (double) length / reader.sampleRate;
        run.dropped = processor.chordListener.droppedBlocks();
        processor.releaseResources();
        processor.setPlayHead (nullptr);

        std::vector<Note> lane;
        processor.copyNotes (lane);

        for (const auto& n : lane)
            if (n.chord)
                run.chords.push_back (n);

        std::stable_sort (run.chords.begin(), run.chords.end(), [] (const Note& a, const Note& b) { return a.ppq < b.ppq; });
        return run;
    }

    enum class Vocabulary { majmin, sevenths };

    /** The chord reduced to the vocabulary ("C:maj", "N"); nothing when it lies outside it. */
    std::optional<juce::String> reduce (const juce::String& symbol, Vocabulary vocabulary)
    {
        const auto chord = ChordSymbol::parse (symbol);

        if (! chord.has_value())
            return {};

        if (chord->noChord)
            return juce::String ("N");

        const auto has = [&] (int i) { return std::find (chord->intervals.begin(), chord->intervals.end(), i) != chord->intervals.end(); };
        const auto root = juce::String (chord->root) + ":";
        const auto major = has (4) && ! has (3) && has (7);
        const auto minor = has (3) && ! has (4) && has (7);

        if (vocabulary == Vocabulary::majmin)
            return major ? root + "maj" : minor ? root + "min" : std::optional<juce::String>();

        const auto size = chord->intervals.size();

        if (major && size == 3) return root + "maj";
        if (minor && size == 3) return root + "min";
        if (major && size == 4 && has (10)) return root + "7";
        if (major && size == 4 && has (11)) return root + "maj7";
        if (minor && size == 4 && has (10)) return root + "min7";
        return {};
    }

    struct Score
    {
        double correct = 0.0, total = 0.0;
        double value() const { return total > 0.0 ? correct / total : 0.0; }
        void add (const Score& other) { correct += other.correct; total += other.total; }
    };

    /** Duration-weighted agreement of the recognised chords with the truth. */
    Score score (const Truth& truth, const std::vector<Note>& recognised, Vocabulary vocabulary)
    {
        std::vector<double> edges { 0.0, truth.endPpq };

        for (const auto& c : truth.chords) edges.push_back (c.first);
        for (const auto& c : recognised) edges.push_back (c.ppq);

        std::sort (edges.begin(), edges.end());

        const auto at = [] (const auto& list, double ppq, auto position, auto text) -> juce::String
        {
            juce::String shown = "N.C.";

            for (const auto& item : list)
                if (position (item) <= ppq)
                    shown = text (item);

            return shown;
        };

        Score s;

        for (size_t i = 0; i + 1 < edges.size(); ++i)
        {
            const auto from = std::max (0.0, edges[i]), to = std::min (truth.endPpq, edges[i + 1]);

            if (to <= from)
                continue;

            const auto mid = 0.5 * (from + to);
            const auto trueChord = reduce (at (truth.chords, mid, [] (const auto& c) { return c.first; },
                                               [] (const auto& c) { return c.second; }), vocabulary);

            if (! trueChord.has_value())
                continue;

            const auto found = reduce (at (recognised, mid, [] (const Note& n) { return n.ppq; },
                                           [] (const Note& n) { return n.text; }), vocabulary);
            s.total += to - from;

            if (found.has_value() && *found == *trueChord)
                s.correct += to - from;
        }

        // Quarter notes to seconds: the songs keep one tempo.
        s.correct *= 60.0 / truth.bpm;
        s.total *= 60.0 / truth.bpm;
        return s;
    }

    juce::String arrangementOf (const juce::File& wav)
    {
        return wav.getFileNameWithoutExtension().fromLastOccurrenceOf ("-", false, false);
    }

    juce::String fixed (double v) { return juce::String (v, 3); }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    juce::File markdown;
    double floorMajmin = 0.0, floorSevenths = 0.0;
    bool checkGoals = false, verbose = false;
    juce::Array<juce::File> songs;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--markdown" && i + 1 < argc)
            markdown = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--floor-majmin" && i + 1 < argc)
            floorMajmin = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--floor-sevenths" && i + 1 < argc)
            floorSevenths = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--goals")
            checkGoals = true;
        else if (arg == "--verbose")
            verbose = true;
        else
            songs.add (juce::File::getCurrentWorkingDirectory().getChildFile (arg));
    }

    if (songs.isEmpty())
    {
        std::fprintf (stderr, "usage: quillane-chord-eval [--markdown FILE] [--floor-majmin X] [--floor-sevenths X] [--goals] [--verbose] SONG.wav...\n");
        return 2;
    }

    struct Row { juce::String song, arrangement; Score majmin, sevenths; double realTime; };
    std::vector<Row> rows;
    std::map<juce::String, std::pair<Score, Score>> byArrangement;
    Score allMajmin, allSevenths;
    double audioSeconds = 0.0, wallSeconds = 0.0;
    int failures = 0;

    for (const auto& wav : songs)
    {
        const auto truth = readTruth (wav.withFileExtension ("mid"));
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));

        if (! truth.has_value() || reader == nullptr)
        {
            std::fprintf (stderr, "cannot read %s or its MIDI file\n", wav.getFullPathName().toRawUTF8());
            ++failures;
            continue;
        }

        const auto run = listen (*reader, *truth);

        if (verbose)
        {
            for (const auto& c : truth->chords)
                std::printf ("  true  %7.2f %s\n", c.first, c.second.toRawUTF8());

            for (const auto& c : run.chords)
                std::printf ("  found %7.2f %s\n", c.ppq, c.text.toRawUTF8());
        }

        if (run.dropped > 0)
        {
            std::fprintf (stderr, "%s: %llu blocks dropped\n", wav.getFileName().toRawUTF8(), (unsigned long long) run.dropped);
            ++failures;
        }

        Row row { wav.getFileNameWithoutExtension().upToLastOccurrenceOf ("-", false, false), arrangementOf (wav),
                  score (*truth, run.chords, Vocabulary::majmin), score (*truth, run.chords, Vocabulary::sevenths),
                  run.wallSeconds / run.audioSeconds };
        rows.push_back (row);
        byArrangement[row.arrangement].first.add (row.majmin);
        byArrangement[row.arrangement].second.add (row.sevenths);
        allMajmin.add (row.majmin);
        allSevenths.add (row.sevenths);
        audioSeconds += run.audioSeconds;
        wallSeconds += run.wallSeconds;

        std::printf ("%-18s %-7s majmin %s  sevenths %s  (%.0fx real time)\n", row.song.toRawUTF8(), row.arrangement.toRawUTF8(),
                     fixed (row.majmin.value()).toRawUTF8(), fixed (row.sevenths.value()).toRawUTF8(), 1.0 / row.realTime);
        std::fflush (stdout);
    }

    // Goals: major/minor on each arrangement, sevenths on all.
    struct Goal { juce::String what; double value, goal; };
    std::vector<Goal> goals;

    for (const auto& [arrangement, scores] : byArrangement)
        goals.push_back ({ "majmin, " + arrangement, scores.first.value(), arrangement == "band" ? 0.80 : 0.90 });

    goals.push_back ({ "sevenths, all", allSevenths.value(), 0.75 });

    juce::StringArray table;
    table.add ("| Song | Arrangement | majmin | sevenths |");
    table.add ("|---|---|---|---|");

    for (const auto& r : rows)
        table.add ("| " + r.song + " | " + r.arrangement + " | " + fixed (r.majmin.value()) + " | " + fixed (r.sevenths.value()) + " |");

    table.add ("");
    table.add ("| Score | Value | Goal | Result |");
    table.add ("|---|---|---|---|");

    for (const auto& g : goals)
    {
        const auto pass = g.value >= g.goal;
        failures += checkGoals && ! pass;
        table.add ("| " + g.what + " | " + fixed (g.value) + " | >= " + juce::String (g.goal, 2) + " | " + (pass ? "pass" : "FAIL") + " |");
    }

    table.add ("| majmin, all | " + fixed (allMajmin.value()) + " |  |  |");

    std::printf ("\n%s\n", table.joinIntoString ("\n").toRawUTF8());
    std::printf ("\n%d songs, %.0f s of audio analysed in %.1f s\n", (int) rows.size(), audioSeconds, wallSeconds);

    if (allMajmin.value() < floorMajmin || allSevenths.value() < floorSevenths)
    {
        std::printf ("below the floor: majmin %s (floor %s), sevenths %s (floor %s)\n", fixed (allMajmin.value()).toRawUTF8(),
                     fixed (floorMajmin).toRawUTF8(), fixed (allSevenths.value()).toRawUTF8(), fixed (floorSevenths).toRawUTF8());
        ++failures;
    }

    if (markdown != juce::File())
        markdown.replaceWithText (table.joinIntoString ("\n") + "\n");

    return failures > 0 ? 1 : 0;
}
