#include "editor/QuillaneEditor.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace
{
    /** An editor 1800 (or width) x 280 on noteCount notes or chords, spread evenly from position 0. */
    struct CrowdedEditor
    {
        CrowdedEditor (int noteCount, double spreadOverQuarterNotes, bool chordMode, int width = 1800)
            : image (juce::Image::ARGB, width, 280, true)
        {
            for (int i = 0; i < noteCount; ++i)
                processor.addNote ((chordMode ? "Cmaj7 " : "Section ") + juce::String (i), chordMode,
                                   spreadOverQuarterNotes * i / noteCount);

            editor.setSize (width, 280);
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
        juce::Image image;
    };

    /** One repaint of a still view: the editor has painted once already, as it repaints
        30 times a second. */
    void repaintEditor (benchmark::State& state, int noteCount, double spreadOverQuarterNotes, bool chordMode)
    {
        CrowdedEditor lane (noteCount, spreadOverQuarterNotes, chordMode);
        lane.paint();

        for (auto _ : state)
        {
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

namespace
{
    // How far the following view moves in one run: 300 ticks of 30 Hz at 120 BPM,
    // a fifteenth of a beat each, 20 quarter notes in all.
    constexpr int followingTicks = 300;
    constexpr double beatsPerTick = 2.0 / 30.0;

    /** The refresh and the repaint it asks for, at the following view's successive
        positions: what the editor does 30 times a second while the host plays. The
        view starts following from where it shows the first note. */
    void tickAndPaintWhileFollowing (benchmark::State& state, int noteCount, double spreadOverQuarterNotes, bool chordMode)
    {
        const auto width = (int) state.range (0);
        CrowdedEditor lane (noteCount, spreadOverQuarterNotes, chordMode, width);
        auto playhead = (double) width / lane.editor.pixelsPerBeat * (chordMode ? 0.1 : 0.3); // the view at 0

        const auto tick = [&]
        {
            playhead += beatsPerTick;
            {
                const juce::ScopedLock lock (lane.processor.transportLock);
                lane.processor.transport.ppqPosition = playhead;
                lane.processor.transport.isPlaying = true;
            }
            lane.editor.timerCallback();
            lane.paint();
        };

        tick(); // the first repaint once the host plays draws the whole lane
        double slowest = 0.0;

        for (auto _ : state)
        {
            const auto started = std::chrono::steady_clock::now();
            tick();
            benchmark::ClobberMemory();
            slowest = juce::jmax (slowest, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count());
        }

        state.counters["notes"] = noteCount;
        state.counters["slowest_ms"] = slowest;
    }
}

// 10,000 chords over 500 bars; 10,000 notes over the window and the 20 quarter notes
// the view moves on. Windows 900 and 4000 wide.
static void BM_TickAndPaintWhileFollowingSpreadChords (benchmark::State& state)
{
    tickAndPaintWhileFollowing (state, 10000, 2000.0, true);
}
BENCHMARK (BM_TickAndPaintWhileFollowingSpreadChords)->Arg (900)->Arg (4000)->Iterations (followingTicks)->Unit (benchmark::kMillisecond);

static void BM_TickAndPaintWhileFollowing10000NotesOnScreen (benchmark::State& state)
{
    tickAndPaintWhileFollowing (state, 10000, (double) state.range (0) / 40.0 + followingTicks * beatsPerTick, false);
}
BENCHMARK (BM_TickAndPaintWhileFollowing10000NotesOnScreen)->Arg (900)->Arg (4000)->Iterations (followingTicks)->Unit (benchmark::kMillisecond);

// Opening the window on a crowded project: the new editor's refresh copies the notes,
// which its first paint with them waits for, and that paint measures and lays out the
// labels' texts. The host's window is frozen for all of it.
static void BM_FirstPaint10000NotesOnScreen (benchmark::State& state)
{
    CrowdedEditor project (10000, 40.0, false);
    auto& image = project.image;

    for (auto _ : state)
    {
        auto editor = std::make_unique<QuillaneEditor> (project.processor);
        editor->setSize (image.getWidth(), image.getHeight());
        editor->timerCallback();
        {
            juce::Graphics g (image);
            editor->paint (g);
        }
        benchmark::ClobberMemory();

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_FirstPaint10000NotesOnScreen)->Unit (benchmark::kMillisecond);
