/*
 * Times the editor's text export and import with 10,000 notes. Both benchmarks fill a processor
 * and write through writeNotesToFile. The export times that write, while the import writes once
 * beforehand and times only reading the file back. Each picks an unused temporary file name and
 * deletes the file at the end.
 */
#include "editor/QuillaneEditor.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr int noteCount = 10000;

    void addSongNotes (QuillaneProcessor& processor)
    {
        // Positions run backwards, from 7500 at i = 0 down to 0.75 at i = 9999, so the notes are
        // not added in time order. Every fourth one is a chord, 2,500 in all.
        for (int i = 0; i < noteCount; ++i)
            processor.addNote ((i % 4 == 0 ? "Dm7" : "Note " + juce::String (i) + " of the song"),
                               i % 4 == 0, (noteCount - i) * 0.75);
    }

    juce::File benchFile (const juce::String& name)
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, ".txt", false);
    }

    void removeAllNotes (QuillaneProcessor& processor)
    {
        const juce::ScopedLock lock (processor.notesLock);
        processor.notes.clear();
    }
}

// The export dialog's work for a long song: copy, sort, format and write 10,000 notes.
static void BM_Export10000Notes (benchmark::State& state)
{
    QuillaneProcessor processor;
    QuillaneEditor editor (processor);
    addSongNotes (processor);
    const auto file = benchFile ("quillane-bench-export");

    for (auto _ : state)
        if (! editor.writeNotesToFile (file))
            state.SkipWithError ("the file could not be written");

    state.counters["fileBytes"] = (double) file.getSize();
    file.deleteFile();
}
BENCHMARK (BM_Export10000Notes)->Unit (benchmark::kMillisecond);

// The import dialog's work for a file of 10,000 note lines, into an empty processor each time.
static void BM_Import10000Lines (benchmark::State& state)
{
    QuillaneProcessor processor;
    QuillaneEditor editor (processor);
    addSongNotes (processor);
    const auto file = benchFile ("quillane-bench-import");

    if (! editor.writeNotesToFile (file))
        state.SkipWithError ("the file could not be written");

    for (auto _ : state)
    {
        // Without the clearing, notes of earlier iterations would still be there; the pause keeps
        // its cost out of the result.
        state.PauseTiming();
        removeAllNotes (processor);
        state.ResumeTiming();

        editor.readNotesFromFile (file);
    }

    if (editor.notesView.size() != (size_t) noteCount)
        state.SkipWithError ("the import did not give back the notes");

    file.deleteFile();
}
BENCHMARK (BM_Import10000Lines)->Unit (benchmark::kMillisecond);
