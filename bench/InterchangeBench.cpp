/*
 * Times the two file exchanges with other music programs: reading a MusicXML lead sheet and
 * writing a MIDI file. The input of each, a generated score or a vector of notes, is built before
 * the timed loop, so only the import or export itself is measured. Both check the result in every
 * iteration and report an error if it is wrong. The file size becomes a counter, which has to be
 * read before the temporary file is deleted.
 */
#include "exchange/MidiFileExport.h"
#include "exchange/MusicXmlImport.h"

#include <benchmark/benchmark.h>

namespace
{
    juce::File benchFile (const juce::String& name, const juce::String& extension)
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, extension, false);
    }

    /** A lead sheet as notation programs write one: 300 bars of 4/4, a melody of
        quarter notes with stems and lyrics, two chords a bar (some with a bass or
        added degrees) and a rehearsal mark every eight bars. */
    juce::String leadSheet()
    {
        static const char* const steps[] = { "C", "D", "E", "F", "G", "A", "B" };
        static const char* const kinds[] = { "major", "minor-seventh", "dominant", "major-seventh", "half-diminished" };

        juce::String xml;
        xml.preallocateBytes (1 << 19);   // appending to an exactly sized string would copy it each time
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" \"http://www.musicxml.org/dtds/partwise.dtd\">\n"
               "<score-partwise version=\"4.0\">\n  <part-list>\n    <score-part id=\"P1\"><part-name>Melody</part-name></score-part>\n"
               "  </part-list>\n  <part id=\"P1\">\n";

        for (int bar = 0; bar < 300; ++bar)
        {
            xml << "    <measure number=\"" << bar + 1 << "\" width=\"240.5\">\n";

            if (bar == 0)
                xml << "      <attributes><divisions>4</divisions><key><fifths>0</fifths></key>"
                       "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>\n";

            // Bars 0, 8, ... 296 get a mark, 38 in all, which the import benchmark counts on. The
            // letters start again after Z: bar 200 has 'Z' (25), bar 208 has 'A' (26 % 26 = 0).
            if (bar % 8 == 0)
                xml << "      <direction placement=\"above\"><direction-type><rehearsal>" << juce::String::charToString ((juce::juce_wchar) ('A' + bar / 8 % 26))
                    << "</rehearsal></direction-type></direction>\n";

            for (int beat = 0; beat < 4; ++beat)
            {
                if (beat % 2 == 0)
                {
                    // Numbers the chords 0 to 599 through the song, on beats 0 and 2 of each bar.
                    // Seven roots and five kinds share no factor, so 35 chords pass before a pair
                    // repeats. Chord 9, for example, is in bar index 4 on beat 2: root E,
                    // half-diminished, and as a multiple of 3 it has a bass, steps[11 % 7] = G,
                    // lowered to G flat.
                    const auto chord = bar * 2 + beat / 2;
                    xml << "      <harmony print-frame=\"no\"><root><root-step>" << steps[chord % 7] << "</root-step></root><kind>"
                        << kinds[chord % 5] << "</kind>";

                    if (chord % 3 == 0)
                        xml << "<bass><bass-step>" << steps[(chord + 2) % 7] << "</bass-step><bass-alter>-1</bass-alter></bass>";

                    // Chords whose number is a multiple of 12 have both a bass and an added flat
                    // ninth.
                    if (chord % 4 == 0)
                        xml << "<degree><degree-value>9</degree-value><degree-alter>-1</degree-alter><degree-type>add</degree-type></degree>";

                    xml << "</harmony>\n";
                }

                // The harmony goes before the note of its beat because it has no duration of its
                // own: its position is the time reached so far in the measure. With 4 divisions to
                // a quarter note, a duration of 4 moves that time on by one beat.
                xml << "      <note default-x=\"" << 20 + beat * 50 << "\"><pitch><step>" << steps[(bar + beat) % 7]
                    << "</step><octave>4</octave></pitch><duration>4</duration><voice>1</voice><type>quarter</type>"
                       "<stem>up</stem><lyric number=\"1\"><syllabic>single</syllabic><text>la</text></lyric></note>\n";
            }

            xml << "    </measure>\n";
        }

        return xml + "  </part>\n</score-partwise>\n";
    }
}

// The import of a song's lead sheet from a file: read, parse, walk the measures, name 600 chords.
static void BM_MusicXmlImport300Measures (benchmark::State& state)
{
    const auto file = benchFile ("quillane-bench-lead-sheet", ".musicxml");

    if (! file.replaceWithText (leadSheet()))
        state.SkipWithError ("the file could not be written");

    for (auto _ : state)
    {
        const auto result = MusicXmlImport::importFile (file);

        // Two chords in each of 300 bars and the 38 marks; changing leadSheet() means changing
        // these numbers too.
        if (result.notes.size() != 600 + 38)
            state.SkipWithError ("the lead sheet did not give its 600 chords and 38 rehearsal marks");

        benchmark::DoNotOptimize (result.notes.data());
    }

    state.counters["fileBytes"] = (double) file.getSize();
    file.deleteFile();
}
BENCHMARK (BM_MusicXmlImport300Measures)->Unit (benchmark::kMillisecond);

// The MIDI export of a long song: 10,000 items, three chords to every text note.
static void BM_MidiExport10000Items (benchmark::State& state)
{
    static const char* const chords[] = { "Dm7", "G7b9", "Cmaj7/E", "F#m7b5", "N.C.", "Bb13" };
    std::vector<Note> notes;

    // Items stand half a quarter note apart, already in time order. Item 3 is the text "Section 3"
    // at 1.5 and item 4 the chord "N.C." at 2.0. The text items take the place of some chords in
    // the cycle of six, but each symbol still occurs: "F#m7b5" is missed at 3 and used at 9.
    for (int i = 0; i < 10000; ++i)
        notes.push_back (i % 4 == 3 ? Note { i * 0.5, "Section " + juce::String (i), false }
                                    : Note { i * 0.5, chords[i % 6], true });

    const auto file = benchFile ("quillane-bench-export", ".mid");

    // Every iteration exports to the same path, so from the second one on the file already exists.
    for (auto _ : state)
        if (! MidiFileExport::exportFile (notes, TransportSnapshot(), file).wasOk())
            state.SkipWithError ("the file could not be written");

    state.counters["fileBytes"] = (double) file.getSize();
    file.deleteFile();
}
BENCHMARK (BM_MidiExport10000Items)->Unit (benchmark::kMillisecond);
