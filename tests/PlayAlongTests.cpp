/*
 * Pins down the play-along view from its choice of chords to its pixels. momentAt picks the
 * sounding and the coming chord, the section and the beat count for a playhead position; layOut
 * turns the lane and two chord texts into boxes and font sizes; paint draws the result. The
 * rendering tests paint into an image and call layOut with the same lane to learn where to look.
 * The last tests switch the view on in a live editor and check that an open edit is committed,
 * that input meant for the hidden labels changes nothing, and that undo still works.
 */
#include "EditorFixture.h"
#include "editor/LaneGeometry.h"
#include "editor/MoreMenu.h"
#include "editor/PlayAlongView.h"

#include <cmath>
#include <functional>

namespace
{
    const juce::Colour background (0xff1b1b22), ruler (0xff26262f), blue (0xff4fa3ff), grey (0xff8a8fa3);
    // A passed mark shows as grey at 30 percent over the background, about (60, 62, 73), so the
    // tests look for the blended colour and not for grey itself.
    const auto passedMark = background.overlaidWith (grey.withAlpha (0.3f));

    bool near (juce::Colour a, juce::Colour b)
    {
        // Two steps of slack per channel absorb the rounding of blending; alpha is not compared.
        const auto close = [] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) <= 2; };
        return close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen()) && close (a.getBlue(), b.getBlue());
    }

    /** How near to white a pixel is: its darkest channel, so that the blue of the lane does not count. */
    float whiteness (juce::Colour c)
    {
        // White gives 1, the lane's blue 79 / 255 = 0.31 and the background 27 / 255 = 0.11.
        // Thresholds from 0.45 up therefore see text but not blue marks.
        return (float) juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) / 255.0f;
    }

    float maxWhiteness (const juce::Image& image, juce::Rectangle<int> area)
    {
        float most = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                most = juce::jmax (most, whiteness (image.getPixelAt (x, y)));
        return most;
    }

    /** The columns in which some pixel of the rows given is at least that white. */
    juce::Range<int> brightColumns (const juce::Image& image, juce::Range<int> rows, float atLeast)
    {
        int first = -1, last = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = rows.getStart(); y < rows.getEnd(); ++y)
                if (whiteness (image.getPixelAt (x, y)) >= atLeast)
                {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        // The end is one past the last bright column, and dark columns in between are included.
        // With none found the range is -1 to 0, so a check that wants text far to the right fails.
        return { first, last + 1 };
    }

    /** Runs of one colour along a row, counted: how many marks of that colour the row crosses. */
    int runsOf (const juce::Image& image, int y, juce::Colour colour)
    {
        int runs = 0;
        bool inside = false;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto match = near (image.getPixelAt (x, y), colour);
            // Only the step from a non-matching to a matching pixel counts, so a mark many pixels
            // wide adds one. Two marks need at least one pixel of another colour between them to
            // count as two.
            runs += match && ! inside ? 1 : 0;
            inside = match;
        }
        return runs;
    }

    juce::Rectangle<float> laneOf (int width, int height)
    {
        return { 0.0f, (float) LaneGeometry::rulerHeight, (float) width,
                 (float) (height - LaneGeometry::rulerHeight - LaneGeometry::toolbarHeight) };
    }

    /** The window as the editor paints it with the view on, less the grid and playhead. */
    juce::Image render (int width, int height, const std::vector<Note>& notes, double playhead, int numerator = 4, int denominator = 4)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (background);
        g.setColour (ruler);
        g.fillRect (0.0f, 0.0f, (float) width, (float) LaneGeometry::rulerHeight);
        // The view is painted last, so anything it drew over the ruler or toolbar band would show
        // in the finished image.
        PlayAlongView::paint (g, laneOf (width, height), notes, playhead, numerator, denominator);
        return image;
    }

    void expectBandsUntouched (const juce::Image& image)
    {
        // Looks at the two rows that border the lane, the ruler's last and the toolbar's first,
        // where drawing that spills out of the lane would land first. The toolbar row is expected
        // in the background colour because render draws no toolbar.
        for (int x = 0; x < image.getWidth(); x += 7)
        {
            EXPECT_TRUE (near (image.getPixelAt (x, LaneGeometry::rulerHeight - 1), ruler)) << "ruler at " << x;
            EXPECT_TRUE (near (image.getPixelAt (x, image.getHeight() - LaneGeometry::toolbarHeight), background))
                << "toolbar at " << x;
        }
    }
}

//==============================================================================
TEST (PlayAlongMoment, CurrentNextSectionAndBeats)
{
    // The list is not in time order, so a result is right only if the search goes by position and
    // not by index. The trailing numbers are the indices the cases below expect.
    const std::vector<Note> notes {
        { 0.0,  "C",      true },   // 0
        { 4.0,  "F",      true },   // 1
        { 4.0,  "G",      true },   // 2: same place as F, later index: G sounds
        { 10.0, "Am",     true },   // 3
        { -2.0, "Dm",     true },   // 4: negative, and last in the list
        { -4.0, "Intro",  false },  // 5
        { 0.0,  "Verse",  false },  // 6
        { 10.0, "Chorus", false },  // 7
    };

    struct Case { double playhead; int numerator, denominator; int current, next, section, beats, passed; };
    // A beat lasts 4 / denominator quarter notes, and a started beat gets a mark. In 2/2 at 7, the
    // chords at 4 and 10 are 6 apart: 6 / 2 = 3 marks, and 3 / 2 rounds down to 1 passed. Before
    // the first chord the count starts at the playhead: from -5 to the chord at -2 is 3 beats.
    // With a denominator of 0 or a numerator of -3 the chords are still found, but there are no
    // marks.
    const Case cases[] = {
        { -5.0,       4, 4,  -1,  4, -1, 3, 0 },   // before the first chord: count-in beats
        { -4.0,       4, 4,  -1,  4,  5, 2, 0 },
        { -2.0000005, 4, 4,   4,  0,  5, 2, 0 },   // a hair before a chord is at it
        { -1.0,       4, 4,   4,  0,  5, 2, 1 },
        { 0.0,        4, 4,   0,  2,  6, 4, 0 },
        { 3.5,        4, 4,   0,  2,  6, 4, 3 },
        { 4.0,        4, 4,   2,  3,  6, 6, 0 },
        { 9.99,       4, 4,   2,  3,  6, 6, 5 },
        { 10.0,       4, 4,   3, -1,  7, 0, 0 },   // after the last chord: only the current one
        { 1000.0,     4, 4,   3, -1,  7, 0, 0 },
        { 4.0,        3, 4,   2,  3,  6, 6, 0 },   // the numerator does not change the beat
        { 0.0,        6, 8,   0,  2,  6, 8, 0 },   // eighth-note beats
        { 3.5,        6, 8,   0,  2,  6, 8, 7 },
        { 5.0,        7, 8,   2,  3,  6, 12, 2 },
        { 7.0,        2, 2,   2,  3,  6, 3, 1 },   // half-note beats
        { 9.99,       4, 1,   2,  3,  6, 2, 1 },   // a span of one and a half beats takes two marks
        { -5.0,       6, 8,  -1,  4, -1, 6, 0 },
        { 0.0,        4, 0,   0,  2,  6, 0, 0 },   // no beat: no marks
        { 0.0,       -3, 4,   0,  2,  6, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto m = PlayAlongView::momentAt (notes, c.playhead, c.numerator, c.denominator);
        const auto where = juce::String (c.playhead) + " in " + juce::String (c.numerator) + "/" + juce::String (c.denominator);
        EXPECT_EQ (m.currentChord, c.current) << where;
        EXPECT_EQ (m.nextChord, c.next) << where;
        EXPECT_EQ (m.section, c.section) << where;
        EXPECT_EQ (m.beats, c.beats) << where;
        EXPECT_EQ (m.beatsPassed, c.passed) << where;
    }
}

TEST (PlayAlongMoment, NothingToShow)
{
    const std::vector<Note> textOnly { { 0.0, "Intro", false }, { 8.0, "Verse", false } };

    struct Case { std::vector<Note> notes; double playhead; int section; };
    // -1 stands for none. At 4 the text at 0 holds although another follows at 8; at -1 no text
    // has been reached yet.
    const Case cases[] = {
        { {}, 0.0, -1 },
        { textOnly, 4.0, 0 },
        { textOnly, -1.0, -1 },
        { { { std::nan (""), "C", true } }, 0.0, -1 },   // a position that is no number is nowhere
    };

    for (const auto& c : cases)
    {
        const auto m = PlayAlongView::momentAt (c.notes, c.playhead, 4, 4);
        EXPECT_EQ (m.currentChord, -1);
        EXPECT_EQ (m.nextChord, -1);
        EXPECT_EQ (m.section, c.section);
        EXPECT_EQ (m.beats, 0);
    }
}

TEST (PlayAlongMoment, FarChordsKeepTheCountBounded)
{
    // The chords are 2.0e300 quarter notes apart, far more than an int can hold, and converting
    // such a double to int is undefined in C++. The count has to be limited before the conversion
    // and still stay above the beats passed.
    const std::vector<Note> notes { { -1.0e300, "C", true }, { 1.0e300, "G", true } };
    const auto m = PlayAlongView::momentAt (notes, 0.0, 4, 4);
    EXPECT_EQ (m.currentChord, 0);
    EXPECT_EQ (m.nextChord, 1);
    EXPECT_GT (m.beats, 1000);
    EXPECT_LT (m.beatsPassed, m.beats);
}

TEST (PlayAlongMoment, MarksThatStartABar)
{
    struct Case { double firstBeat; int numerator, denominator; std::vector<int> barStarts; };
    // Mark k lies at firstBeat + k * 4 / denominator, and a bar starts at each multiple of its
    // length counted from 0. With the first beat at 1 in 3/4, marks 2 and 5 lie at 3 and 6. In 6/8
    // the step is 0.5 and the bar is 3 long, so mark 6 is the next start.
    const Case cases[] = {
        { 0.0, 4, 4, { 0, 4 } },
        { 2.0, 4, 4, { 2, 6 } },
        { 0.0, 6, 8, { 0, 6 } },    // a 6/8 bar is six eighths
        { 1.0, 3, 4, { 2, 5 } },
        { 0.5, 4, 4, {} },          // off the beat grid: no bar starts on a mark
        { -4.0, 4, 4, { 0, 4 } },
    };

    for (const auto& c : cases)
    {
        // The moment is filled in by hand with the two fields set here, so this test does not
        // depend on momentAt.
        PlayAlongView::Moment m;
        m.firstBeatPpq = c.firstBeat;
        m.beatLength = 4.0 / c.denominator;
        std::vector<int> found;
        for (int mark = 0; mark < 8; ++mark)
            if (PlayAlongView::markStartsBar (m, mark, c.numerator))
                found.push_back (mark);
        EXPECT_EQ (found, c.barStarts) << c.firstBeat << " in " << c.numerator << "/" << c.denominator;
    }
}

//==============================================================================
TEST (PlayAlongLayout, FontsFollowTheLaneAndLongSymbolsFit)
{
    struct Size { int width, height; };
    // Keep these from small to large: through lastFont the loop expects the font to grow from one
    // size to the next.
    const Size sizes[] = { { 400, 100 }, { 900, 140 }, { 1800, 280 }, { 4000, 400 } };
    const juce::String longSymbol ("C7(b9,#11,b13)/Bb"), longer ("Ebmaj13(#11,b9,#9)/Bb");

    float lastFont = 0.0f;

    for (const auto& size : sizes)
    {
        const auto lane = laneOf (size.width, size.height);
        const auto where = juce::String (size.width) + "x" + juce::String (size.height);

        const auto shortOnes = PlayAlongView::layOut (lane, "Am7", "D7");
        EXPECT_GT (shortOnes.currentFontHeight, lane.getHeight() * 0.45f) << where;
        EXPECT_GT (shortOnes.currentFontHeight, lastFont) << where;
        EXPECT_FLOAT_EQ (shortOnes.nextFontHeight, shortOnes.currentFontHeight * 0.5f) << where;
        EXPECT_LT (shortOnes.currentX + shortOnes.currentWidth, shortOnes.nextBar.getX()) << where;
        lastFont = shortOnes.currentFontHeight;

        // Both orders, because either chord may be the one that needs shrinking, and then one text
        // alone on either side, as after the last chord and before the first.
        for (const auto& texts : { std::pair { longSymbol, longer }, std::pair { longer, longSymbol },
                                   std::pair { longer, juce::String() }, std::pair { juce::String(), longer } })
        {
            const auto l = PlayAlongView::layOut (lane, texts.first, texts.second);
            const auto what = where + " " + texts.first + " | " + texts.second;

            if (texts.first.isNotEmpty())
            {
                EXPECT_LE (l.currentX + l.currentWidth, lane.getRight()) << what;
                // A wide lane may hold a long symbol at full size, so equal is allowed.
                EXPECT_LE (l.currentFontHeight, shortOnes.currentFontHeight) << what;
            }

            if (texts.second.isNotEmpty())
            {
                EXPECT_LE (l.nextX + l.nextWidth, lane.getRight()) << what;
                if (texts.first.isNotEmpty())
                {
                    EXPECT_LT (l.currentX + l.currentWidth, l.nextBar.getX()) << what;
                }
            }

            for (const auto& r : { l.section, l.beatRow, l.currentBar, l.nextBar })
            {
                if (! r.isEmpty())
                {
                    EXPECT_TRUE (lane.contains (r)) << what;
                }
            }
        }
    }
}

//==============================================================================
TEST (PlayAlongRendering, ThreeWindowSizes)
{
    // Am7 from bar 1 to bar 3, D7(b9) from there; the playhead in beat 3 of Am7.
    const std::vector<Note> notes {
        { 0.0, "Chorus", false },
        { 0.0, "Am7", true },
        { 8.0, "D7(b9)", true },
        { 16.0, "Gmaj7", true },
    };

    struct Size { int width, height; };
    for (const auto size : { Size { 400, 100 }, Size { 1800, 280 }, Size { 4000, 400 } })
    {
        const auto where = juce::String (size.width) + "x" + juce::String (size.height);
        const auto image = render (size.width, size.height, notes, 2.5);
        EditorFixture::keep (image, "play-along-" + where);

        const auto lane = laneOf (size.width, size.height);
        // The texts have to be the ones paint picks at this playhead, or the boxes would not match
        // the image.
        const auto layout = PlayAlongView::layOut (lane, "Am7", "D7(b9)");
        const auto rows = [] (float top, float height) { return juce::Range<int> ((int) top, (int) (top + height)); };

        expectBandsUntouched (image);

        // The accent bars in the lane's active and other chord colours.
        EXPECT_TRUE (near (image.getPixelAt ((int) layout.currentBar.getCentreX(), (int) layout.currentBar.getCentreY()), blue)) << where;
        EXPECT_TRUE (near (image.getPixelAt ((int) layout.nextBar.getCentreX(), (int) layout.nextBar.getCentreY()), grey)) << where;

        // The current chord in white across its measured width, the next one dimmed beside it.
        const auto chordRows = rows (layout.baseline - layout.currentFontHeight * 0.7f, layout.currentFontHeight * 0.7f);
        // 0.95 is above what the dimmed next chord may reach, so the range found belongs to the
        // current chord alone. The rows stop at the baseline, which leaves out whatever hangs
        // below it.
        const auto current = brightColumns (image, chordRows, 0.95f);
        // The ink may begin and end a little inside the measured width, so the slack grows with
        // the font.
        EXPECT_NEAR (current.getStart(), layout.currentX, layout.currentFontHeight * 0.15f) << where;
        EXPECT_NEAR (current.getEnd(), layout.currentX + layout.currentWidth, layout.currentFontHeight * 0.15f) << where;
        const auto nextBox = juce::Rectangle<float> (layout.nextX, layout.baseline - layout.nextFontHeight,
                                                     layout.nextWidth, layout.nextFontHeight).toNearestInt();
        // The two bounds together mean dimmed: over 0.45 is more than the blue of a mark gives,
        // and under 0.7 rules out the white of the current chord.
        EXPECT_GT (maxWhiteness (image, nextBox), 0.45f) << where;
        EXPECT_LT (maxWhiteness (image, nextBox), 0.7f) << where;

        // The section above, small and dimmer than the chord.
        const auto section = maxWhiteness (image, layout.section.toNearestInt());
        EXPECT_GT (section, 0.55f) << where;
        EXPECT_LT (section, 0.8f) << where;

        // Eight beats to D7(b9), two of them passed.
        const auto markRow = (int) layout.beatRow.getCentreY();
        // At 2.5 the third beat is under way but not over, so its mark is still blue and the split
        // is 2 and 6, not 3 and 5.
        EXPECT_EQ (runsOf (image, markRow, passedMark), 2) << where;
        EXPECT_EQ (runsOf (image, markRow, blue), 6) << where;
    }
}

TEST (PlayAlongRendering, LongSymbolsShrinkInsteadOfBeingCut)
{
    const std::vector<Note> notes { { 0.0, "C7(b9,#11,b13)/Bb", true }, { 4.0, "Ebmaj13(#11,b9,#9)/Bb", true } };

    // Both chords shown, then the second alone as the current one.
    for (const auto playhead : { 1.0, 5.0 })
    {
        const auto image = render (400, 100, notes, playhead);
        EditorFixture::keep (image, "play-along-long-symbols-" + juce::String (playhead));
        expectBandsUntouched (image);

        // Text reaches the right part of the lane but stops short of its edge.
        const auto columns = brightColumns (image, { 26, 74 }, 0.45f);
        EXPECT_GT (columns.getEnd(), 300) << playhead;
        EXPECT_LT (columns.getEnd(), 398) << playhead;
    }
}

TEST (PlayAlongRendering, ManyBeatsShowTheComingOnesAndACount)
{
    // 64 bars of one chord: more beat marks than a small window holds.
    const std::vector<Note> notes { { 0.0, "E", true }, { 256.0, "A", true } };
    const auto image = render (400, 100, notes, 10.0);
    EditorFixture::keep (image, "play-along-many-beats");

    const auto layout = PlayAlongView::layOut (laneOf (400, 100), "E", "A");
    const auto markRow = (int) layout.beatRow.getCentreY();
    const auto shown = runsOf (image, markRow, blue);
    // Ten of the 256 beats are over, so 246 are to come; fewer marks than that means the row was
    // cut to what fits.
    EXPECT_GT (shown, 10);
    EXPECT_LT (shown, 246);
    EXPECT_EQ (runsOf (image, markRow, passedMark), 0);    // the window starts at the playhead's beat
    // Blue marks reach only 0.31, so 0.55 at the row's right end has to come from something
    // lighter, the count.
    EXPECT_GT (maxWhiteness (image, { 330, (int) layout.beatRow.getY(), 68, (int) layout.beatRow.getHeight() }), 0.55f);
}

TEST (PlayAlongRendering, BeforeTheFirstChordAndAfterTheLast)
{
    const std::vector<Note> notes { { 0.0, "Am7", true }, { 8.0, "D7", true } };

    struct Case { double playhead; const char* name; bool currentShown, nextShown; int beatsToCome; };
    // At -3 the chord at 0 is 3 beats off and none is passed, as the count begins at the playhead.
    // At 9 the chord at 8 is the last, so there is no change to count down to.
    const Case cases[] = {
        { -3.0, "play-along-count-in", false, true, 3 },   // the first chord as the next, three beats away
        { 9.0,  "play-along-last-chord", true, false, 0 },
    };

    for (const auto& c : cases)
    {
        const auto image = render (900, 140, notes, c.playhead);
        EditorFixture::keep (image, c.name);
        expectBandsUntouched (image);

        const auto layout = PlayAlongView::layOut (laneOf (900, 140), c.currentShown ? "Am7" : "", c.nextShown ? "Am7" : "");
        const auto bar = c.currentShown ? layout.currentBar : layout.nextBar;
        EXPECT_TRUE (near (image.getPixelAt ((int) bar.getCentreX(), (int) bar.getCentreY()), c.currentShown ? blue : grey)) << c.name;

        const auto textBox = c.currentShown ? juce::Rectangle<float> (layout.currentX, layout.baseline - layout.currentFontHeight * 0.6f,
                                                                      layout.currentWidth, layout.currentFontHeight * 0.6f)
                                            : juce::Rectangle<float> (layout.nextX, layout.baseline - layout.nextFontHeight * 0.6f,
                                                                      layout.nextWidth, layout.nextFontHeight * 0.6f);
        const auto text = maxWhiteness (image, textBox.toNearestInt());
        // Whiteness cannot exceed 1, so 1.01 sets no upper limit for the current chord, while the
        // next one has to stay dimmed.
        EXPECT_GT (text, c.currentShown ? 0.95f : 0.45f) << c.name;
        EXPECT_LT (text, c.currentShown ? 1.01f : 0.7f) << c.name;

        // Nothing right of what is shown, and marks only while a change is coming.
        const auto end = c.currentShown ? layout.currentX + layout.currentWidth : layout.nextX + layout.nextWidth;
        // The search starts 4 pixels past the text to clear its soft edge. The limit of 0.2 lies
        // between the background at 0.11 and blue at 0.31, so a stray mark fails it as well as
        // text.
        EXPECT_LT (maxWhiteness (image, { (int) end + 4, 26, 900 - (int) end - 4, 88 }), 0.2f) << c.name;
        const auto markRow = (int) layout.beatRow.getCentreY();
        EXPECT_EQ (runsOf (image, markRow, blue), c.beatsToCome) << c.name;
        EXPECT_EQ (runsOf (image, markRow, passedMark), 0) << c.name;
    }
}

//==============================================================================
struct PlayAlongEditing : EditorFixture
{
    // Returns whether the editor used the key. Declaring this press hides the fixture's mouse
    // versions, which is why the using line has to bring them back.
    bool press (const juce::KeyPress& k) { return editor->keyPressed (k); }
    using EditorFixture::press;

    // The menu item toggles: the same call puts the labels back when the view is already on.
    void showPlayAlong() { editor->handleMoreMenuResult (MoreMenu::playAlongView); }
};

TEST_F (PlayAlongEditing, TheHiddenLabelsAreNotEdited)
{
    processor.addNote ("Intro", false, 4.0);
    processor.addNote ("Verse", false, 8.0);
    // The tick takes the processor's notes into the editor's own list, so it has to come before a
    // label is clicked or edited.
    editor->timerCallback();

    // One step to undo, and a selection that the view must not keep.
    editor->beginEditingNote (1, false);
    type ("Chorus");
    pressReturn();
    // At 40 pixels to the beat the note at 4 starts at x = 160, so 165 is on its label.
    click (165.0f, 46.0f);
    ASSERT_EQ (editor->selectedIndex, 0);

    showPlayAlong();
    ASSERT_TRUE (editor->playAlongView);
    EXPECT_EQ (editor->selectedIndex, -1);
    const auto before = notesOf (processor);
    const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    using K = juce::KeyPress;

    struct Case { const char* input; std::function<void()> act; };
    // The inputs run one after another on the same editor, so a selection or edit left behind by
    // one would also trip those after it.
    const Case cases[] = {
        { "click on a label", [&] { click (165.0f, 46.0f); } },
        { "click on the empty lane", [&] { click (600.0f, 70.0f); } },
        { "drag of a label", [&] { press (165.0f, 46.0f); drag (245.0f, 46.0f); release (245.0f, 46.0f); } },
        { "double click on a label", [&] { editor->mouseDoubleClick (mouseEvent (165.0f, 46.0f, {}, 2)); } },
        { "right click on a label", [&] { press (165.0f, 46.0f, rightButton); release (165.0f, 46.0f, rightButton); } },
        { "menu result of a label", [&] { editor->handleNoteMenuResult (2, 0, editor->notesViewGeneration); } },
        { "Tab", [&] { press (juce::KeyPress (K::tabKey)); } },
        { "Shift+Tab", [&] { press (juce::KeyPress (K::tabKey, juce::ModifierKeys::shiftModifier, 0)); } },
    };

    for (const auto& c : cases)
    {
        c.act();
        EXPECT_EQ (notesOf (processor), before) << c.input;
        EXPECT_EQ (editor->selectedIndex, -1) << c.input;
        EXPECT_EQ (editor->noteTextEditor, nullptr) << c.input;
        EXPECT_EQ (editor->dragIndex, -1) << c.input;
        // The call returns true if a menu was open, so it checks that none was and closes one that
        // should not be there.
        EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << c.input;

        // The keys that act on the selected note, after each input that might have selected one.
        for (const auto code : { K::deleteKey, K::backspaceKey, K::leftKey, K::rightKey, K::returnKey, K::F2Key })
        {
            const juce::KeyPress key (code);
            press (key);
            EXPECT_EQ (notesOf (processor), before) << c.input << ", then " << key.getTextDescription();
            EXPECT_EQ (editor->noteTextEditor, nullptr) << c.input << ", then " << key.getTextDescription();
        }
    }

    // The history still works from the keys and the menu.
    EXPECT_TRUE (press (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    // Undo brings back Verse only if the inputs above recorded no step of their own; otherwise it
    // would take back theirs first.
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { { 4.0, "Intro", false }, { 8.0, "Verse", false } }));
    editor->handleMoreMenuResult (MoreMenu::redo);
    EXPECT_EQ (notesOf (processor), before);

    // Off again, a click selects as before.
    showPlayAlong();
    ASSERT_FALSE (editor->playAlongView);
    click (165.0f, 46.0f);
    EXPECT_EQ (editor->selectedIndex, 0);
}

TEST_F (PlayAlongEditing, TurningItOnCommitsTheOpenEdit)
{
    processor.addNote ("Intro", false, 4.0);
    editor->timerCallback();

    for (const bool isNew : { false, true })
    {
        if (isNew)
            editor->addNoteAt (12.0);
        else
            editor->beginEditingNote (0, false);

        type (isNew ? "Coda" : "Intro, 8 bars");
        showPlayAlong();
        EXPECT_EQ (editor->noteTextEditor, nullptr) << isNew;
        EXPECT_EQ (editor->editingIndex, -1) << isNew;
        // In the first pass the only note is also the last, and in the second the new one at 12
        // lies behind the one at 4, so back() finds the edited note both times.
        EXPECT_EQ (notesOf (processor).back().text, isNew ? "Coda" : "Intro, 8 bars") << isNew;
        // Off again, so the next pass starts its edit with the labels shown.
        showPlayAlong();
    }

    EXPECT_EQ (notesOf (processor), (std::vector<Note> { { 4.0, "Intro, 8 bars", false }, { 12.0, "Coda", false } }));
    editor->undo();
    editor->undo();
    EXPECT_EQ (notesOf (processor), (std::vector<Note> { { 4.0, "Intro", false } })) << "each commit was its own step";
}
