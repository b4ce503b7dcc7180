/*
 * Sorts prepared notes into bars, then walks the bars in order to decide what each one shows and
 * where rows break. The first pass only collects chords and section names by bar; the second
 * carries the last chord forward, so it must visit the bars from first to last.
 */
#include "ChartLayout.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Positions a hair before a bar line belong to that bar: the lane's snapping
    // and 6/8 bars leave them so.
    constexpr double positionTolerance = 1.0e-6;

    double barLengthOf (int numerator, int denominator)
    {
        // Positions count quarter notes, so 6/8 gives 6 * 4 / 8 = 3 and 4/4 gives 4.
        return numerator * 4.0 / denominator;
    }

    juce::int64 barOf (double ppq, double barLength)
    {
        // In 4/4 a note at 3.9999999 counts as bar 1, and beatInBar then turns its slightly
        // negative beat into 0.
        return (juce::int64) std::floor ((ppq + positionTolerance) / barLength);
    }

    double beatInBar (double ppq, juce::int64 bar, double barLength, int denominator)
    {
        const auto beat = (ppq - (double) bar * barLength) * denominator / 4.0;
        return std::abs (beat) < positionTolerance ? 0.0 : std::max (0.0, beat);
    }
}

juce::int64 ChartLayout::barsNeeded (const std::vector<Note>& preparedNotes, int numerator, int denominator)
{
    if (preparedNotes.empty())
        return 0;

    const auto last = std::max_element (preparedNotes.begin(), preparedNotes.end(),
                                        [] (const Note& a, const Note& b) { return a.ppq < b.ppq; });
    // The bar index counts from 0, hence the + 1: in 4/4 a last note at 8.0 is in bar 2 and needs
    // 3 bars.
    return barOf (last->ppq, barLengthOf (numerator, denominator)) + 1;
}

ChartLayout::ChartLayout (const std::vector<Note>& preparedNotes, int numerator, int denominator, int rowLength)
    : beatsPerBar (numerator), barsPerRow (std::max (1, rowLength))
{
    const auto barLength = barLengthOf (numerator, denominator);
    // The cap is applied in 64 bits before the cast, so a far position can't overflow the int.
    // Notes past it are skipped below.
    const auto barCount = (int) std::min ((juce::int64) maxBars, barsNeeded (preparedNotes, numerator, denominator));

    std::vector<std::vector<Chord>> written ((size_t) barCount);
    std::vector<juce::StringArray> sections ((size_t) barCount);

    for (const auto& note : preparedNotes)
    {
        const auto bar = barOf (note.ppq, barLength);

        if (bar < 0 || bar >= barCount)
            continue;

        if (note.chord)
            written[(size_t) bar].push_back ({ note.text, beatInBar (note.ppq, bar, barLength, denominator) });
        else
            sections[(size_t) bar].add (note.text);
    }

    juce::String sounding;
    std::vector<Chord> previous;
    bool hasSounded = false;

    for (int number = 0; number < barCount; ++number)
    {
        auto& chords = written[(size_t) number];
        // The notes may come in any order; a stable sort keeps chords on the same beat in the
        // order they came.
        std::stable_sort (chords.begin(), chords.end(), [] (const Chord& a, const Chord& b) { return a.beat < b.beat; });

        // What sounds through the bar: the chord carried in until the first one written.
        std::vector<Chord> heard;

        if (hasSounded && (chords.empty() || chords.front().beat > 0.0))
            heard.push_back ({ sounding, 0.0 });

        heard.insert (heard.end(), chords.begin(), chords.end());

        const bool startsSection = ! sections[(size_t) number].isEmpty();

        if (startsSection || rows.empty() || (int) rows.back().bars.size() >= barsPerRow)
        {
            rows.push_back ({});
            rows.back().section = sections[(size_t) number].joinIntoString (" / ");
        }

        Bar bar;
        bar.number = number;
        bar.empty = heard.empty();
        // Comparing what is heard, not what is written, makes a bar without chords repeat a bar
        // that held one chord from its first beat. After a bar of C and F, an empty bar hears only
        // F and so is written out.
        bar.repeat = ! bar.empty && ! startsSection && number > 0 && heard == previous;

        if (! bar.repeat)
            bar.chords = heard;

        rows.back().bars.push_back (std::move (bar));

        // The last chord by beat is the one carried into the next bar.
        if (! chords.empty())
        {
            sounding = chords.back().text;
            hasSounded = true;
        }

        previous = std::move (heard);
    }
}
