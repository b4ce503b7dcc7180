#include "editor/QuillaneEditor.h"

#include <benchmark/benchmark.h>

namespace
{
    /** One full paint of an 1800 x 280 editor into an image. */
    void paintEditor (benchmark::State& state, int noteCount, double spreadOverQuarterNotes, bool chordMode)
    {
        QuillaneProcessor processor;

        for (int i = 0; i < noteCount; ++i)
            processor.addNote ((chordMode ? "Cmaj7 " : "Section ") + juce::String (i), chordMode,
                               spreadOverQuarterNotes * i / noteCount);

        QuillaneEditor editor (processor);
        editor.setSize (1800, 280);
        editor.chordMode = chordMode;
        editor.timerCallback();

        juce::Image image (juce::Image::ARGB, 1800, 280, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor.paint (g);
            benchmark::ClobberMemory();
        }

        state.counters["notes"] = noteCount;
    }
}

// 500 bars of 4/4 hold the notes; the view shows the first 11 of them.
static void BM_PaintSpreadNotes (benchmark::State& state)
{
    paintEditor (state, (int) state.range (0), 2000.0, false);
}
BENCHMARK (BM_PaintSpreadNotes)->Arg (100)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);

static void BM_PaintSpreadChords (benchmark::State& state)
{
    paintEditor (state, (int) state.range (0), 2000.0, true);
}
BENCHMARK (BM_PaintSpreadChords)->Arg (10000)->Unit (benchmark::kMillisecond);

static void BM_Paint10000NotesOnScreen (benchmark::State& state)
{
    paintEditor (state, 10000, 40.0, false);
}
BENCHMARK (BM_Paint10000NotesOnScreen)->Unit (benchmark::kMillisecond);
