#include "TestHelpers.h"
#include "editor/LaneGeometry.h"
#include "editor/QuillaneEditor.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
    std::unique_ptr<QuillaneEditor> editorOf (QuillaneProcessor& processor)
    {
        return std::unique_ptr<QuillaneEditor> (static_cast<QuillaneEditor*> (processor.createEditor()));
    }

    juce::Image render (QuillaneEditor& editor)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    int countDifferentPixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return a.getWidth() * a.getHeight();

        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            // Rows that are the same byte for byte are most; only the others are looked into.
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) == 0)
                continue;

            for (int x = 0; x < a.getWidth(); ++x)
                count += da.getPixelColour (x, y) != db.getPixelColour (x, y) ? 1 : 0;
        }

        return count;
    }

    void setPlaying (QuillaneProcessor& processor, double ppq)
    {
        const juce::ScopedLock lock (processor.transportLock);
        processor.transport.ppqPosition = ppq;
        processor.transport.isPlaying = true;
    }

    /** Notes and chords at fractional positions, crowded in places, with texts of all lengths. */
    void addSong (QuillaneProcessor& processor, bool chords, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto crowded = (i / 40) % 2 == 1;
            const auto ppq = 0.37 + i * (crowded ? 0.031 : 0.43) + (i % 7) * 0.0137;
            const auto isChord = (i % 9 == 8) != chords;
            const juce::String text = isChord ? juce::StringArray { "C", "Am7", "F#m7b5/A", "Bb7(b9)", "G", "" }[i % 6]
                                              : juce::StringArray { "Intro", "", "Verse " + juce::String (i), "A longer remark about bar " + juce::String (i) }[i % 4];
            processor.addNote (text, isChord, ppq);
        }
    }

    /** The editor's view settings that a fresh editor takes over. */
    struct View
    {
        int width, height;
        bool chords;
        double zoom;
    };

    /** What a newly opened editor paints first for the processor and the view. */
    juce::Image freshPaint (QuillaneProcessor& processor, const QuillaneEditor& shown)
    {
        auto fresh = editorOf (processor);
        fresh->setSize (shown.getWidth(), shown.getHeight());
        fresh->chordMode = shown.chordMode;
        fresh->pixelsPerBeat = shown.pixelsPerBeat;
        fresh->timerCallback();
        fresh->selectedIndex = shown.selectedIndex;
        fresh->dragIndex = shown.dragIndex;
        return render (*fresh);
    }
}

// While following a playing host the lane is moved and partly drawn anew at each
// repaint; at every position it must look exactly as a first paint there does.
TEST (FollowingLane, AMovedLaneLooksAsAFirstPaintAtTheSamePosition)
{
    struct Case { const char* name; View view; std::vector<double> steps; };

    // Steps in pixels at the case's zoom: below one, fractions, about a tile, past the window, back.
    const std::vector<double> steps { 0.2, 0.2, 1.0, 2.7, 0.37, 63.0, 64.0, 65.0, 7.0 / 3.0, 1000.0, -300.0, 5000.0 };
    const Case cases[] = {
        { "notes, 900 wide", { 900, 140, false, 40.0 }, steps },
        { "notes, 4000 wide", { 4000, 140, false, 40.0 }, steps },
        { "chords, 900 wide", { 900, 280, true, 40.0 }, steps },
        { "chords, 4000 wide", { 4000, 300, true, 40.0 }, steps },
        { "notes zoomed in", { 900, 140, false, 40.0 * 1.15 * 1.15 * 1.15 }, steps },
        { "chords zoomed out", { 1234, 200, true, 40.0 / 1.15 / 1.15 }, steps },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuillaneProcessor processor;
        addSong (processor, c.view.chords, 400);
        auto editor = editorOf (processor);
        editor->setSize (c.view.width, c.view.height);
        editor->chordMode = c.view.chords;
        editor->pixelsPerBeat = c.view.zoom;

        auto playhead = 40.0;
        setPlaying (processor, playhead);
        editor->timerCallback();
        render (*editor);
        ASSERT_GT (editor->laneTiles.numTiles(), 0u) << "the following lane is shown from tiles";

        for (const auto pixels : c.steps)
        {
            SCOPED_TRACE (pixels);
            playhead += pixels / c.view.zoom;
            setPlaying (processor, playhead);
            editor->timerCallback();
            EXPECT_EQ (countDifferentPixels (freshPaint (processor, *editor), render (*editor)), 0);
        }
    }
}

// Whatever else changes while the view follows shows at the next repaint exactly as a
// first paint shows it, and the lane goes on moving from there.
TEST (FollowingLane, ChangesWhileFollowingLookAsAFirstPaint)
{
    for (const auto chords : { false, true })
    {
        SCOPED_TRACE (chords ? "chords" : "notes");
        QuillaneProcessor processor;
        addSong (processor, chords, 300);
        auto editor = editorOf (processor);
        editor->setSize (900, 200);
        editor->chordMode = chords;

        auto playhead = 30.0;
        const auto play = [&] (double quarterNotes)
        {
            playhead += quarterNotes;
            setPlaying (processor, playhead);
        };

        struct Change { const char* what; std::function<void()> apply; };
        const Change changes[] = {
            { "nothing", [] {} },
            { "a note's text in view", [&] { processor.setNoteText (70, "Edited while playing"); } },
            { "a note added in view", [&] { processor.addNote ("Added", chords, playhead + 1.3); } },
            { "a note added ahead", [&] { processor.addNote ("Ahead", chords, playhead + 19.77); } },
            { "a note moved", [&] { processor.setNotePosition (75, playhead + 2.05); } },
            { "a note removed", [&] { processor.removeNote (72); } },
            { "the selection", [&] { editor->selectedIndex = 80; } },
            { "the selection moved on", [&] { editor->selectedIndex = 81; } },
            { "the playhead alone", [&] { play (0.001); } },
            { "the playhead onto the next chord", [&] { play (0.43); } },
            { "zoomed in", [&] { editor->pixelsPerBeat *= 1.15; } },
            { "zoomed out", [&] { editor->pixelsPerBeat /= 1.15 * 1.15; } },
            { "resized", [&] { editor->setSize (4000, 260); } },
            { "resized back", [&] { editor->setSize (900, 140); } },
            { "the time signature", [&] { const juce::ScopedLock lock (processor.transportLock); processor.transport.timeSigNumerator = 3; } },
            { "a note dragged", [&] { editor->dragIndex = 90; } },
            { "the drag over", [&] { editor->dragIndex = -1; } },
        };

        setPlaying (processor, playhead);
        editor->timerCallback();
        render (*editor);

        for (const auto& change : changes)
        {
            SCOPED_TRACE (change.what);
            change.apply();
            editor->timerCallback();
            EXPECT_EQ (countDifferentPixels (freshPaint (processor, *editor), render (*editor)), 0);

            // The next frame reuses what this one drew.
            play (0.077);
            editor->timerCallback();
            EXPECT_EQ (countDifferentPixels (freshPaint (processor, *editor), render (*editor)), 0) << "a frame later";
        }
    }
}

// The following view starts on a whole pixel, as near as can be to where it follows
// the playhead, so that the lane moves by whole pixels.
TEST (FollowingLane, TheViewFollowsOnWholePixels)
{
    QuillaneProcessor processor;
    auto editor = editorOf (processor);

    struct Case { double playhead, zoom; int width; bool chords; };
    const Case cases[] = {
        { 100.0 + 0.37 / 40.0, 40.0, 900, false },
        { 37.123456, 40.0 * 1.15, 900, false },
        { 512.987, 40.0 / 1.15, 4000, true },
        { 1.0e5 - 0.001, 400.0, 1234, true },
        { 9.99, 6.0, 400, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.playhead);
        editor->setSize (c.width, 140);
        editor->pixelsPerBeat = c.zoom;
        editor->chordMode = c.chords;
        setPlaying (processor, c.playhead);
        editor->timerCallback();

        const auto column = editor->viewStartPpq * c.zoom;
        const auto wanted = LaneGeometry::followViewStart (c.playhead, c.width, c.zoom, c.chords) * c.zoom;
        EXPECT_NEAR (column, std::round (column), 1.0e-6);
        EXPECT_LE (std::abs (column - wanted), 0.5 + 1.0e-6);
    }
}
