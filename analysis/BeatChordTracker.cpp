/*
 * Keeps a running Viterbi search that picks one chord per step, with two states for a chord: fresh
 * in the step that enters it, settled from then on. Each step updates both sets of scores from the
 * one before and queues a row of predecessors. The deciding methods start from the best state now
 * and follow those rows backwards, either to release the oldest step or to read out all that are
 * queued. Scores carry over between steps, so unrelated music needs a reset first.
 */
#include "BeatChordTracker.h"

#include <algorithm>
#include <limits>

using ChordVocabulary::numChords;

namespace
{
    constexpr float impossible = -1.0e30f;
}

void BeatChordTracker::reset()
{
    rows.clear();
    firstUndecided = 0;
    steps = 0;
    barChord = -1;
    settled.fill (0.0f);
    fresh.fill (impossible);
}

// The extras add up: with the default settings a change on the "and" before an inner beat costs
// 1.5 + 2.0 + 0.6 = 4.1.
float BeatChordTracker::penaltyOf (Onset onset) const noexcept
{
    switch (onset)
    {
        case Onset::bar:           return settings.changePenalty;
        case Onset::beat:          return settings.changePenalty + settings.offBeatPenalty;
        case Onset::andBeforeBar:  return settings.changePenalty + settings.anticipationPenalty;
        case Onset::andBeforeBeat: return settings.changePenalty + settings.offBeatPenalty + settings.anticipationPenalty;
    }

    return settings.changePenalty;
}

void BeatChordTracker::step (const Scores& scores, Onset onset, const Held* held, const Held* barHeld)
{
    Row row {};

    // Only a settled chord may change; a fresh one must stay for this step.
    const auto best = (int) (std::max_element (settled.begin(), settled.end()) - settled.begin());

    // The chord in force as the bar starts, so far as the steps up to it tell.
    if (onset == Onset::bar)
        barChord = steps > 0 && barHeld != nullptr && (*barHeld)[(size_t) best] ? best : -1;
    else if (barChord >= 0 && (barHeld == nullptr || ! (*barHeld)[(size_t) barChord]))
        barChord = -1;
    const auto stillHeld = held != nullptr && (*held)[(size_t) best];
    const auto changeFromBest = settled[(size_t) best] - penaltyOf (onset) - (stillHeld ? settings.heldChangePenalty : 0.0f);

    const auto bestScore = *std::max_element (scores.begin(), scores.end());

    for (int s = 0; s < numChords; ++s)
    {
        // With the defaults one step costs a chord at most 6 * 0.5 = 3, so a change on an inner
        // beat, at 3.5, needs more than one step of evidence, while one at the bar line, at 1.5,
        // can pay within a step.
        const auto emission = s == barChord ? 0.0f : settings.emissionScale * std::max (scores[(size_t) s] - bestScore, -settings.maxDeficit);
        const auto stay = settled[(size_t) s], ripen = fresh[(size_t) s];
        const auto settledNext = std::max (stay, ripen);
        row[(size_t) s] = (std::uint8_t) (stay >= ripen ? s : (s | freshBit));

        // The opening step has no predecessor, so a chord starts settled and pays no penalty.
        if (steps == 0)
        {
            settled[(size_t) s] = emission;
            fresh[(size_t) s] = impossible;
            continue;
        }

        settled[(size_t) s] = settledNext + emission;
        fresh[(size_t) s] = s == best ? impossible : changeFromBest + emission;
        row[(size_t) (numChords + s)] = (std::uint8_t) best;
    }

    // Only differences matter; keeping the best at 0 keeps the numbers small.
    const auto top = std::max (*std::max_element (settled.begin(), settled.end()), *std::max_element (fresh.begin(), fresh.end()));

    for (auto* list : { &settled, &fresh })
        for (auto& d : *list)
            d = std::max (impossible, d - top);

    rows.push_back (row);
    ++steps;
}

std::uint8_t BeatChordTracker::bestState() const
{
    const auto s = (int) (std::max_element (settled.begin(), settled.end()) - settled.begin());
    const auto f = (int) (std::max_element (fresh.begin(), fresh.end()) - fresh.begin());
    return fresh[(size_t) f] > settled[(size_t) s] ? (std::uint8_t) (f | freshBit) : (std::uint8_t) s;
}

int BeatChordTracker::decideOldest()
{
    auto s = bestState();

    // Stops before row 0, whose entries point to a step already decided or to none. The queue must
    // not be empty here, or size() - 1 wraps round.
    for (auto i = rows.size() - 1; i > 0; --i)
        s = rows[i][(size_t) indexOf (s)];

    rows.pop_front();
    ++firstUndecided;
    return s & 0x7f;
}

std::vector<int> BeatChordTracker::bestPath() const
{
    std::vector<int> path (rows.size());
    auto s = bestState();

    for (auto i = rows.size(); i > 0; --i)
    {
        path[i - 1] = s & 0x7f;
        s = rows[i - 1][(size_t) indexOf (s)];
    }

    return path;
}
