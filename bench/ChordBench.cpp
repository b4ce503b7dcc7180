#include "editor/LaneGeometry.h"
#include "editor/PlayAlongView.h"
#include "music/ChordTransposition.h"

#include <benchmark/benchmark.h>
#include <iterator>

namespace
{
    /** A song's worth of lead-sheet symbols and a few texts the model refuses, repeated. */
    std::vector<Note> chordChart (int count)
    {
        const char* const symbols[] = { "Am7", "D7(b9)", "Gmaj7", "Cmaj7/E", "F#m7b5", "B7alt", "Em", "Ebdim7",
                                        "Bb13#11", "Dm9/C", "G7sus4", "Chorus", "N.C.", "Abm(maj7)", "C6/9", "E7#5#9" };
        std::vector<Note> notes;
        notes.reserve ((size_t) count);

        for (int i = 0; i < count; ++i)
            notes.push_back ({ 2.0 * i, symbols[i % (int) std::size (symbols)], true });

        return notes;
    }
}

// The new texts of a transposition alone; BM_TransposeChordsCommand times the command.
static void BM_TransposedChordTexts (benchmark::State& state)
{
    const auto notes = chordChart ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (ChordTransposition::changedTexts (notes, 1));

    state.counters["chords"] = (double) notes.size();
}
BENCHMARK (BM_TransposedChordTexts)->Arg (10000)->Unit (benchmark::kMillisecond);

// One paint of the view as an 1800 x 280 editor shows it, over a song of 10,000 notes.
static void BM_PaintPlayAlongView (benchmark::State& state)
{
    auto notes = chordChart ((int) state.range (0));

    for (size_t i = 0; i < notes.size(); i += 16)
        notes[i] = { notes[i].ppq, "Verse " + juce::String (i), false };

    const auto lane = juce::Rectangle<float> (0.0f, (float) LaneGeometry::rulerHeight, 1800.0f,
                                              280.0f - LaneGeometry::rulerHeight - LaneGeometry::toolbarHeight);
    juce::Image image (juce::Image::ARGB, 1800, 280, true);
    double playhead = 1000.0;

    for (auto _ : state)
    {
        juce::Graphics g (image);
        PlayAlongView::paint (g, lane, notes, playhead, 4, 4);
        playhead = playhead < 2000.0 ? playhead + 0.25 : 1000.0; // as it moves between the 30 Hz repaints
        benchmark::ClobberMemory();
    }

    state.counters["notes"] = (double) notes.size();
}
BENCHMARK (BM_PaintPlayAlongView)->Arg (10000)->Unit (benchmark::kMillisecond);
