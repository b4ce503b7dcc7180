/*
 * Turns a lane's notes into the bars that both chart exports draw, and formats the tempo and time
 * signature they print. The layout comes last in layOut: notes are prepared, bars counted and
 * chord texts replaced before a ChartLayout is built.
 */
#include "ChartDetails.h"

#include "Interchange.h"

#include <cmath>

juce::String ChartDetails::shownChord (const Note& chord) const
{
    return chordText != nullptr ? chordText (chord) : chord.text;
}

std::optional<ChartLayout> ChartDetails::layOut (std::vector<Note> notes, const TransportSnapshot& transport,
                                                 juce::String& problem) const
{
    if (problem = Interchange::prepareForExport (notes); problem.isNotEmpty())
        return {};

    const auto [numerator, denominator] = Interchange::writableSignature (transport);

    if (const auto bars = ChartLayout::barsNeeded (notes, numerator, denominator); bars > ChartLayout::maxBars)
    {
        problem = "the chart would have " + juce::String (bars) + " bars, more than the "
                  + juce::String (ChartLayout::maxBars) + " that a chart holds";
        return {};
    }

    // This has to precede the layout, which compares chord texts to find repeats. The notes are a
    // copy, so the caller's keep their stored text.
    for (auto& note : notes)
        if (note.chord)
            note.text = shownChord (note);

    return ChartLayout (notes, numerator, denominator);
}

juce::String ChartDetails::tempoText (const TransportSnapshot& transport)
{
    // Whole hundredths keep the digits exact: 97.5 becomes 9750, then 97 and 50, shown as "97.5";
    // 120.05 leaves 5, padded to "05".
    const auto hundredths = (juce::int64) std::llround (Interchange::writableTempo (transport) * 100.0);
    auto text = juce::String (hundredths / 100);

    if (const auto fraction = hundredths % 100; fraction != 0)
        text << "." << juce::String (fraction).paddedLeft ('0', 2).trimCharactersAtEnd ("0");

    return text;
}

juce::String ChartDetails::timeText (const TransportSnapshot& transport)
{
    const auto [numerator, denominator] = Interchange::writableSignature (transport);
    return juce::String (numerator) + "/" + juce::String (denominator);
}
