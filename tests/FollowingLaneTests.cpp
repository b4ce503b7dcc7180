#include "TestHelpers.h"
#include "editor/LaneGeometry.h"
#include "editor/LaneTiles.h"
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

// The chord at the playhead changes several times a second while the host plays, and
// chord labels are wide: its highlight moves on without drawing the lane again, and the
// lane looks at every step as a first paint there does.
TEST (FollowingLane, TheHighlightMovesOnWithoutDrawingTheLaneAgain)
{
    struct Case { const char* name; View view; double from, step; };
    const Case cases[] = {
        { "crowded chords, 900 wide", { 900, 280, true, 40.0 }, 1.5, 0.05 },
        { "crowded chords, 1234 wide zoomed out", { 1234, 200, true, 40.0 / 1.15 }, 4.0, 0.04 },
        { "spread chords, 4000 wide", { 4000, 300, true, 40.0 }, 35.0, 0.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuillaneProcessor processor;
        addSong (processor, true, 400);
        auto editor = editorOf (processor);
        editor->setSize (c.view.width, c.view.height);
        editor->chordMode = true;
        editor->pixelsPerBeat = c.view.zoom;

        auto playhead = c.from;
        setPlaying (processor, playhead);
        editor->timerCallback();
        render (*editor);
        auto changes = 0;

        // The latest chord at or before the playhead, as the lane highlights it.
        const auto sounding = [&]
        {
            const auto notes = notesOf (processor);
            auto found = notes.end();

            for (auto it = notes.begin(); it != notes.end(); ++it)
                if (it->chord && it->ppq <= playhead && (found == notes.end() || it->ppq >= found->ppq))
                    found = it;

            return found == notes.end() ? -1 : (int) (found - notes.begin());
        };

        for (int frame = 0; frame < 30; ++frame)
        {
            SCOPED_TRACE (frame);
            const auto before = editor->laneTiles.numDrawn();
            const auto soundingBefore = sounding();
            playhead += c.step;
            setPlaying (processor, playhead);
            editor->timerCallback();
            const auto picture = render (*editor);
            changes += sounding() != soundingBefore ? 1 : 0;

            // A frame draws at most the one tile the view moves into.
            EXPECT_LE (editor->laneTiles.numDrawn() - before, 1u);
            EXPECT_EQ (countDifferentPixels (freshPaint (processor, *editor), picture), 0);
        }

        EXPECT_GE (changes, 5) << "the highlight moves on often";
    }
}

// While following, the sounding chord keeps its place in the drawing order: a later chord
// whose label lies over it still covers it, as in a still view.
TEST (FollowingLane, ALaterChordStillCoversTheSoundingOne)
{
    for (const auto following : { false, true })
    {
        SCOPED_TRACE (following ? "following a playing host" : "still");
        QuillaneProcessor processor;
        processor.addNote ("WWWWWWWWWWWW", true, 0.0);
        processor.addNote ("G", true, 1.0);
        auto editor = editorOf (processor);
        editor->setSize (900, 280);
        editor->chordMode = true;
        editor->followPlayhead = following;

        {
            const juce::ScopedLock lock (processor.transportLock);
            processor.transport.ppqPosition = 0.5;
            processor.transport.isPlaying = following;
        }

        editor->timerCallback();
        const auto picture = render (*editor);
        // The later chord's bar, a column inside it, over the sounding chord's text.
        const auto later = editor->noteLabelBounds (notesOf (processor)[1]);
        const auto x = (int) std::floor (later.getX()) + 1;
        auto covered = 0, rows = 0;

        for (auto y = (int) std::ceil (later.getY()) + 1; y < (int) later.getBottom() - 1; ++y, ++rows)
            covered += picture.getPixelAt (x, y).getARGB() == 0xff8a8fa3 ? 1 : 0;

        EXPECT_GT (rows, 10);
        EXPECT_EQ (covered, rows) << "the sounding chord's text shows through the later chord's bar";
    }
}

// Rows that every tile in view shows in one colour are filled rather than copied: the
// view looks the same as when every row is copied, whatever the tiles hold there.
TEST (FollowingLane, RowsFilledRatherThanCopiedLookAsCopied)
{
    constexpr int width = 300, height = 60, plainFrom = 40;
    const std::vector<Note> notes;
    const LanePicture::Content content { width, height, 0.0, 10.0, 4, 4, false, -1, -1, -1, &notes };
    const auto background = juce::Colour (0xff1b1b22);

    struct Case { const char* name; std::function<void (juce::Graphics&, juce::int64 left)> below; };
    const Case cases[] = {
        { "one colour", [] (juce::Graphics&, juce::int64) {} },
        { "one pixel apart", [] (juce::Graphics& g, juce::int64 left) { g.setColour (juce::Colours::white); g.fillRect ((int) (203 - left), height - 1, 1, 1); } },
        { "the first row apart", [] (juce::Graphics& g, juce::int64 left) { g.setColour (juce::Colours::red); g.fillRect ((int) (90 - left), plainFrom, 1, 1); } },
        { "another colour further on", [] (juce::Graphics& g, juce::int64 left)
          { g.setColour (juce::Colours::green); g.fillRect ((int) (448 - left), plainFrom, 200, height - plainFrom); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto drawTile = [&] (juce::Graphics& g, juce::int64 left)
        {
            g.fillAll (background);
            g.setColour (juce::Colours::white.withAlpha (0.5f));

            for (auto column = (left + 24) / 25 * 25; column < left + LaneTiles::tileWidth + 1; column += 25)
                g.drawVerticalLine ((int) (column - left), 0.0f, (float) plainFrom);

            c.below (g, left);
            return true;
        };
        const auto noOverlay = [] (int) { return juce::Range<double>(); };
        LaneTiles filled, copied;

        for (const juce::int64 first : { 0, 37, 150, 151, 260, 0 })
        {
            SCOPED_TRACE (first);
            juce::Image a (juce::Image::ARGB, width, height, true), b (juce::Image::ARGB, width, height, true);
            {
                juce::Graphics g (a);
                filled.paint (g, content, first, drawTile, -1, noOverlay, drawTile, plainFrom);
            }
            {
                juce::Graphics g (b);
                copied.paint (g, content, first, drawTile, -1, noOverlay, drawTile, height);
            }
            EXPECT_EQ (countDifferentPixels (a, b), 0);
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
