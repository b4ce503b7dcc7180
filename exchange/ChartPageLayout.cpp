/*
 * Computes page breaks once, in the constructor, and derives every rectangle from them and the
 * fixed sizes. The other bounds of a row start from rowBounds, which finds the row's page first,
 * so all coordinates are relative to that page.
 */
#include "ChartPageLayout.h"

#include <algorithm>

ChartPageLayout::ChartPageLayout (ChartPaper::Size paper, int numRows, int rowLength)
    : barsPerRow (std::max (1, rowLength))
{
    std::tie (pageWidth, pageHeight) = ChartPaper::pointsOf (paper);

    // Page 0 exists even without rows, so there is a page for the header and footer.
    firstRows.push_back (0);

    for (int row = rowsOnFirstPage(); row < numRows; row += rowsOnLaterPages())
        firstRows.push_back (row);
}

int ChartPageLayout::rowsOnFirstPage() const
{
    // A4 leaves about 691.9 points, or 26 rows; later pages have no header and take 28. The
    // minimum of 1 keeps the constructor's loop advancing.
    return std::max (1, (int) ((pageHeight - 2.0 * margin - headerHeight - footerHeight) / rowPitch));
}

int ChartPageLayout::rowsOnLaterPages() const
{
    return std::max (1, (int) ((pageHeight - 2.0 * margin - footerHeight) / rowPitch));
}

int ChartPageLayout::pageOfRow (int row) const
{
    // With first rows 0 and 26, row 26 finds the end of the list, position 2, and so is on page 1.
    const auto later = std::upper_bound (firstRows.begin(), firstRows.end(), row);
    return std::max (0, (int) (later - firstRows.begin()) - 1);
}

juce::Rectangle<double> ChartPageLayout::rowBounds (int row) const
{
    const auto page = pageOfRow (row);
    const auto top = margin + (page == 0 ? headerHeight : 0.0) + (row - firstRows[(size_t) page]) * rowPitch;
    return { margin, top, pageWidth - 2.0 * margin, rowHeight };
}

juce::Rectangle<double> ChartPageLayout::sectionBoxBounds (int row) const
{
    return rowBounds (row).withWidth (sectionColumnWidth - sectionBoxInset).reduced (0.0, 2.0);
}

juce::Rectangle<double> ChartPageLayout::barsBounds (int row) const
{
    return rowBounds (row).withTrimmedLeft (sectionColumnWidth);
}

juce::Rectangle<double> ChartPageLayout::barBounds (int row, int indexInRow) const
{
    const auto bars = barsBounds (row);
    // The width ignores how many bars the row has, so bar lines align between full and short rows.
    const auto width = bars.getWidth() / barsPerRow;
    return bars.withX (bars.getX() + indexInRow * width).withWidth (width);
}

juce::Rectangle<double> ChartPageLayout::headerBounds() const
{
    return { margin, margin, pageWidth - 2.0 * margin, headerHeight - 8.0 };
}

juce::Rectangle<double> ChartPageLayout::footerBounds() const
{
    return { margin, pageHeight - margin - footerHeight, pageWidth - 2.0 * margin, footerHeight };
}
