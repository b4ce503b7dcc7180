#pragma once

#include "ChartDetails.h"
#include "ChartPageLayout.h"

/** The chart as a printable PDF, drawn with cairo: the title and a line with the
    key, tempo and time signature, then the rows of bars of a ChartLayout placed by
    a ChartPageLayout, section names boxed at their rows, repeats as the simile sign,
    and the page number at each page's foot. */
namespace ChordChartPdf
{
    /** The PDF of a laid-out chart; empty if cairo fails. */
    juce::MemoryBlock render (const ChartLayout& chart, const ChartDetails& details,
                              const TransportSnapshot& transport, ChartPaper::Size paper);

    /** Writes the notes, in any order, as a chart to file; a failure names the file and why. */
    juce::Result exportFile (std::vector<Note> notes, const TransportSnapshot& transport, const juce::File& file,
                             const ChartDetails& details, ChartPaper::Size paper);
}
