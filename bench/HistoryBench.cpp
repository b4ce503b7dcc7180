#include "analysis/ListeningSession.h"
#include "editor/QuillaneEditor.h"
#include "exchange/Interchange.h"
#include "music/ChordSymbol.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

// The edits a user makes on a long song, each through the path the editor runs:
// the command, the history's step and the editor's new view of the notes.
namespace
{
    constexpr int songItems = 10000;

    const char* const chordSymbols[] = { "Am7", "D7(b9)", "Gmaj7", "Cmaj7/E", "F#m7b5", "Bb13#11", "Em", "G7sus4" };

    /** An 1800 x 280 editor showing the chord lane of a song of `chords` chords, one every two beats. */
    struct SongEditor
    {
        explicit SongEditor (int chords)
        {
            for (int i = 0; i < chords; ++i)
                processor.addNote (chordSymbols[i % (int) std::size (chordSymbols)], true, 2.0 * i);

            editor.setSize (1800, 280);
            editor.chordMode = true;
            editor.timerCallback();
        }

        std::vector<Note> notes() const
        {
            std::vector<Note> copy;
            processor.copyNotes (copy);
            return copy;
        }

        QuillaneProcessor processor;
        QuillaneEditor editor { processor };
    };

    const juce::KeyPress ctrlUp { juce::KeyPress::upKey, juce::ModifierKeys::commandModifier, 0 };

    /** Runs `timed` once an iteration and `untimed` after it, to set up the next one. */
    template <typename Timed, typename Untimed>
    void timeEach (benchmark::State& state, Timed&& timed, Untimed&& untimed)
    {
        for (auto _ : state)
        {
            timed();
            state.PauseTiming();
            untimed();
            state.ResumeTiming();
        }
    }

    void expect (benchmark::State& state, bool condition, const char* failure)
    {
        if (! condition)
            state.SkipWithError (failure);
    }

    /** The minor page faults of the process so far. */
    long pageFaults()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    }
}

// Ctrl+Up, as the key and the menu item run it, on a song of 10,000 chords: the
// new texts, the undo step that sets them and the editor's refreshed view.
static void BM_TransposeChordsCommand (benchmark::State& state)
{
    SongEditor song (songItems);
    const auto before = song.notes();

    timeEach (state,
              [&] { song.editor.keyPressed (ctrlUp); },
              [&] { song.processor.history.undo(); });

    song.editor.keyPressed (ctrlUp);
    auto expected = before;

    for (auto& chord : expected)
        chord.text = ChordSymbol::transpose (chord.text, 1);

    expect (state, song.notes() == expected && expected != before, "the transposition did not change every chord");
    state.counters["chords"] = songItems;
}
BENCHMARK (BM_TransposeChordsCommand)->Unit (benchmark::kMillisecond);

// Ctrl+Z and Ctrl+Shift+Z of that transposition.
static void stepThroughTransposition (benchmark::State& state, bool timeTheRedo)
{
    SongEditor song (songItems);
    const auto before = song.notes();
    song.editor.keyPressed (ctrlUp);
    const auto after = song.notes();

    const auto undo = [&] { song.editor.undo(); };
    const auto redo = [&] { song.editor.redo(); };

    if (timeTheRedo)
        timeEach (state, redo, undo);
    else
        timeEach (state, undo, redo);

    song.editor.undo();
    expect (state, song.notes() == before, "the undo did not bring back the chords");
    song.editor.redo();
    expect (state, song.notes() == after, "the redo did not transpose again");
}

static void BM_UndoTransposeChords (benchmark::State& state) { stepThroughTransposition (state, false); }
BENCHMARK (BM_UndoTransposeChords)->Unit (benchmark::kMillisecond);

static void BM_RedoTransposeChords (benchmark::State& state) { stepThroughTransposition (state, true); }
BENCHMARK (BM_RedoTransposeChords)->Unit (benchmark::kMillisecond);

// The Delete key on a selected chord in the middle of 10,000.
static void BM_DeleteNoteOf10000 (benchmark::State& state)
{
    SongEditor song (songItems);
    const auto before = song.notes();
    const auto deleteKey = juce::KeyPress (juce::KeyPress::deleteKey);

    timeEach (state,
              [&] { song.editor.keyPressed (deleteKey); },
              [&]
              {
                  song.editor.undo();
                  song.editor.selectNote (songItems / 2);
              });

    expect (state, song.notes() == before, "the undo did not bring back the note");
    song.editor.selectNote (songItems / 2);
    song.editor.keyPressed (deleteKey);
    expect (state, song.notes().size() == (size_t) songItems - 1, "the Delete key deleted nothing");
}
BENCHMARK (BM_DeleteNoteOf10000)->Unit (benchmark::kMillisecond);

namespace
{
    /** A score of `bars` bars of 4/4, a chord on every beat over a quarter-note melody. */
    juce::String chordScore (int bars)
    {
        static const char* const steps[] = { "C", "D", "E", "F", "G", "A", "B" };
        static const char* const kinds[] = { "major", "minor-seventh", "dominant", "major-seventh", "half-diminished" };

        juce::MemoryOutputStream xml;
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n"
               "  <part-list><score-part id=\"P1\"><part-name>Chords</part-name></score-part></part-list>\n"
               "  <part id=\"P1\">\n";

        for (int bar = 0; bar < bars; ++bar)
        {
            xml << "    <measure number=\"" << bar + 1 << "\">\n";

            if (bar == 0)
                xml << "      <attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>\n";

            for (int beat = 0; beat < 4; ++beat)
            {
                const auto chord = bar * 4 + beat;
                xml << "      <harmony><root><root-step>" << steps[chord % 7] << "</root-step></root><kind>"
                    << kinds[chord % 5] << "</kind></harmony>\n"
                    << "      <note><pitch><step>" << steps[(bar + beat) % 7]
                    << "</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>\n";
            }

            xml << "    </measure>\n";
        }

        xml << "  </part>\n</score-partwise>\n";
        return xml.toString();
    }

    /** A temporary file of the score of songItems chords, deleted with it. */
    struct ChordScoreFile
    {
        explicit ChordScoreFile (benchmark::State& state)
        {
            expect (state, file.replaceWithText (chordScore (songItems / 4)), "the score could not be written");
        }

        ~ChordScoreFile() { file.deleteFile(); }

        const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("quillane-bench-chords", ".musicxml", false);
    };
}

// Import MusicXML (or a drop of the file) of 10,000 chords into an empty song: the
// file read and parsed, the notes added as one undo step, the editor's view.
static void BM_MusicXmlImportCommand10000Items (benchmark::State& state)
{
    const ChordScoreFile score (state);
    const auto& file = score.file;
    SongEditor song (0);
    const auto faultsBefore = pageFaults();

    timeEach (state,
              [&] { song.editor.importFileByExtension (file); },
              [&] { song.editor.undo(); });

    // Per import and its undo: memory the C library hands back between imports is faulted in again.
    state.counters["pageFaults"] = benchmark::Counter ((double) (pageFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
    song.editor.importFileByExtension (file);
    expect (state, song.notes().size() == (size_t) songItems, "the import did not add the score's chords");
    state.counters["fileBytes"] = (double) file.getSize();
}
BENCHMARK (BM_MusicXmlImportCommand10000Items)->Unit (benchmark::kMillisecond);

// The reading of that file alone, to see how much of the command it is.
static void BM_MusicXmlRead10000Items (benchmark::State& state)
{
    const ChordScoreFile score (state);
    const auto faultsBefore = pageFaults();

    for (auto _ : state)
        expect (state, Interchange::importFile (score.file).notes.size() == (size_t) songItems,
                "the score did not give its chords");

    state.counters["pageFaults"] = benchmark::Counter ((double) (pageFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_MusicXmlRead10000Items)->Unit (benchmark::kMillisecond);

namespace
{
    /** A pass of `chords` chord changes, a chord every two beats of 4/4, as the
        analysis hands them over: one beat at a time. */
    std::vector<RecognisedBeat> passOfBeats (int chords)
    {
        std::vector<RecognisedBeat> beats;

        for (int i = 0; i < 2 * chords; ++i)
            beats.push_back ({ 1, 1, (double) i, 1.0, 1 + (i / 2) % 20 });

        return beats;
    }
}

// A listening pass that adds 2,000 chords, beat by beat as the message thread takes
// them: each hand-over reads the lane and appends its chords to the pass's step,
// as the chord listener does with what the processor gives it.
static void BM_ListeningPass2000Chords (benchmark::State& state)
{
    constexpr int chords = 2000;
    const auto beats = passOfBeats (chords);
    QuillaneProcessor processor;
    size_t added = 0;

    // What the processor gives its chord listener.
    const ListeningSession::LaneReader readLane = [&] (const auto& read) { processor.readLane (read); };
    const ListeningSession::NotesSink addNotes = [&] (const std::vector<Note>& batch, const juce::String& name, int pass)
    {
        processor.appendNotes (batch, name, pass);
    };

    for (auto _ : state)
    {
        state.PauseTiming();
        ListeningSession session;
        state.ResumeTiming();

        for (const auto& beat : beats)
            session.add ({ beat }, readLane, addNotes);

        state.PauseTiming();
        added = processor.notes.size();
        processor.history.undo();
        state.ResumeTiming();
    }

    expect (state, added == (size_t) chords && processor.notes.empty(),
            "the pass did not add its chords as one step");
    state.counters["chords"] = (double) added;
}
BENCHMARK (BM_ListeningPass2000Chords)->Unit (benchmark::kMillisecond);

namespace
{
    /** The bytes the process has allocated and not freed, as the C library counts them. */
    double bytesInUse()
    {
        const auto info = mallinfo2();
        return (double) (info.uordblks + info.hblkhd);
    }

    /** A saved project of `count` notes of about 20 characters, every fourth one a chord. */
    juce::MemoryBlock savedProject (int count)
    {
        QuillaneProcessor source;

        for (int i = 0; i < count; ++i)
            source.addNote (i % 4 == 0 ? juce::String (chordSymbols[i % (int) std::size (chordSymbols)])
                                       : "Section " + juce::String (i) + " of the song",
                            i % 4 == 0, 0.5 * i);

        juce::MemoryBlock blob;
        source.getStateInformation (blob);
        return blob;
    }
}

// What a project of 10,000 notes costs beyond an empty one: the host reopens it
// with the editor showing both lanes, then the user transposes its chords once.
static void BM_MemoryOf10000NoteProject (benchmark::State& state)
{
    const auto project = savedProject (songItems);
    double opened = 0.0, transposed = 0.0;

    for (auto _ : state)
    {
        SongEditor song (0);
        juce::Image image (juce::Image::ARGB, 1800, 280, true);
        const auto paint = [&]   // both lanes, as the user switches between them
        {
            for (const auto chords : { false, true })
            {
                song.editor.chordMode = chords;
                juce::Graphics g (image);
                song.editor.paint (g);
            }
        };

        song.editor.timerCallback();
        paint();
        const auto empty = bytesInUse();

        song.processor.setStateInformation (project.getData(), (int) project.getSize());
        song.editor.timerCallback();
        paint();
        opened = bytesInUse() - empty;

        song.editor.keyPressed (ctrlUp);
        paint();
        transposed = bytesInUse() - empty;

        expect (state, song.notes().size() == (size_t) songItems, "the project did not open");
    }

    state.counters["openedBytes"] = opened;
    state.counters["transposedBytes"] = transposed;
}
BENCHMARK (BM_MemoryOf10000NoteProject)->Unit (benchmark::kMillisecond);
