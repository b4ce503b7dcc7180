/*
 * Scores recognised chords against the true ones by time. measure() cuts the song at the chord
 * starts of both lists, looks up the chord in force in each piece and passes both through
 * reduce(). The piece's length goes to the total, and to the correct sum when the reduced strings
 * match.
 */
#include "ChordScore.h"

#include "music/ChordSymbol.h"

#include <algorithm>

std::optional<juce::String> ChordScore::reduce (const juce::String& symbol, Vocabulary vocabulary)
{
    const auto chord = ChordSymbol::parse (symbol);

    if (! chord.has_value())
        return {};

    if (chord->noChord)
        return juce::String ("N");

    const auto has = [&] (int i) { return std::find (chord->intervals.begin(), chord->intervals.end(), i) != chord->intervals.end(); };
    const auto root = juce::String (chord->root) + ":";
    const auto major = has (4) && ! has (3) && has (7);
    const auto minor = has (3) && ! has (4) && has (7);

    if (vocabulary == Vocabulary::majmin)
        return major ? root + "maj" : minor ? root + "min" : std::optional<juce::String>();

    // The size test keeps extended chords out: five intervals give nothing here, though the same
    // chord passes as a plain triad under majmin.
    const auto size = chord->intervals.size();

    if (major && size == 3) return root + "maj";
    if (minor && size == 3) return root + "min";
    if (major && size == 4 && has (10)) return root + "7";
    if (major && size == 4 && has (11)) return root + "maj7";
    if (minor && size == 4 && has (10)) return root + "min7";
    return {};
}

juce::String ChordScore::fromEssentiaLabel (const juce::String& label)
{
    const auto text = label.trim();
    return text.isEmpty() || text == "N" ? juce::String ("N.C.") : text;
}

ChordScore ChordScore::measure (const std::vector<Timed>& truth, const std::vector<Timed>& recognised,
                                double endSeconds, Vocabulary vocabulary)
{
    std::vector<double> edges { 0.0, endSeconds };

    for (const auto& c : truth) edges.push_back (c.seconds);
    for (const auto& c : recognised) edges.push_back (c.seconds);

    std::sort (edges.begin(), edges.end());

    // The last chord at or before a moment; the lists need not be sorted.
    const auto at = [] (const std::vector<Timed>& list, double seconds)
    {
        const Timed* shown = nullptr;

        for (const auto& item : list)
            if (item.seconds <= seconds && (shown == nullptr || item.seconds >= shown->seconds))
                shown = &item;

        return shown != nullptr ? shown->symbol : juce::String ("N.C.");
    };

    ChordScore s;

    for (size_t i = 0; i + 1 < edges.size(); ++i)
    {
        // Clamping drops pieces outside the song, and chords that start together leave empty
        // pieces, skipped below.
        const auto from = std::max (0.0, edges[i]), to = std::min (endSeconds, edges[i + 1]);

        if (to <= from)
            continue;

        // No chord starts inside a piece, so its middle speaks for all of it.
        const auto mid = 0.5 * (from + to);
        const auto trueChord = reduce (at (truth, mid), vocabulary);

        if (! trueChord.has_value())
            continue;

        // A recognised chord outside the vocabulary still counts in the total, as a miss.
        const auto found = reduce (at (recognised, mid), vocabulary);
        s.total += to - from;

        if (found.has_value() && *found == *trueChord)
            s.correct += to - from;
    }

    return s;
}
