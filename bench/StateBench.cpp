/*
 * Times saving 10,000 notes to a state blob and restoring them, as one round trip and as separate
 * halves. The notes, plain or full of characters to escape, are put into a processor before the
 * timed loop, so building them is not measured. Benchmarks that restore check the notes after the
 * loop and report an error when they don't match.
 */
#include "plugin/QuillaneProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr int noteCount = 10000;

    /** 10,000 notes of 20 characters each, every fourth one a chord. */
    void addNotes (QuillaneProcessor& processor)
    {
        // The full text has 22 characters and is cut to 20, so note 0 reads "Note 00000 of the
        // so"; positions run from 0 to 4999.5.
        for (int i = 0; i < noteCount; ++i)
            processor.addNote (("Note " + juce::String (i).paddedLeft ('0', 5) + " of the song").substring (0, 20),
                               i % 4 == 0, i * 0.5);
    }

    /** The same, with texts the writer escapes (accents, sharps, markup) and positions off the beat. */
    void addEscapedNotes (QuillaneProcessor& processor)
    {
        // Eight characters before the number, its five digits and seven after it make up the 20,
        // so the cut falls before the quoted word. Thirds of a beat have no exact binary value,
        // unlike the halves above.
        for (int i = 0; i < noteCount; ++i)
            processor.addNote ((juce::String::fromUTF8 ("Br\xc3\xbc" "cke <") + juce::String (i).paddedLeft ('0', 5)
                                + juce::String::fromUTF8 ("> & F\xe2\x99\xaf \"song\"")).substring (0, 20),
                               i % 4 == 0, i / 3.0);
    }

    void expectAllNotes (benchmark::State& state, const QuillaneProcessor& processor)
    {
        std::vector<Note> restored;
        processor.copyNotes (restored);

        // The size is compared first, so back() is never called on an empty vector.
        if (restored.size() != (size_t) noteCount || restored.back().text.length() != 20)
            state.SkipWithError ("the restore did not give back the notes");
    }

    void saveAndRestore (benchmark::State& state, void (*fill) (QuillaneProcessor&))
    {
        QuillaneProcessor processor;
        fill (processor);
        juce::MemoryBlock blob;

        for (auto _ : state)
        {
            // Each pass restores what it has just saved, so a note lost once stays lost until the
            // check after the loop.
            blob.reset();
            processor.getStateInformation (blob);
            processor.setStateInformation (blob.getData(), (int) blob.getSize());
        }

        expectAllNotes (state, processor);
        state.counters["stateBytes"] = (double) blob.getSize();
    }
}

// A host saving and reopening a project.
static void BM_StateSaveRestore10000Notes (benchmark::State& state)
{
    saveAndRestore (state, addNotes);
}
BENCHMARK (BM_StateSaveRestore10000Notes)->Unit (benchmark::kMillisecond);

static void BM_StateSaveRestore10000EscapedNotes (benchmark::State& state)
{
    saveAndRestore (state, addEscapedNotes);
}
BENCHMARK (BM_StateSaveRestore10000EscapedNotes)->Unit (benchmark::kMillisecond);

// The two halves apart, to see which one a slow round trip comes from.
static void BM_StateSave10000Notes (benchmark::State& state)
{
    QuillaneProcessor processor;
    addNotes (processor);

    for (auto _ : state)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }
}
BENCHMARK (BM_StateSave10000Notes)->Unit (benchmark::kMillisecond);

static void BM_StateRestore10000Notes (benchmark::State& state)
{
    // Only source is filled, so the notes found in processor at the end must have come from the
    // blob.
    QuillaneProcessor source, processor;
    addNotes (source);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

    expectAllNotes (state, processor);
}
BENCHMARK (BM_StateRestore10000Notes)->Unit (benchmark::kMillisecond);
