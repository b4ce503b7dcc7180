/*
 * Exports chord charts to PDF and reads them back with the poppler tools: pdfinfo for the pages
 * and title, pdftotext for the words and pdftoppm for an image whose ink is counted. Each place to
 * look at comes from a ChartPageLayout that the test builds itself. It has to get the same paper,
 * number of rows and bars per row as the exported chart, or the areas miss what was drawn. The
 * helpers report a failed tool or export and go on, so one cause can show up as several failures.
 */
#include "interchange/ExternalTools.h"

#include "exchange/ChordChartPdf.h"

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

namespace
{
    // The flag at the end is true for a chord and false for a text note that names a section.
    Note chord (double ppq, const char* text) { return { ppq, text, true }; }
    Note section (double ppq, const char* text) { return { ppq, text, false }; }

    /** Intro (an empty bar, a split, a repeat), Verse, an unnamed row, Chorus (ending
        on a chord written twice): 12 bars in four rows. */
    std::vector<Note> song()
    {
        // In 4/4 a bar is 4 quarters. Bar 0 has no chord, bar 1 splits at 6, and bar 3 repeats the
        // Am from 8. Verse fills bars 4 to 7 and Em goes on in bar 8. Chorus at 36 starts a new
        // row, which leaves the third row with a single bar. The rows hold 4 + 4 + 1 + 3 = 12
        // bars.
        return { section (0, "Intro"), chord (4, "C"), chord (6, "G/B"), chord (8, "Am"),
                 section (16, "Verse"), chord (16, "F"), chord (20, "C"), chord (24, "F#m7b5"), chord (28, "B7"),
                 chord (32, "Em"), section (36, "Chorus"), chord (36, "Cmaj7"), chord (40, "D7sus4"), chord (44, "D7sus4") };
    }

    /** What the chart's rows are, per row: its section and the chords of its bars. */
    const std::vector<std::pair<juce::String, juce::String>> songRows = {
        { "Intro", "C G/B Am" }, { "Verse", "F C F#m7b5 B7" }, { "", "Em" }, { "Chorus", "Cmaj7 D7sus4" },
    };

    juce::File outputFolder()
    {
        // Set the variable to keep the PDFs and images in a folder of your choice; otherwise they
        // go to the temporary directory.
        const auto path = juce::SystemStats::getEnvironmentVariable ("QUILLANE_TEST_OUTPUT", {});
        auto folder = path.isNotEmpty() ? juce::File (path) : juce::File::getSpecialLocation (juce::File::tempDirectory);
        folder.getChildFile ("chart").createDirectory();
        return folder.getChildFile ("chart");
    }

    juce::String words (const juce::String& text)
    {
        // The form feed is among the separators because pdftotext ends a page with one, which
        // would otherwise stick to a word. Runs of spaces from -layout shrink to one, so expected
        // texts need no exact spacing.
        auto tokens = juce::StringArray::fromTokens (text, " \t\r\n\f", {});
        tokens.removeEmptyStrings();
        return tokens.joinIntoString (" ");
    }

    /** The words pdftotext finds inside an area of a page, in points from its top left. */
    juce::String textIn (const juce::File& pdf, int page, juce::Rectangle<double> area)
    {
        // The tool takes whole numbers, so the area is rounded outwards and can take in up to a
        // point more on each side.
        const auto r = area.getSmallestIntegerContainer();
        // Pages count from 0 here and from 1 in poppler, so page 1 becomes "-f 2 -l 2". At 72 dpi
        // a pixel is a point, which lets the layout's coordinates be passed on unscaled. The final
        // "-" sends the text to standard output.
        const auto run = ExternalTools::run ({ "pdftotext", "-layout", "-r", "72", "-f", juce::String (page + 1), "-l", juce::String (page + 1),
                                               "-x", juce::String (r.getX()), "-y", juce::String (r.getY()),
                                               "-W", juce::String (r.getWidth()), "-H", juce::String (r.getHeight()),
                                               pdf.getFullPathName(), "-" });
        // An EXPECT because GoogleTest's ASSERT macros return without a value and so cannot be
        // used in a function that returns one.
        EXPECT_EQ (run.exitCode, 0) << "pdftotext (poppler-utils, from tools/setup.sh): " << run.output;
        return words (run.output);
    }

    juce::String pdfInfo (const juce::File& pdf)
    {
        const auto run = ExternalTools::run ({ "pdfinfo", pdf.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return run.output;
    }

    int pagesOf (const juce::String& info)
    {
        // Reads the digits after "Pages:" and stops at the line's end; without that label the
        // result is 0, which fails each test's page count.
        return info.fromFirstOccurrenceOf ("Pages:", false, false).trim().getIntValue();
    }

    juce::Image renderPage (const juce::File& pdf, int page, const juce::File& png)
    {
        // pdftoppm adds ".png" to the name it is given, and -singlefile keeps it from adding a
        // page number, so it gets the name without its extension.
        const auto stem = png.getSiblingFile (png.getFileNameWithoutExtension());
        const auto run = ExternalTools::run ({ "pdftoppm", "-png", "-r", "72", "-singlefile", "-f", juce::String (page + 1),
                                               "-l", juce::String (page + 1), pdf.getFullPathName(), stem.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return juce::ImageFileFormat::loadFrom (png);
    }

    /** Pixels with ink in an area of a page rendered at 72 dpi (a pixel a point); a
        1 pt line on a half point greys two pixels. */
    int darkPixels (const juce::Image& image, juce::Rectangle<double> area)
    {
        // Clipped to the image because getPixelAt gives transparent black outside it, which would
        // count as ink. An area wholly off the page therefore counts 0.
        const auto r = area.getSmallestIntegerContainer().getIntersection (image.getBounds());
        int dark = 0;

        // A black line spread over two pixels leaves each at a brightness of about 0.5, well below
        // the limit of 0.8, so both count.
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                dark += image.getPixelAt (x, y).getBrightness() < 0.8f ? 1 : 0;

        return dark;
    }

    juce::File exported (const std::vector<Note>& notes, const TransportSnapshot& transport, const ChartDetails& details,
                         ChartPaper::Size paper, const juce::String& name)
    {
        const auto file = outputFolder().getChildFile (name);
        const auto result = ChordChartPdf::exportFile (notes, transport, file, details, paper);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return file;
    }
}

TEST (ChordChartPdf, HeaderAndChordsReadBackInBarOrder)
{
    TransportSnapshot transport;
    transport.bpm = 97.5;
    transport.timeSigNumerator = 4;

    struct Case { ChartPaper::Size paper; const char* key; const char* info; const char* pageSize; };

    // An empty key leaves out the whole "Key:" part of the header rather than printing a label
    // with nothing after it.
    const Case cases[] = {
        { ChartPaper::Size::a4, "E minor", "Key: E minor Tempo: 97.5 BPM Time: 4/4", "595.276 x 841.89 pts (A4)" },
        { ChartPaper::Size::letter, "", "Tempo: 97.5 BPM Time: 4/4", "612 x 792 pts (letter)" },
    };

    for (const auto& c : cases)
    {
        ChartDetails details;
        details.title = "Night Bus";
        details.keyName = c.key;
        const auto pdf = exported (song(), transport, details, c.paper, "header-" + ChartPaper::nameOf (c.paper).removeCharacters (" ") + ".pdf");
        // The first number is the chart's rows, the second the bars per row; both happen to be 4
        // here.
        const ChartPageLayout page (c.paper, (int) songRows.size(), 4);

        const auto info = pdfInfo (pdf);
        EXPECT_EQ (pagesOf (info), 1) << info;
        EXPECT_TRUE (info.contains (c.pageSize)) << info;
        EXPECT_TRUE (info.contains ("Night Bus")) << info;   // the document's title too

        EXPECT_EQ (textIn (pdf, 0, page.headerBounds()), "Night Bus " + juce::String (c.info));

        for (int row = 0; row < (int) songRows.size(); ++row)
        {
            EXPECT_EQ (textIn (pdf, 0, page.sectionBoxBounds (row)), songRows[(size_t) row].first) << "row " << row;
            // The area grows by 2 points above and below but not sideways, which would bring in
            // the section's name. Empty bars and repeats add no words: the Intro row has four
            // bars, yet reads "C G/B Am".
            EXPECT_EQ (textIn (pdf, 0, page.barsBounds (row).expanded (0.0, 2.0)), songRows[(size_t) row].second) << "row " << row;
        }

        EXPECT_EQ (textIn (pdf, 0, page.footerBounds()), "Night Bus - page 1 of 1");
    }
}

TEST (ChordChartPdf, ChordsAreShownAsTheViewShowsThem)
{
    ChartDetails details;
    // One chord gets a text of its own and the others turn to lower case, so the words found in
    // the PDF can come only from this function, not from the notes.
    details.chordText = [] (const Note& n) { return n.text == "F#m7b5" ? juce::String ("7m7b5") : n.text.toLowerCase(); };
    const auto pdf = exported (song(), {}, details, ChartPaper::Size::a4, "shown.pdf");
    const ChartPageLayout page (ChartPaper::Size::a4, (int) songRows.size(), 4);

    EXPECT_EQ (textIn (pdf, 0, page.barsBounds (1).expanded (0.0, 2.0)), "f c 7m7b5 b7");
    // With no title, key or transport set, the header falls back to "Untitled", 120 BPM and 4/4,
    // and has no key.
    EXPECT_EQ (textIn (pdf, 0, page.headerBounds()), "Untitled Tempo: 120 BPM Time: 4/4");
}

TEST (ChordChartPdf, BoxesAndSignsStandWhereTheLayoutSays)
{
    const auto pdf = exported (song(), {}, {}, ChartPaper::Size::a4, "boxes.pdf");
    const auto image = renderPage (pdf, 0, outputFolder().getChildFile ("boxes.png"));
    // An invalid image has no pixels, so every check below that expects 0 would pass on it.
    ASSERT_TRUE (image.isValid());

    const ChartPageLayout page (ChartPaper::Size::a4, (int) songRows.size(), 4);
    // A4 is about 595.28 points wide and pdftoppm rounds up, so 596 pixels confirm the scale of
    // one pixel a point that the areas below rely on.
    ASSERT_EQ (image.getWidth(), (int) std::ceil (page.getPageWidth()));
    EXPECT_GT (darkPixels (image, { 0.0, 0.0, page.getPageWidth(), page.getPageHeight() }), 1000) << "the page is blank";

    // Each named row's box: its four edges are drawn, the gap to the first bar line is not.
    for (const int row : { 0, 1, 3 })
    {
        const auto box = page.sectionBoxBounds (row);
        const auto edge = [] (double x, double y, double w, double h) { return juce::Rectangle<double> (x, y, w, h); };
        // Strips 2 points wide are centred on each side edge and stop 3 points short of the
        // corners, so that the top and bottom edges cannot supply the ink.
        EXPECT_GT (darkPixels (image, edge (box.getX() - 1.0, box.getY() + 3.0, 2.0, box.getHeight() - 6.0)), 10) << "left edge, row " << row;
        EXPECT_GT (darkPixels (image, edge (box.getRight() - 1.0, box.getY() + 3.0, 2.0, box.getHeight() - 6.0)), 10) << "right edge, row " << row;
        // The strip ends 2 points before the right edge, which keeps that edge's ink out of the
        // count.
        EXPECT_GT (darkPixels (image, edge (box.getRight() - 30.0, box.getY() - 1.0, 28.0, 2.0)), 20) << "top edge, row " << row;
        EXPECT_GT (darkPixels (image, edge (box.getRight() - 30.0, box.getBottom() - 1.0, 28.0, 2.0)), 20) << "bottom edge, row " << row;
        // Starts 1.5 points out, clear of the ink of the box's own edge.
        EXPECT_EQ (darkPixels (image, edge (box.getRight() + 1.5, box.getY(), 1.0, box.getHeight())), 0) << "between box and bar, row " << row;
    }

    EXPECT_EQ (darkPixels (image, page.sectionBoxBounds (2).expanded (1.0)), 0) << "a row without a name has no box";

    // The first bar is empty; the fourth (Am carried on) and the last (D7sus4 written
    // again) repeat: the simile sign fills the middle of a repeat, not of a written bar.
    const auto middle = [&] (int row, int index) { return page.barBounds (row, index).withSizeKeepingCentre (14.0, 12.0); };
    // Taking 3 points off each side leaves out the bar lines, which an empty bar has too.
    EXPECT_EQ (darkPixels (image, page.barBounds (0, 0).reduced (3.0, 1.0)), 0) << "the empty bar";
    EXPECT_GT (darkPixels (image, middle (0, 3)), 15) << "the repeat of Am";
    EXPECT_GT (darkPixels (image, middle (3, 2)), 15) << "the repeat of D7sus4";
    // A chord is written at the left of its bar, so the middle stays clear unless a sign is drawn
    // there.
    EXPECT_EQ (darkPixels (image, middle (2, 0)), 0) << "Em, written at the head of its row";

    // Bar lines at each bar's left; after the last bar a double line ends the chart.
    for (int index = 0; index < 4; ++index)
        EXPECT_GT (darkPixels (image, page.barBounds (0, index).withWidth (1.0).translated (-0.5, 0.0)), 15) << "bar line " << index;

    // The last row has three bars, so the left side of its unused fourth place is where the chart
    // ends.
    const auto end = page.barBounds (3, 3).getX();
    EXPECT_GT (darkPixels (image, page.rowBounds (3).withX (end - 3.0).withWidth (3.0)), 40) << "the final double bar";
    EXPECT_EQ (darkPixels (image, page.rowBounds (3).withX (end + 1.0).withRight (page.rowBounds (3).getRight())), 0)
        << "nothing after the last bar";
}

TEST (ChordChartPdf, TwoHundredBarsFitOnTwoPages)
{
    // 25 sections of 8 bars, a chord a bar: 50 rows of four.
    std::vector<Note> notes;
    // Neighbouring bars differ, also from G7 back to C, so no bar turns into a repeat sign and all
    // 200 chords can be read as text.
    const char* names[] = { "C", "Am", "F", "G7" };

    for (int bar = 0; bar < 200; ++bar)
    {
        if (bar % 8 == 0)
            notes.push_back (section (bar * 4.0, bar % 16 == 0 ? "Verse" : "Chorus"));

        notes.push_back (chord (bar * 4.0, names[bar % 4]));
    }

    for (const auto paper : { ChartPaper::Size::a4, ChartPaper::Size::letter })
    {
        const auto pdf = exported (notes, {}, {}, paper, "200-bars-" + ChartPaper::nameOf (paper).removeCharacters (" ") + ".pdf");
        EXPECT_EQ (pagesOf (pdfInfo (pdf)), 2) << ChartPaper::nameOf (paper);

        const ChartPageLayout page (paper, 50, 4);
        // Stops here if the layout disagrees with the file, since the rows are looked up by its
        // page numbers below.
        ASSERT_EQ (page.getNumPages(), 2);
        EXPECT_EQ (textIn (pdf, 1, page.barsBounds (49).expanded (0.0, 2.0)), "C Am F G7") << "the last row, on page 2";
        EXPECT_EQ (textIn (pdf, 1, page.footerBounds()), "Untitled - page 2 of 2");

        // Every chord is there, in bar order, across both pages.
        juce::StringArray chords;

        for (int row = 0; row < 50; ++row)
            chords.add (textIn (pdf, page.pageOfRow (row), page.barsBounds (row).expanded (0.0, 2.0)));

        // Each row reads "C Am F G7"; trimEnd drops the space that the last repetition leaves.
        EXPECT_EQ (chords.joinIntoString (" "), juce::String::repeatedString ("C Am F G7 ", 50).trimEnd());
    }
}

TEST (ChordChartPdf, AnEmptyLaneGivesAPageWithItsHeader)
{
    const auto pdf = exported ({}, {}, {}, ChartPaper::Size::a4, "empty.pdf");
    EXPECT_EQ (pagesOf (pdfInfo (pdf)), 1);

    const ChartPageLayout page (ChartPaper::Size::a4, 0, 4);
    // Reading the whole page shows that header and footer are its only words.
    EXPECT_EQ (textIn (pdf, 0, { 0.0, 0.0, page.getPageWidth(), page.getPageHeight() }),
               "Untitled Tempo: 120 BPM Time: 4/4 Untitled - page 1 of 1");
}

TEST (ChordChartPdf, OddSignaturesAndLongTextsStillMakeAReadablePage)
{
    struct Case { const char* what; int numerator, denominator; std::vector<Note> notes; const char* firstRow; };

    const juce::String longName = juce::String::repeatedString ("Chorus", 200), longChord = juce::String::repeatedString ("7", 300);

    // By numerator * 4 / denominator, a 255/64 bar lasts 15.9375 quarters, so D at 1.0 shares the
    // first bar with C. In 1/1, and in 3/5 read as 4/4, a bar lasts 4 quarters and the chord at 4
    // opens the second. A null firstRow marks the long texts, which are checked by their ink
    // instead of their words.
    const Case cases[] = {
        { "255/64: a bar is under a quarter", 255, 64, { chord (0, "C"), chord (1.0, "D") }, "C D" },
        { "1/1", 1, 1, { chord (0, "C"), chord (4, "Dm") }, "C Dm" },
        { "a time signature files cannot carry is 4/4", 3, 5, { chord (0, "C"), chord (4, "E") }, "C E" },
        { "a long name and a long chord", 4, 4, { section (0, longName.toRawUTF8()), chord (0, ("C" + longChord).toRawUTF8()) }, nullptr },
    };

    for (const auto& c : cases)
    {
        TransportSnapshot transport;
        transport.timeSigNumerator = c.numerator;
        transport.timeSigDenominator = c.denominator;
        ChartDetails details;
        details.title = c.firstRow == nullptr ? longName : "Odd";
        const auto pdf = exported (c.notes, transport, details, ChartPaper::Size::a4, "odd.pdf");
        EXPECT_EQ (pagesOf (pdfInfo (pdf)), 1) << c.what;

        // One row is enough for each case, as none reaches past its second bar.
        const ChartPageLayout page (ChartPaper::Size::a4, 1, 4);

        if (c.firstRow != nullptr)
        {
            EXPECT_EQ (textIn (pdf, 0, page.barsBounds (0).expanded (0.0, 2.0)), c.firstRow) << c.what;
        }

        // Whatever their length, the title stays inside the margins, a name inside its box and a chord inside its bar.
        const auto image = renderPage (pdf, 0, outputFolder().getChildFile ("odd.png"));
        const auto box = page.sectionBoxBounds (0);
        const auto row = page.rowBounds (0);
        // Looks at the gap between the name's box and the first bar, 1.5 points in from either
        // side to leave out the ink of the box's edge and of the bar line.
        EXPECT_EQ (darkPixels (image, row.withRight (page.barsBounds (0).getX()).withTrimmedLeft (box.getWidth() + 1.5)
                                          .withTrimmedRight (1.5)), 0) << c.what;

        // Limited to the long chord, which stands alone in bar 0; other cases have a chord in the
        // second bar. The 2 points off each side leave out the bar lines.
        if (c.firstRow == nullptr)
        {
            EXPECT_EQ (darkPixels (image, page.barBounds (0, 1).reduced (2.0, 0.0)), 0) << c.what << ": the chord ran into the next bar";
        }

        // Runs from the top of the page to the bottom of the first row, so it covers the long
        // title as well as the chord. Its width goes past the paper, and darkPixels clips it.
        EXPECT_EQ (darkPixels (image, { row.getRight() + 1.5, 0.0, page.getPageWidth(), row.getBottom() }), 0)
            << c.what << ": something runs into the right margin";
    }
}

TEST (ChordChartPdf, AFailedWriteNamesTheFile)
{
    // The folder does not exist, so the file cannot be created. The error has to carry the full
    // path, so that a user can tell which file failed.
    const auto file = juce::File ("/nonexistent-folder/chart.pdf");
    const auto result = ChordChartPdf::exportFile (song(), {}, file, {}, ChartPaper::Size::a4);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (file.getFullPathName())) << result.getErrorMessage();
}
