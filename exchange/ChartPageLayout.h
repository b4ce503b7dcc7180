#pragma once

#include "ChartPaper.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Where the parts of a printed chord chart go on its pages, in PostScript points
    from each page's top left corner: the header on the first page, the rows of
    bars with a column for the section boxes at their left, and a footer line.

    The sizes are the smallest that read comfortably on a music stand: chords in
    14 pt bold, rows 26 pt apart, so 200 bars in rows of four (50 rows) fill two
    pages of A4 or US Letter. */
class ChartPageLayout
{
public:
    static constexpr double margin = 40.0;
    static constexpr double headerHeight = 56.0;      ///< title and the line under it, first page only
    static constexpr double footerHeight = 14.0;
    static constexpr double rowPitch = 26.0;
    static constexpr double rowHeight = 22.0;
    static constexpr double sectionColumnWidth = 76.0;
    static constexpr double sectionBoxInset = 8.0;    ///< between the box and the first bar line
    static constexpr double chordFontSize = 14.0;
    static constexpr double smallestChordFontSize = 8.0;
    static constexpr double titleFontSize = 20.0;
    static constexpr double infoFontSize = 11.0;
    static constexpr double sectionFontSize = 9.5;
    static constexpr double footerFontSize = 8.0;

    ChartPageLayout (ChartPaper::Size paper, int numRows, int barsPerRow);

    double getPageWidth() const noexcept { return pageWidth; }
    double getPageHeight() const noexcept { return pageHeight; }
    int getNumPages() const noexcept { return (int) firstRows.size(); }

    /** The page a row is on, from 0. */
    int pageOfRow (int row) const;

    /** The row's whole strip, section column included. */
    juce::Rectangle<double> rowBounds (int row) const;

    /** The box for the row's section name. */
    juce::Rectangle<double> sectionBoxBounds (int row) const;

    /** The stretch of a row that holds its bars, from its first bar line. */
    juce::Rectangle<double> barsBounds (int row) const;

    /** A bar's cell, between its bar lines; indexInRow from 0. */
    juce::Rectangle<double> barBounds (int row, int indexInRow) const;

    /** The title and the key, tempo and time line. */
    juce::Rectangle<double> headerBounds() const;

    /** The line of the page number. */
    juce::Rectangle<double> footerBounds() const;

private:
    double pageWidth, pageHeight;
    int barsPerRow;
    std::vector<int> firstRows;   ///< the first row of each page; at least one page

    int rowsOnFirstPage() const;
    int rowsOnLaterPages() const;
};
