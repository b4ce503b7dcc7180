#include "plugin/QuillaneProcessor.h"

#include <benchmark/benchmark.h>

// A host saving and reopening a project with 10,000 notes of 20 characters each.
static void BM_StateSaveRestore10000Notes (benchmark::State& state)
{
    constexpr int noteCount = 10000;
    QuillaneProcessor processor;

    for (int i = 0; i < noteCount; ++i)
        processor.addNote (("Note " + juce::String (i).paddedLeft ('0', 5) + " of the song").substring (0, 20),
                           i % 4 == 0, i * 0.5);

    juce::MemoryBlock blob;

    for (auto _ : state)
    {
        blob.reset();
        processor.getStateInformation (blob);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    std::vector<Note> restored;
    processor.copyNotes (restored);

    if (restored.size() != (size_t) noteCount || restored.back().text.length() != 20)
        state.SkipWithError ("the restore did not give back the notes");

    state.counters["stateBytes"] = (double) blob.getSize();
}
BENCHMARK (BM_StateSaveRestore10000Notes)->Unit (benchmark::kMillisecond);
