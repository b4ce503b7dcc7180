#pragma once

#include "plugin/Note.h"

#include <vector>

/** The bars of a chord chart in rows, as a player reads them: no drawing, only
    what stands where. Text notes are section names and chords are chords; bars have
    the time signature's length from position 0 up to the bar of the last item.

    A new row starts at every section and after every barsPerRow bars of one. A bar
    whose chords are exactly the previous bar's (the chord carried into it counted at
    its first beat) is a repeat, except at the head of a section, which always shows
    its chord; a bar before the first chord is empty. */
class ChartLayout
{
public:
    /** Charts of more bars are refused: the PDF would run to hundreds of pages. */
    static constexpr int maxBars = 4000;

    struct Chord
    {
        juce::String text;
        double beat = 0.0;   ///< from 0 at the bar's start, in beats of the time signature

        bool operator== (const Chord& other) const noexcept
        {
            return text == other.text && juce::approximatelyEqual (beat, other.beat);
        }
    };

    struct Bar
    {
        int number = 0;               ///< from 0 at the song's start
        std::vector<Chord> chords;    ///< what is written in it, by beat; none for a repeat or an empty bar
        bool repeat = false;          ///< the previous bar again, shown as the simile sign
        bool empty = false;           ///< no chord sounds yet
    };

    struct Row
    {
        juce::String section;         ///< the names of the text notes that start here, or empty
        std::vector<Bar> bars;
    };

    /** Lays out notes that Interchange::prepareForExport has made ready, in a
        signature that Interchange::writableSignature accepts. */
    ChartLayout (const std::vector<Note>& preparedNotes, int numerator, int denominator, int barsPerRow = 4);

    /** The number of bars the notes need, without laying them out. */
    static juce::int64 barsNeeded (const std::vector<Note>& preparedNotes, int numerator, int denominator);

    const std::vector<Row>& getRows() const noexcept { return rows; }
    int getBeatsPerBar() const noexcept { return beatsPerBar; }
    int getBarsPerRow() const noexcept { return barsPerRow; }

private:
    std::vector<Row> rows;
    int beatsPerBar = 4;
    int barsPerRow = 4;
};
