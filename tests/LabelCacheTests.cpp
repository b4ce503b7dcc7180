/*
 * Checks a cache of label widths and shaped texts, and the lane an editor paints with it, against
 * what comes out when nothing is kept or left out. Comparisons are exact: widths must be equal,
 * and two renderings of one scene may not differ in a single pixel. The first tests use the cache
 * alone. The later ones fill a processor with notes, create an editor from it, run its timer
 * callback by hand so that it takes over the processor's state, and paint it into an image. The
 * expected picture comes from a plain painter in one test and from a newly created editor in
 * another, while the last test counts cache entries.
 */
#include "TestHelpers.h"
#include "editor/LabelCache.h"
#include "editor/QuillaneEditor.h"

namespace
{
    const auto regular13 = juce::Font (juce::FontOptions (13.0f));
    const auto regular12_5 = juce::Font (juce::FontOptions (12.5f));
    const auto bold40 = juce::Font (juce::FontOptions (40.0f).withStyle ("Bold"));

    // Makes a new image on each call, because copies of a juce::Image share their pixels. The fill
    // is opaque and has the colour that countInkedPixels takes for background, so the two values
    // must change together.
    juce::Image blankImage()
    {
        juce::Image image (juce::Image::ARGB, 400, 80, true);
        // The temporary Graphics ends with this statement, so the fill is complete before the
        // image is returned.
        juce::Graphics (image).fillAll (juce::Colour (0xff1b1b22));
        return image;
    }

    // Calls the predicate once per pixel, row by row, and counts the hits. The predicate gets the
    // coordinates as well as the colour, which lets countDifferentPixels look up the same place in
    // a second image.
    template <typename Differs>
    int countPixels (const juce::Image& image, Differs&& differs)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += differs (x, y, image.getPixelAt (x, y)) ? 1 : 0;

        return count;
    }

    int countDifferentPixels (const juce::Image& a, const juce::Image& b)
    {
        // Only the area of the first image is walked, so both images should have the same size:
        // anything the second has beyond it would go uncounted.
        return countPixels (a, [&] (int x, int y, juce::Colour c) { return c != b.getPixelAt (x, y); });
    }

    int countInkedPixels (const juce::Image& image)
    {
        return countPixels (image, [] (int, int, juce::Colour c) { return c != juce::Colour (0xff1b1b22); });
    }

    // One call of drawText, with the colour it is drawn in. The colour goes to the Graphics and
    // not to the cache, so one cached arrangement has to serve whatever colour is set.
    struct DrawCase
    {
        const char* name;
        juce::Font font;
        juce::String text;
        juce::Rectangle<float> area;
        juce::Justification justification;
        bool useEllipses;
        juce::Colour colour;
    };
}

// The cache shapes a text once, at the origin, and moves it to each box it is
// drawn in: at any box it must give the framework's own pixels.
TEST (LabelCache, DrawsTheSamePixelsAsDrawText)
{
    // The boxes mostly start at fractions of a pixel, where a text moved by a rounded offset would
    // be smoothed differently from one shaped in place. Text that fits, text that is shortened,
    // text wider than its box and a box starting left of the image are all covered.
    const DrawCase cases[] = {
        { "note text", regular12_5, "Verse 2", { 86.37f, 38.0f, 41.6f, 16.0f }, juce::Justification::centredLeft, true, juce::Colours::black },
        { "note text shortened", regular12_5, juce::String::repeatedString ("Wide ", 30), { 6.5f, 38.0f, 208.0f, 16.0f }, juce::Justification::centredLeft, true, juce::Colours::black },
        { "chord text", bold40, "G#dim", { 109.25f, 32.0f, 130.7f, 64.0f }, juce::Justification::centredLeft, false, juce::Colours::white.withAlpha (0.55f) },
        { "chord text too wide, not shortened", bold40, "Cmaj7#11", { 20.0f, 0.0f, 50.0f, 70.0f }, juce::Justification::centredLeft, false, juce::Colours::white },
        { "bar number", juce::Font (juce::FontOptions (12.0f)), "128", { 3.0f, 2.0f, 40.0f, 22.0f }, juce::Justification::left, true, juce::Colours::white.withAlpha (0.7f) },
        { "hint", regular13, "Click the lane to drop a note   |   scroll to pan", { 0.0f, 26.0f, 400.0f, 28.0f }, juce::Justification::centred, true, juce::Colours::white.withAlpha (0.35f) },
        { "spaces and accents", regular13, "  F\xc3\xa9ine  ", { 300.9f, 10.1f, 90.0f, 20.0f }, juce::Justification::centredLeft, true, juce::Colours::red },
        { "a character from a fallback font", regular13, juce::String::fromUTF8 ("Intro \xe4\xb8\xad"), { 10.6f, 12.0f, 150.0f, 20.0f }, juce::Justification::centredLeft, true, juce::Colours::white },
        { "partly left of the image", bold40, "Dm", { -20.6f, 5.0f, 120.0f, 60.0f }, juce::Justification::centredLeft, false, juce::Colours::white },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new cache for each case, so that the counts below can be exactly 1.
        LabelCache cache;

        auto priming = blankImage();
        {
            // Shape the text at another place first, so the box below draws a cached arrangement.
            juce::Graphics g (priming);
            // The offset changes the fraction of a pixel too: the first box moves from x 86.37 to
            // 99.67 and from y 38.0 to 30.1. The moved boxes still reach into the 400 by 80 image,
            // which matters because a box outside the clip leaves no arrangement behind.
            cache.drawText (g, c.font, c.text, c.area + juce::Point<float> (13.3f, -7.9f), c.justification, c.useEllipses);
        }
        // Without a stored arrangement the drawing below would shape the text afresh and prove
        // nothing about reuse, so the test stops here if there is none.
        ASSERT_EQ (cache.numArrangements(), 1u);

        auto expected = blankImage();
        {
            // The inner scope ends the Graphics before the pixels are read, so that all drawing
            // has reached the image by then.
            juce::Graphics g (expected);
            g.setColour (c.colour);
            g.setFont (c.font);
            g.drawText (c.text, c.area, c.justification, c.useEllipses);
        }

        auto actual = blankImage();
        {
            juce::Graphics g (actual);
            g.setColour (c.colour);
            cache.drawText (g, c.font, c.text, c.area, c.justification, c.useEllipses);
        }

        // Still one entry after drawing at a second place, so the position of the box is not part
        // of what tells arrangements apart.
        EXPECT_EQ (cache.numArrangements(), 1u);
        // Two blank images would also be equal. Requiring more than 20 inked pixels makes sure
        // that the comparison below is about visible text.
        EXPECT_GT (countInkedPixels (expected), 20);
        EXPECT_EQ (countDifferentPixels (expected, actual), 0);
    }
}

TEST (LabelCache, WidthsAreThoseOfTheFramework)
{
    // "Verse" comes up in four fonts that differ in height, in style or in both. A cache that
    // looked at the text alone, or at text and height alone, would return a wrong width for one of
    // them.
    const struct { juce::Font font; juce::String text; } cases[] = {
        { regular13, "Verse" },
        { regular13, "..." },
        { regular13, "  padded  " },
        { regular13, juce::String::repeatedString ("W", 80) },
        { regular13, juce::String::fromUTF8 ("Intro \xe4\xb8\xad") },
        { bold40, "Fmaj7" },
        { bold40, "Verse" },
        { regular12_5, "Verse" },
        { juce::Font (juce::FontOptions (13.0f).withStyle ("Bold")), "Verse" },
    };

    // Shared by both passes: the first measures and stores, the second has to return the stored
    // values unchanged.
    LabelCache cache;

    for (int pass = 0; pass < 2; ++pass)
        for (const auto& c : cases)
            EXPECT_EQ (cache.textWidth (c.font, c.text), juce::GlyphArrangement::getStringWidth (c.font, c.text))
                << c.text << " at " << c.font.getHeight() << " " << c.font.getTypefaceStyle();

    // One entry per text and font: the second pass found them all.
    EXPECT_EQ (cache.numWidths(), std::size (cases));
}

TEST (LabelCache, EmptiesItselfWhenFull)
{
    // A limit of 3 entries is small enough to reach with single digits, and 1000 is the budget of
    // characters that the last step goes past.
    LabelCache cache (3, 1000);
    juce::Image image (juce::Image::ARGB, 100, 30, true);
    juce::Graphics g (image);

    // Fills both caches exactly to the limit. Reaching 3 must not empty them yet; only a fourth
    // text may.
    for (int i = 0; i < 3; ++i)
    {
        cache.textWidth (regular13, juce::String (i));
        cache.drawText (g, regular13, juce::String (i), { 0.0f, 0.0f, 50.0f, 20.0f }, juce::Justification::left, true);
    }

    EXPECT_EQ (cache.numWidths(), 3u);
    EXPECT_EQ (cache.numArrangements(), 3u);

    // A known text is found without growing; a new one empties that cache first.
    EXPECT_EQ (cache.textWidth (regular13, "1"), juce::GlyphArrangement::getStringWidth (regular13, "1"));
    // "1" was stored by the loop, so finding it must not count as a new text even though the cache
    // is full.
    EXPECT_EQ (cache.numWidths(), 3u);
    EXPECT_EQ (cache.textWidth (regular13, "new"), juce::GlyphArrangement::getStringWidth (regular13, "new"));
    // The three old widths are gone and "new" is stored after the emptying, which leaves 1. The
    // arrangements keep their 3, as the entry limit holds for each cache separately.
    EXPECT_EQ (cache.numWidths(), 1u);
    EXPECT_EQ (cache.numArrangements(), 3u);

    cache.drawText (g, regular13, "new", { 0.0f, 0.0f, 50.0f, 20.0f }, juce::Justification::left, true);
    // The same step for the arrangements: "new" is a fourth text there too, although its width is
    // already known.
    EXPECT_EQ (cache.numArrangements(), 1u);

    // Long texts empty both once their characters pass the budget.
    cache.textWidth (regular13, juce::String::repeatedString ("a", 990));
    // 990 characters are fewer than 1000, so the short texts stored before have to count as well:
    // 6 characters in each cache make 12, and 12 + 990 = 1002. The long text is stored after the
    // emptying, hence one width and no arrangement.
    EXPECT_EQ (cache.numWidths(), 1u);
    EXPECT_EQ (cache.numArrangements(), 0u);
}

TEST (LabelCache, ShapesNothingOutsideTheClip)
{
    LabelCache cache;
    juce::Image image (juce::Image::ARGB, 100, 30, true);
    juce::Graphics g (image);

    // The box starts half a pixel beyond the right edge of the 100 pixel wide image, so nothing of
    // it can show.
    cache.drawText (g, regular13, "far right", { 100.5f, 0.0f, 50.0f, 20.0f }, juce::Justification::left, true);
    // This box lies inside the image, so here it is the empty text alone that must keep an
    // arrangement from being stored.
    cache.drawText (g, regular13, "", { 0.0f, 0.0f, 50.0f, 20.0f }, juce::Justification::left, true);

    EXPECT_EQ (cache.numArrangements(), 0u);
}

namespace
{
    // Gives note i a text that depends only on i and its kind, so each run builds the same lane.
    // Some chord names repeat, so labels share cache entries, while others carry the index: i = 4
    // gives "Dm4" and i = 9 gives "Dm9". The empty texts make the painters show "..." instead.
    juce::String labelTextFor (int i, bool chord)
    {
        if (chord)
        {
            switch (i % 5)
            {
                case 0:  return {};
                case 1:  return "Cmaj7";
                case 2:  return "G#dim";
                case 3:  return "Fmaj7#11/C";
                default: return "Dm" + juce::String (i);
            }
        }

        switch (i % 6)
        {
            case 0:  return {};
            // The literal is split because a hex escape takes in every hex digit that follows it:
            // unsplit, the b and e of "ber" would become part of the escape.
            case 1:  return "\xc3\x9c" "ber " + juce::String (i);
            case 2:  return "  spaced " + juce::String (i) + "  ";
            case 3:  return "A very long description of section " + juce::String (i) + " that will not fit";
            case 4:  return "\xc3\x81\xcc\x8b\xcc\x8b tall " + juce::String (i); // accents stacked up out of the label
            default: return "Section " + juce::String (i);
        }
    }

    /** The lane as the plain drawing makes it: every label of the kind on show drawn in
        full, in the order of the notes, then the playhead. The fixtures show no grid. */
    void paintPlainly (juce::Graphics& g, const QuillaneEditor& editor)
    {
        // Takes the label boxes and the current state from the editor itself, so a difference
        // between the pictures comes from how the labels are painted and not from where they lie.
        // Colours, insets and fonts are written out here and must follow any change to the
        // editor's own drawing.
        const auto width = (float) editor.getWidth(), laneBottom = (float) editor.getHeight() - 26.0f;
        const auto& notes = editor.notesView;
        g.fillAll (juce::Colour (0xff1b1b22));
        g.setColour (juce::Colour (0xff26262f));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, width, 26.0f));

        // Index of the active chord, or -1 when there is none: the chord with the greatest
        // position at or before the playhead, with a tolerance of 0.000001. The >= lets the later
        // of two chords on one position win, so with 100 chords at 1.0 and the playhead at 1.0 it
        // is the last one.
        int active = -1;

        for (int i = 0; i < (int) notes.size(); ++i)
            if (editor.chordMode && notes[(size_t) i].chord && notes[(size_t) i].ppq <= editor.transport.ppqPosition + 0.000001
                && (active < 0 || notes[(size_t) i].ppq >= notes[(size_t) active].ppq))
                active = i;

        // Painted in list order, so a later label covers an earlier one wherever they overlap. The
        // dragged and the active label are not lifted to the front; only their colours differ.
        for (int i = 0; i < (int) notes.size(); ++i)
        {
            const auto& note = notes[(size_t) i];
            const auto r = editor.noteLabelBounds (note);

            // Leaves out notes of the other kind, the note being edited and labels wholly outside
            // the lane. A label that merely touches an edge is still drawn.
            if (note.chord != editor.chordMode || i == editor.editingIndex || r.getRight() < 0.0f || r.getX() > width)
                continue;

            const auto text = note.text.isEmpty() ? juce::String ("...") : note.text;
            const auto dragged = i == editor.dragIndex;

            if (! editor.chordMode)
            {
                g.setColour (juce::Colour (dragged ? 0xffffb454 : 0xff4fa3ff));
                g.fillRoundedRectangle (r, 4.0f);
                g.setColour (juce::Colours::black.withAlpha (0.5f));
                // The cast cuts the position to a whole pixel column, so a label at x 86.37 has
                // its line at 86. As the line belongs to its own note's turn, later labels can
                // cover it.
                g.drawVerticalLine ((int) r.getX(), r.getY(), laneBottom);
                g.setColour (juce::Colours::black);
                g.setFont (juce::FontOptions (12.5f));
                // The text box is the label less 6 pixels at each side and 2 at top and bottom. A
                // label 10 pixels wide would give a width of -2, which jmax raises to 0.
                g.drawText (text, juce::Rectangle<float> (r.getX() + 6.0f, r.getY() + 2.0f, juce::jmax (0.0f, r.getWidth() - 12.0f),
                                                          juce::jmax (0.0f, r.getHeight() - 4.0f)),
                            juce::Justification::centredLeft, true);
            }
            else
            {
                // Being dragged goes before being active, both for this bar and for the text
                // colour below.
                g.setColour (juce::Colour (dragged ? 0xffffb454 : i == active ? 0xff4fa3ff : 0xff8a8fa3));
                g.fillRect (r.getX(), r.getY(), 3.0f, r.getHeight());
                g.setColour (dragged ? juce::Colour (0xffffb454) : i == active ? juce::Colours::white : juce::Colours::white.withAlpha (0.55f));
                g.setFont (juce::FontOptions (editor.chordFontHeight()).withStyle ("Bold"));
                g.drawText (text, juce::Rectangle<float> (r.getX() + 9.0f, r.getY(), juce::jmax (0.0f, r.getRight() - (r.getX() + 9.0f)),
                                                          r.getHeight()),
                            juce::Justification::centredLeft, false);
            }
        }

        // The playhead comes after the loop, so it lies over the labels, and it is left out when
        // its position falls outside the width of the lane.
        const auto px = (float) editor.ppqToX (editor.transport.ppqPosition);

        if (px >= 0.0f && px <= width)
        {
            g.setColour (juce::Colours::red.withAlpha (0.85f));
            g.drawVerticalLine ((int) px, 0.0f, laneBottom);
            juce::Path head;
            head.addTriangle (px - 5.0f, 0.0f, px + 5.0f, 0.0f, px, 8.0f);
            g.fillPath (head);
        }
    }

    // One lane to compare. Note i lies at first + spacing * i, and the index fields take -1 for no
    // note.
    struct CrowdedLane
    {
        const char* name;
        bool chords;
        int count;
        double first, spacing; ///< positions of the notes of the kind on show
        // Copied to the editor's viewStartPpq, pixelsPerBeat and transport position. With a view
        // starting at 0, a playhead of -1.0 lies left of the lane and is not drawn.
        double viewStart, zoom, playhead;
        int dragIndex, editingIndex;
        juce::AffineTransform transform; ///< of the rendering, as on a display with another pixel density
        juce::Rectangle<int> clip;       ///< a part repainted alone, or all when empty
    };
}

// Labels hidden by the labels drawn after them are left out, in part or whole:
// the lane must look exactly as if every label were drawn in full.
TEST (LabelCache, CrowdedLanesLookAsIfEveryLabelWereDrawnInFull)
{
    using T = juce::AffineTransform;
    // The distance between labels is spacing times zoom: 0.2 * 40 gives 8 pixels, 0.01 gives 0.4
    // and 0.004 gives 0.16. The scaled and shifted cases put label edges on fractions of a device
    // pixel, where a covering label lets part of the one beneath shine through, so leaving that
    // one out could show.
    const CrowdedLane cases[] = {
        { "labels 8 px apart", false, 300, 0.0, 0.2, 0.0, 40.0, -1.0, -1, -1, {}, {} },
        { "fractional positions, one dragged", false, 400, 0.0, 0.137, 0.3711, 33.3, 2.0, 57, -1, {}, {} },
        { "almost stacked", false, 600, 0.0, 0.01, 0.0, 40.0, -1.0, 300, -1, {}, {} },
        { "all on one position", false, 200, 1.0, 0.0, 0.0, 40.0, -1.0, 150, -1, {}, {} },
        { "as dense as ten thousand on screen", false, 3000, 0.0, 0.004, 0.0, 40.0, 3.0, -1, -1, {}, {} },
        { "one being edited", false, 200, 0.0, 0.31, 1.25, 61.7, -1.0, -1, 12, {}, {} },
        { "far apart", false, 40, 0.0, 2.5, 0.0, 40.0, -1.0, 3, -1, {}, {} },
        { "at 150 percent", false, 300, 0.0, 0.2, 0.17, 40.0, -1.0, -1, -1, T::scale (1.5f), {} },
        { "at 60 percent", false, 300, 0.0, 0.2, 0.17, 40.0, -1.0, -1, -1, T::scale (0.6f), {} },
        { "at 200 percent", false, 300, 0.0, 0.05, 0.17, 40.0, -1.0, 40, -1, T::scale (2.0f), {} },
        { "moved by a fraction of a pixel", false, 300, 0.0, 0.05, 0.0, 40.0, -1.0, -1, -1, T::translation (0.37f, 0.5f), {} },
        { "a part repainted", false, 600, 0.0, 0.03, 0.0, 40.0, -1.0, -1, -1, {}, { 123, 30, 400, 60 } },
        { "chords 8 px apart", true, 200, 0.0, 0.2, 0.0, 40.0, -1.0, -1, -1, {}, {} },
        { "the active chord under later ones", true, 300, 1.0, 0.01, 0.0, 40.0, 2.005, -1, -1, {}, {} },
        { "chords on one position, the last active", true, 100, 1.0, 0.0, 0.0, 40.0, 1.0, -1, -1, {}, {} },
        { "a dragged chord under others", true, 200, 0.5, 0.05, 0.0, 40.0, 3.0, 50, -1, {}, {} },
        { "as dense as ten thousand chords on screen", true, 1500, 0.0, 0.004, 0.0, 40.0, 2.0, -1, 7, {}, {} },
        { "chords at 150 percent", true, 200, 0.0, 0.02, 0.0, 40.0, 1.0, -1, -1, T::scale (1.5f), {} },
        { "chords at 200 percent", true, 200, 0.0, 0.02, 0.0, 40.0, 1.0, 20, -1, T::scale (2.0f), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared before the editor so that it is destroyed after it: an editor refers to its
        // processor for as long as it lives.
        QuillaneProcessor processor;

        // Every ninth note is of the other kind, which is not drawn.
        for (int i = 0; i < c.count; ++i)
        {
            // The inequality works as an exclusive or. In a lane of plain notes, i = 8 becomes a
            // chord; in a lane of chords, i = 8 becomes a plain note.
            const auto chord = (i % 9 == 8) != c.chords;
            processor.addNote (labelTextFor (i, chord), chord, c.first + c.spacing * i);
        }

        std::unique_ptr<QuillaneEditor> editor (static_cast<QuillaneEditor*> (processor.createEditor()));
        // Comes before the assignments below, so that the callback cannot overwrite what the case
        // asks for.
        editor->timerCallback();
        editor->chordMode = c.chords;
        editor->viewStartPpq = c.viewStart;
        editor->pixelsPerBeat = c.zoom;
        editor->dragIndex = c.dragIndex;
        editor->editingIndex = c.editingIndex;
        editor->transport.timeSigNumerator = 0; // no grid: only the labels and the playhead over the bands
        editor->transport.ppqPosition = c.playhead;

        // The image reaches from the origin to the right and bottom of the transformed editor, so
        // a scale of 1.5 gives an image 1.5 times as large.
        const auto size = juce::Rectangle<float> ((float) editor->getWidth(), (float) editor->getHeight()).transformedBy (c.transform);
        const auto render = [&] (auto&& paint)
        {
            juce::Image image (juce::Image::ARGB, juce::roundToInt (size.getRight()), juce::roundToInt (size.getBottom()), true);
            juce::Graphics g (image);
            g.addTransform (c.transform);

            // Reduced after the transform is added, so the clip is given in the editor's
            // coordinates. An empty rectangle means no restriction here; passing it on would hide
            // everything.
            if (! c.clip.isEmpty())
                g.reduceClipRegion (c.clip);

            paint (g);
            return image;
        };

        const auto actual = render ([&] (juce::Graphics& g) { editor->paint (g); });
        const auto expected = render ([&] (juce::Graphics& g) { paintPlainly (g, *editor); });
        EXPECT_EQ (countDifferentPixels (expected, actual), 0);
    }
}

// The lane's picture is kept between repaints: whatever changes in what it shows must
// show at the next repaint, exactly as an editor that paints the lane for the first time.
TEST (LabelCache, ARepaintAfterAnyChangeLooksAsAFirstPaint)
{
    QuillaneProcessor processor;

    for (int i = 0; i < 40; ++i)
        processor.addNote (labelTextFor (i, i % 3 == 0), i % 3 == 0, 0.7 * i);

    // Sets the position in the processor, under the lock that guards its transport. The editor has
    // its own copy and sees the change only after its next timer callback.
    const auto setPlayhead = [&] (double ppq)
    {
        const juce::ScopedLock lock (processor.transportLock);
        processor.transport.ppqPosition = ppq;
        processor.transport.isPlaying = false;
    };

    setPlayhead (2.0);
    std::unique_ptr<QuillaneEditor> editor (static_cast<QuillaneEditor*> (processor.createEditor()));
    editor->followPlayhead = false;

    const auto render = [] (QuillaneEditor& e)
    {
        juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        juce::Graphics g (image);
        e.paint (g);
        return image;
    };

    // Paints the present state with an editor that has no earlier picture to reuse. Notes and
    // transport come from the shared processor, while size, mode, view and indices are copied from
    // the tested editor. View state added later that affects the lane has to be copied here too,
    // or the pictures will differ for that reason alone.
    const auto firstPaint = [&]
    {
        std::unique_ptr<QuillaneEditor> fresh (static_cast<QuillaneEditor*> (processor.createEditor()));
        fresh->followPlayhead = false;
        fresh->setSize (editor->getWidth(), editor->getHeight());
        // Run before the fields are copied, so that they hold the tested editor's values when it
        // paints.
        fresh->timerCallback();
        fresh->chordMode = editor->chordMode;
        fresh->viewStartPpq = editor->viewStartPpq;
        fresh->pixelsPerBeat = editor->pixelsPerBeat;
        fresh->dragIndex = editor->dragIndex;
        fresh->editingIndex = editor->editingIndex;
        return render (*fresh);
    };

    struct Change { const char* what; std::function<void()> apply; };
    // The changes add up: each one starts from the state the one before left, so the order
    // matters. That is why the editing step first ends the drag, and the chord step first ends the
    // editing.
    const Change changes[] = {
        { "nothing", [] {} },
        { "a note's text", [&] { processor.setNoteText (1, "Changed"); } },
        { "a note moved", [&] { processor.setNotePosition (2, 3.3); } },
        { "a note removed", [&] { processor.removeNote (4); } },
        { "a note added", [&] { processor.addNote ("Added", false, 5.1); } },
        { "the playhead alone", [&] { setPlayhead (3.0); } },
        { "the view panned", [&] { editor->viewStartPpq += 0.37; } },
        { "zoomed", [&] { editor->pixelsPerBeat *= 1.3; } },
        { "the time signature", [&] { const juce::ScopedLock lock (processor.transportLock); processor.transport.timeSigNumerator = 3; } },
        { "a note dragged", [&] { editor->dragIndex = 5; } },
        { "a note being edited", [&] { editor->dragIndex = -1; editor->editingIndex = 7; } },
        { "the chords shown", [&] { editor->editingIndex = -1; editor->chordMode = true; } },
        { "the playhead onto the next chord", [&] { setPlayhead (2.2); } },
        { "resized", [&] { editor->setSize (editor->getWidth() - 150, editor->getHeight() + 40); } },
    };

    // Gives the editor a picture to keep before the first comparison. Without it the "nothing"
    // case would itself be a first paint and would not test reuse.
    render (*editor);

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        change.apply();
        // Changes made in the processor reach the editor through this callback, so the repaint
        // below would otherwise show the old notes and transport.
        editor->timerCallback();
        EXPECT_EQ (countDifferentPixels (firstPaint(), render (*editor)), 0);
    }
}

// Measuring and shaping a label's text is the dearest part of a paint: a first paint of
// a crowded lane measures only the labels whose width or text can show, and still looks
// as if every label were drawn in full (above).
TEST (LabelCache, ACrowdedFirstPaintMeasuresOnlyLabelsThatShow)
{
    // mostMeasured limits the widths and the arrangements separately. It is 220 * 6 = 1320 for
    // 10000 labels and 220 * 3 = 660 for 3000, far below one entry per label.
    struct Case { const char* name; int count; double spacing; size_t mostMeasured; };
    const Case cases[] = {
        // A label shows its text only past the labels after it: 220 pixels of them at most.
        { "ten thousand on screen", 10000, 0.004, 220 * 6 },
        { "three thousand", 3000, 0.01, 220 * 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuillaneProcessor processor;

        for (int i = 0; i < c.count; ++i)
            processor.addNote ("Section " + juce::String (i), false, c.spacing * i);

        // A new editor for each case starts with an empty cache, so the counts below belong to
        // this one callback and paint.
        std::unique_ptr<QuillaneEditor> editor (static_cast<QuillaneEditor*> (processor.createEditor()));
        editor->setSize (1800, 140);
        editor->timerCallback();

        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paint (g);

        EXPECT_LE (editor->labelCache.numWidths(), c.mostMeasured);
        EXPECT_LE (editor->labelCache.numArrangements(), c.mostMeasured);
        EXPECT_GE (editor->labelCache.numWidths(), 1u); // the last label always shows
    }
}
