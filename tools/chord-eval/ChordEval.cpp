// Scores the chord listening against songs whose chords are known: each WAV file
// is played through the plug-in's processor with a transport that follows the
// song's own tempo and meter map, as a host would, and the chords it adds to the
// lane are compared with the markers of the MIDI file the WAV was rendered from,
// the last chord held for as long as it rings in the rendering.
// The measure is the usual one: the fraction of the song's duration where the
// recognised chord equals the true one, once with every chord reduced to its major
// or minor triad and once on the sevenths vocabulary (maj, min, 7, maj7, min7).
// With --essentia, Essentia's chord detection hears the same file on the song's
// beats and is scored the same way, beside ours.
//
//   quillane-chord-eval [--markdown FILE] [--essentia SCRIPT] [--floor STEM=MAJMIN,SEVENTHS]...
//                       [--floor-majmin X] [--floor-sevenths X] [--goals] [--verbose] SONG.wav...
//
// A rendering is named STEM.RENDERING.wav (pop-c-piano.FluidR3_GM.flat30.wav) beside
// STEM.mid; STEM ends in the arrangement. --goals checks the goals of every rendering
// and the sevenths average; --floor checks every rendering of STEM, the other floors
// the overall scores of whatever set is given. Exits non-zero when one is missed.
#include "ChordScore.h"
#include "EssentiaChords.h"
#include "RingOut.h"
#include "SongTimeline.h"
#include "plugin/QuillaneProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace
{
    struct Song
    {
        SongTimeline timeline;
        double endPpq = 0.0;
        std::vector<std::pair<double, juce::String>> chords; // position in quarter notes, symbol

        double endSeconds() const { return timeline.secondsAt (endPpq); }

        std::vector<ChordScore::Timed> truth() const
        {
            std::vector<ChordScore::Timed> timed;

            for (const auto& [ppq, symbol] : chords)
                timed.push_back ({ timeline.secondsAt (ppq), symbol });

            return timed;
        }
    };

    std::optional<Song> readSong (const juce::File& midiFile)
    {
        juce::FileInputStream in (midiFile);
        juce::MidiFile midi;

        if (! in.openedOk() || ! midi.readFrom (in) || midi.getTimeFormat() <= 0)
            return {};

        Song song;
        song.timeline = SongTimeline::fromMidiFile (midi);
        const auto ticksPerQuarter = (double) midi.getTimeFormat();

        for (int t = 0; t < midi.getNumTracks(); ++t)
        {
            for (const auto* e : *midi.getTrack (t))
            {
                const auto& m = e->message;
                const auto ppq = m.getTimeStamp() / ticksPerQuarter;
                song.endPpq = std::max (song.endPpq, ppq);

                if (m.isMetaEvent() && m.getMetaEventType() == 6)
                    song.chords.emplace_back (ppq, m.getTextFromTextMetaEvent());
            }
        }

        std::stable_sort (song.chords.begin(), song.chords.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });
        return song;
    }

    /** Reports what the song's transport says at the block's first sample. */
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
    Run listen (juce::AudioFormatReader& reader, const Song& song)
    {
        constexpr int blockSize = 512;
        QuillaneProcessor processor;
        HarnessPlayHead head;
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
            head.info = song.timeline.positionAt ((double) pos / reader.sampleRate, reader.sampleRate);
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

    juce::String fixed (double v) { return juce::String (v, 3); }

    double goalFor (const juce::String& arrangement) { return arrangement == "band" ? 0.85 : 0.90; }

    struct Floor { double majmin = 0.0, sevenths = 0.0; };
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    juce::File markdown, essentiaScript;
    double floorMajmin = 0.0, floorSevenths = 0.0;
    std::map<juce::String, Floor> floors;
    bool checkGoals = false, verbose = false;
    juce::Array<juce::File> songs;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--markdown" && i + 1 < argc)
            markdown = cwd.getChildFile (argv[++i]);
        else if (arg == "--essentia" && i + 1 < argc)
            essentiaScript = cwd.getChildFile (argv[++i]);
        else if (arg == "--floor" && i + 1 < argc)
        {
            const juce::String floorArgument (argv[++i]);
            const auto values = floorArgument.fromFirstOccurrenceOf ("=", false, false);

            if (! floorArgument.contains ("=") || ! values.contains (","))
            {
                std::fprintf (stderr, "--floor wants STEM=MAJMIN,SEVENTHS, not %s\n", floorArgument.toRawUTF8());
                return 2;
            }

            floors[floorArgument.upToFirstOccurrenceOf ("=", false, false)] = { values.upToFirstOccurrenceOf (",", false, false).getDoubleValue(),
                                                                       values.fromFirstOccurrenceOf (",", false, false).getDoubleValue() };
        }
        else if (arg == "--floor-majmin" && i + 1 < argc)
            floorMajmin = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--floor-sevenths" && i + 1 < argc)
            floorSevenths = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--goals")
            checkGoals = true;
        else if (arg == "--verbose")
            verbose = true;
        else
            songs.add (cwd.getChildFile (arg));
    }

    if (songs.isEmpty())
    {
        std::fprintf (stderr, "usage: quillane-chord-eval [--markdown FILE] [--essentia SCRIPT] [--floor STEM=MAJMIN,SEVENTHS]... "
                              "[--floor-majmin X] [--floor-sevenths X] [--goals] [--verbose] SONG.wav...\n");
        return 2;
    }

    const auto withEssentia = essentiaScript != juce::File();

    struct Row
    {
        juce::String stem, song, arrangement, rendering;
        ChordScore majmin, sevenths;
        std::optional<ChordScore> essentiaMajmin, essentiaSevenths;
        bool pass = true;
    };

    std::vector<Row> rows;
    ChordScore allMajmin, allSevenths;
    double audioSeconds = 0.0, wallSeconds = 0.0, seventhsSum = 0.0;
    int failures = 0;

    // STEM.RENDERING.wav beside STEM.mid
    const auto stemOf = [] (const juce::File& wav) { return wav.getFileNameWithoutExtension().upToFirstOccurrenceOf (".", false, false); };

    // Essentia hears the files in node, on each song's beats (the last beat's segment
    // ends with the song), a few files ahead of ours: node is the slower of the two.
    std::map<int, std::unique_ptr<EssentiaChords>> ahead;
    const auto filesAhead = juce::jlimit (1, 6, juce::SystemStats::getNumCpus() / 2);
    const auto startEssentia = [&] (int index)
    {
        if (! withEssentia || index >= songs.size() || ahead.count (index) > 0)
            return;

        if (const auto song = readSong (songs[index].getSiblingFile (stemOf (songs[index]) + ".mid")))
        {
            auto beats = song->timeline.beatSeconds (song->endPpq);
            beats.push_back (song->endSeconds());
            ahead[index] = std::make_unique<EssentiaChords> (essentiaScript, songs[index], beats);
        }
    };

    for (int index = 0; index < songs.size(); ++index)
    {
        for (int k = index; k < index + filesAhead; ++k)
            startEssentia (k);

        const auto& wav = songs.getReference (index);
        const auto name = wav.getFileNameWithoutExtension();
        const auto stem = stemOf (wav);
        const auto song = readSong (wav.getSiblingFile (stem + ".mid"));
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));

        if (! song.has_value() || reader == nullptr)
        {
            std::fprintf (stderr, "cannot read %s or its MIDI file\n", wav.getFullPathName().toRawUTF8());
            ++failures;
            continue;
        }

        std::unique_ptr<EssentiaChords> essentia;

        if (const auto it = ahead.find (index); it != ahead.end())
        {
            essentia = std::move (it->second);
            ahead.erase (it);
        }

        const auto run = listen (*reader, *song);
        std::vector<ChordScore::Timed> ours;

        for (const auto& c : run.chords)
            ours.push_back ({ song->timeline.secondsAt (c.ppq), c.text });

        // The markers end the last chord where it stops being played; it is heard until its ring dies.
        const auto markers = song->truth();
        const auto truth = markers.empty() ? markers : RingOut::holdLastChord (markers, RingOut::end (*reader, markers.back().seconds));
        const auto end = song->endSeconds();

        Row row { stem, stem.upToLastOccurrenceOf ("-", false, false), stem.fromLastOccurrenceOf ("-", false, false),
                  name.fromFirstOccurrenceOf (".", false, false).replaceCharacter ('.', ' '),
                  ChordScore::measure (truth, ours, end, ChordScore::Vocabulary::majmin),
                  ChordScore::measure (truth, ours, end, ChordScore::Vocabulary::sevenths), {}, {} };

        std::optional<std::vector<ChordScore::Timed>> theirs;

        if (withEssentia)
        {
            theirs = essentia != nullptr ? essentia->finish (10 * 60 * 1000) : std::nullopt;

            if (theirs.has_value())
            {
                row.essentiaMajmin = ChordScore::measure (truth, *theirs, end, ChordScore::Vocabulary::majmin);
                row.essentiaSevenths = ChordScore::measure (truth, *theirs, end, ChordScore::Vocabulary::sevenths);
            }
            else
            {
                std::fprintf (stderr, "%s: Essentia's chord detection failed\n", wav.getFileName().toRawUTF8());
                ++failures;
            }
        }

        if (verbose)
        {
            for (const auto& c : truth)
                std::printf ("  true     %8.3f s %s\n", c.seconds, c.symbol.toRawUTF8());

            for (const auto& c : ours)
                std::printf ("  found    %8.3f s %s\n", c.seconds, c.symbol.toRawUTF8());

            if (theirs.has_value())
                for (const auto& c : *theirs)
                    std::printf ("  essentia %8.3f s %s\n", c.seconds, c.symbol.toRawUTF8());
        }

        if (run.dropped > 0)
        {
            std::fprintf (stderr, "%s: %llu blocks dropped\n", wav.getFileName().toRawUTF8(), (unsigned long long) run.dropped);
            ++failures;
        }

        row.pass = row.majmin.value() >= goalFor (row.arrangement)
                && (! row.essentiaMajmin.has_value() || row.majmin.value() >= row.essentiaMajmin->value())
                && (! row.essentiaSevenths.has_value() || row.sevenths.value() >= row.essentiaSevenths->value());
        failures += checkGoals && ! row.pass;

        if (const auto floor = floors.find (stem); floor != floors.end()
            && (row.majmin.value() < floor->second.majmin || row.sevenths.value() < floor->second.sevenths))
        {
            std::printf ("%s below its floor: majmin %s (floor %s), sevenths %s (floor %s)\n", name.toRawUTF8(),
                         fixed (row.majmin.value()).toRawUTF8(), fixed (floor->second.majmin).toRawUTF8(),
                         fixed (row.sevenths.value()).toRawUTF8(), fixed (floor->second.sevenths).toRawUTF8());
            ++failures;
        }

        rows.push_back (row);
        allMajmin.add (row.majmin);
        allSevenths.add (row.sevenths);
        seventhsSum += row.sevenths.value();
        audioSeconds += run.audioSeconds;
        wallSeconds += run.wallSeconds;

        std::printf ("%-22s %-7s %-18s majmin %s", row.song.toRawUTF8(), row.arrangement.toRawUTF8(), row.rendering.toRawUTF8(),
                     fixed (row.majmin.value()).toRawUTF8());

        if (row.essentiaMajmin.has_value())
            std::printf (" (Essentia %s)", fixed (row.essentiaMajmin->value()).toRawUTF8());

        std::printf ("  sevenths %s", fixed (row.sevenths.value()).toRawUTF8());

        if (row.essentiaSevenths.has_value())
            std::printf (" (Essentia %s)", fixed (row.essentiaSevenths->value()).toRawUTF8());

        std::printf ("  %s  (%.0fx real time)\n", row.pass ? "pass" : "FAIL", run.audioSeconds / run.wallSeconds);
        std::fflush (stdout);
    }

    const auto essentiaCell = [] (const std::optional<ChordScore>& s) { return s.has_value() ? fixed (s->value()) : juce::String ("-"); };

    juce::StringArray table;
    table.add ("| Song | Arrangement | Rendering | majmin | Essentia majmin | sevenths | Essentia sevenths | Goal | Result |");
    table.add ("|---|---|---|---|---|---|---|---|---|");

    std::sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b) { return a.stem != b.stem ? a.stem < b.stem : a.rendering < b.rendering; });

    for (const auto& r : rows)
        table.add ("| " + r.song + " | " + r.arrangement + " | " + r.rendering + " | " + fixed (r.majmin.value()) + " | "
                   + essentiaCell (r.essentiaMajmin) + " | " + fixed (r.sevenths.value()) + " | " + essentiaCell (r.essentiaSevenths)
                   + " | majmin >= " + juce::String (goalFor (r.arrangement), 2) + (withEssentia ? "; both >= Essentia" : "")
                   + " | " + (r.pass ? "pass" : "FAIL") + " |");

    const auto seventhsAverage = rows.empty() ? 0.0 : seventhsSum / (double) rows.size();
    const auto seventhsPass = seventhsAverage >= 0.80;
    failures += checkGoals && ! seventhsPass;

    table.add ("");
    table.add ("| Score | Value | Goal | Result |");
    table.add ("|---|---|---|---|");
    table.add ("| sevenths, average of the renderings | " + fixed (seventhsAverage) + " | >= 0.80 | " + (seventhsPass ? "pass" : "FAIL") + " |");
    table.add ("| majmin, all (by duration) | " + fixed (allMajmin.value()) + " |  |  |");
    table.add ("| sevenths, all (by duration) | " + fixed (allSevenths.value()) + " |  |  |");

    std::printf ("\n%s\n", table.joinIntoString ("\n").toRawUTF8());
    std::printf ("\n%d renderings, %.0f s of audio analysed in %.1f s\n", (int) rows.size(), audioSeconds, wallSeconds);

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
