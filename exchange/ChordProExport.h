#pragma once

#include "ChartDetails.h"

/** The chart as a ChordPro file that song-sheet programs read: the title, key,
    tempo and time directives, then a line for each row of the chart's bars,
    "| [C] . [F] . | % |", a chord in brackets at its beat and a dot for every other
    beat, "%" for a repeated bar.

    Each section goes into the environment its name asks for: Verse, Chorus (also
    Refrain) and Bridge as {start_of_verse}, {start_of_chorus} and {start_of_bridge}
    with the name as its label; any other name (Intro, Outro, Solo...) is a
    {comment} before its bars, since ChordPro has no environment for it. */
namespace ChordProExport
{
    /** "verse", "chorus", "bridge", or empty for a section written as a comment,
        from the first word of its name in any case. */
    juce::String environmentFor (const juce::String& sectionName);

    /** One bar as it stands in a line, without the bar lines: "[C] . [F] .", "%". */
    juce::String barText (const ChartLayout::Bar& bar, int beatsPerBar);

    /** The whole file, lines ended by "\n". */
    juce::String text (const ChartLayout& chart, const ChartDetails& details, const TransportSnapshot& transport);

    /** Writes the notes, in any order, as UTF-8 to file; a failure names the file and why. */
    juce::Result exportFile (std::vector<Note> notes, const TransportSnapshot& transport, const juce::File& file,
                             const ChartDetails& details);
}
