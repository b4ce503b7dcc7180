#include "BarHold.h"

#include <algorithm>

using namespace ChordVocabulary;

namespace
{
    // How close to the best chord the upper notes must fit the held one: E G over B
    // fits C within this, while a chord struck anew leaves the last one further off.
    constexpr float upperMargin = 0.2f;

    // At the bar line the chord's root is struck among the upper notes, this loud against the loudest.
    constexpr float rootShare = 0.5f;
}

void BarHold::assess (const ChordEvidence& evidence, const BeatChroma& chroma, bool barLine, BeatChordTracker::Held& result)
{
    result.fill (false);

    if (barLine)
        barBass = chroma.bassNote;

    // A new bass within the bar ends the hold until the next bar line.
    if (chroma.bassNote < 0 || chroma.bassNote != barBass)
    {
        barBass = -1;
        return;
    }

    // The upper notes alone: the bass under the chord is judged by whether it may stand there.
    auto upper = chroma;
    upper.bass.fill (0.0f);
    std::array<float, numChords> scores {};
    evidence.score (upper, scores);
    const auto best = *std::max_element (scores.begin(), scores.begin() + noChord);

    // Music dying away holds nothing: its silence starts where its sound does.
    if (best <= scores[(size_t) noChord])
        return;

    const auto loudest = *std::max_element (chroma.treble.begin(), chroma.treble.end());

    for (int chord = 0; chord < noChord; ++chord)
    {
        const auto root = rootOf (chord);
        // A seventh under the chord, the line cliché (C/B, Am/G): over it the upper notes
        // may spell another chord. A seventh chord holds only over its own seventh, which sounds there.
        const auto interval = (barBass - root + 12) % 12;
        const auto seventh = intervalsOf (qualityOf (chord))[3];
        const auto bassFits = (interval == 10 || interval == 11) && (seventh < 0 || seventh == interval);
        const auto rootStruck = ! barLine || chroma.treble[(size_t) root] >= rootShare * loudest;
        result[(size_t) chord] = bassFits && rootStruck && scores[(size_t) chord] >= best - upperMargin;
    }
}
