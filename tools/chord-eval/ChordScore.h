#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The usual chord-recognition measure: the fraction of a song's duration where the
    recognised chord equals the true one, with both reduced to a vocabulary. A chord
    outside the vocabulary leaves its stretch out of the score; N.C. counts in both. */
class ChordScore
{
public:
    enum class Vocabulary { majmin, sevenths };

    /** A chord from a moment on, until the next one; before the first, N.C. */
    struct Timed
    {
        double seconds = 0.0;
        juce::String symbol;
    };

    /** The chord reduced to the vocabulary ("0:maj", "N"); nothing when it lies outside. */
    static std::optional<juce::String> reduce (const juce::String& symbol, Vocabulary vocabulary);

    /** An Essentia chord label ("C", "A#m", "N") as a chord symbol of ours. */
    static juce::String fromEssentiaLabel (const juce::String& label);

    /** Duration-weighted agreement over [0, endSeconds]. */
    static ChordScore measure (const std::vector<Timed>& truth, const std::vector<Timed>& recognised,
                               double endSeconds, Vocabulary vocabulary);

    double correct = 0.0, total = 0.0;

    double value() const { return total > 0.0 ? correct / total : 0.0; }
    void add (const ChordScore& other) { correct += other.correct; total += other.total; }
};
