#include "BeatChordTracker.h"

#include <algorithm>

using ChordVocabulary::numChords;

void BeatChordTracker::reset()
{
    rows.clear();
    firstUndecided = 0;
    beats = 0;
    delta.fill (0.0f);
}

void BeatChordTracker::step (const Scores& scores, bool firstBeatOfBar)
{
    std::array<std::uint8_t, numChords> row {};
    const auto best = (int) (std::max_element (delta.begin(), delta.end()) - delta.begin());
    const auto penalty = settings.changePenalty + (firstBeatOfBar ? 0.0f : settings.offBeatPenalty);
    const auto changeFromBest = delta[(size_t) best] - penalty;

    for (int s = 0; s < numChords; ++s)
    {
        const auto stay = delta[(size_t) s];
        const auto change = beats == 0 ? stay : changeFromBest;
        row[(size_t) s] = (std::uint8_t) (stay >= change ? s : best);
        delta[(size_t) s] = std::max (stay, change) + settings.emissionScale * scores[(size_t) s];
    }

    // Only differences matter; keeping the best at 0 keeps the numbers small.
    const auto top = *std::max_element (delta.begin(), delta.end());

    for (auto& d : delta)
        d -= top;

    rows.push_back (row);
    ++beats;
}

int BeatChordTracker::decideOldest()
{
    auto s = (int) (std::max_element (delta.begin(), delta.end()) - delta.begin());

    for (auto i = rows.size() - 1; i > 0; --i)
        s = rows[i][(size_t) s];

    rows.pop_front();
    ++firstUndecided;
    return s;
}

std::vector<int> BeatChordTracker::bestPath() const
{
    std::vector<int> path (rows.size());
    auto s = (int) (std::max_element (delta.begin(), delta.end()) - delta.begin());

    for (auto i = rows.size(); i > 0; --i)
    {
        path[i - 1] = s;
        s = rows[i - 1][(size_t) s];
    }

    return path;
}
