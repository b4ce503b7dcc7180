#include "editor/QuillaneEditor.h"

#include <benchmark/benchmark.h>

namespace
{
    /** An 1800 x 280 editor on noteCount notes or chords, spread evenly from position 0. */
    struct CrowdedEditor
    {
        CrowdedEditor (int noteCount, double spreadOverQuarterNotes, bool chordMode)
        {
            for (int i = 0; i < noteCount; ++i)
                processor.addNote ((chordMode ? "Cmaj7 " : "Section ") + juce::String (i), chordMode,
                                   spreadOverQuarterNotes * i / noteCount);

            editor.setSize (1800, 280);
            editor.chordMode = chordMode;
            editor.timerCallback();
        }

        void paint()
        {
            juce::Graphics g (image);
            editor.paint (g);
        }

        QuillaneProcessor processor;
        QuillaneEditor editor { processor };
        juce::Image image { juce::Image::ARGB, 1800, 280, true };
    };

    /** One full repaint: the editor has painted once already, as it repaints 30 times a
        second. While following the playhead the view moves a little before each one. */
    void repaintEditor (benchmark::State& state, int noteCount, double spreadOverQuarterNotes, bool chordMode,
                        bool following = false)
    {
        CrowdedEditor lane (noteCount, spreadOverQuarterNotes, chordMode);
        lane.paint();

        for (auto _ : state)
        {
            if (following)
                lane.editor.viewStartPpq += 0.01;

            lane.paint();
            benchmark::ClobberMemory();
        }

        state.counters["notes"] = noteCount;
    }
}

// 500 bars of 4/4 hold the notes; the view shows the first 11 of them.
static void BM_PaintSpreadNotes (benchmark::State& state)
{
    repaintEditor (state, (int) state.range (0), 2000.0, false);
}
BENCHMARK (BM_PaintSpreadNotes)->Arg (100)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);

static void BM_PaintSpreadChords (benchmark::State& state)
{
    repaintEditor (state, (int) state.range (0), 2000.0, true);
}
BENCHMARK (BM_PaintSpreadChords)->Arg (10000)->Unit (benchmark::kMillisecond);

static void BM_Paint10000NotesOnScreen (benchmark::State& state)
{
    repaintEditor (state, 10000, 40.0, false);
}
BENCHMARK (BM_Paint10000NotesOnScreen)->Unit (benchmark::kMillisecond);

// While the host plays and the view follows, the whole lane is drawn on every repaint.
static void BM_PaintSpreadChordsWhileFollowing (benchmark::State& state)
{
    repaintEditor (state, 10000, 2000.0, true, true);
}
BENCHMARK (BM_PaintSpreadChordsWhileFollowing)->Unit (benchmark::kMillisecond);

static void BM_Paint10000NotesOnScreenWhileFollowing (benchmark::State& state)
{
    repaintEditor (state, 10000, 40.0, false, true);
}
BENCHMARK (BM_Paint10000NotesOnScreenWhileFollowing)->Unit (benchmark::kMillisecond);

// The first paint of a newly opened editor, which measures and lays out the labels' texts.
static void BM_FirstPaint10000NotesOnScreen (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto lane = std::make_unique<CrowdedEditor> (10000, 40.0, false);
        state.ResumeTiming();

        lane->paint();

        state.PauseTiming();
        lane.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_FirstPaint10000NotesOnScreen)->Unit (benchmark::kMillisecond);
