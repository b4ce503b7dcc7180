#pragma once

#include "ChordVocabulary.h"

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

/** The tunable parts of the tracker, with the values it was tuned to. */
struct ChordTrackerSettings
{
    int lagSteps = 8;                ///< steps a decision waits for later evidence
    float emissionScale = 6.0f;      ///< log-likelihood per unit of chord score, per step
    float changePenalty = 1.5f;      ///< cost of a change on a bar's first beat
    float offBeatPenalty = 2.0f;     ///< extra cost of a change on any other beat
    float anticipationPenalty = 0.6f; ///< extra cost of a change on the "and" before a beat, over one on that beat
    float maxDeficit = 0.5f;         ///< a step counts against a chord at most this far below the step's best score
    float heldChangePenalty = 2.0f;  ///< extra cost of a change away from a chord the step still holds (see addStep)
};

/** Chooses one chord per step (half a beat, as the recogniser feeds it) from the
    steps' chord scores with a Viterbi search over a hidden Markov model: a change
    of chord costs a penalty, more within a bar than on its first beat, and a
    little more on the "and" that anticipates a beat than on that beat; a chord,
    once changed to, lasts at least two steps, and no single step, however clear,
    counts against a chord by more than maxDeficit. So a chord rarely lasts less
    than a beat and changes where the music usually changes. Decisions are made a few
    steps late (fixed-lag smoothing), so results arrive while the song plays. */
class BeatChordTracker
{
public:
    using Settings = ChordTrackerSettings;
    using Scores = std::array<float, ChordVocabulary::numChords>;
    /** Per chord: true where the step still holds it, as a bass moving to its fifth does. */
    using Held = std::array<bool, ChordVocabulary::numChords>;

    /** Where a step starts, which sets what a change there costs. */
    enum class Onset { bar, beat, andBeforeBar, andBeforeBeat };

    explicit BeatChordTracker (const Settings& s = {}) : settings (s) {}

    /** Starts a new stretch of music with no history. */
    void reset();

    /** Adds the next step; for every step that is now decided calls
        commit (stepNumber, chord), stepNumber counting from 0 since reset.
        A change here away from a chord held marks costs heldChangePenalty more.
        The chord in force at a bar line, where barHeld marks it there, is not
        counted against at that step nor at any later one of the bar while barHeld
        keeps marking it (see BarHold). */
    template <typename Commit>
    void addStep (const Scores& scores, Onset onset, Commit&& commit, const Held* held = nullptr, const Held* barHeld = nullptr)
    {
        step (scores, onset, held, barHeld);

        while ((int) rows.size() > settings.lagSteps)
        {
            const auto decided = firstUndecided;
            commit (decided, decideOldest());
        }
    }

    /** Decides every step still open, as at the end of the music. */
    template <typename Commit>
    void finish (Commit&& commit)
    {
        const auto path = bestPath();

        for (size_t i = 0; i < path.size(); ++i)
            commit (firstUndecided + (int) i, path[i]);

        firstUndecided += (int) path.size();
        rows.clear();
    }

private:
    // A state is a chord, with freshBit set in the step right after a change to it.
    static constexpr std::uint8_t freshBit = 0x80;
    static constexpr int numStates = 2 * ChordVocabulary::numChords;
    using Row = std::array<std::uint8_t, numStates>;

    void step (const Scores&, Onset, const Held*, const Held*);
    int decideOldest();
    std::vector<int> bestPath() const;
    std::uint8_t bestState() const;
    float penaltyOf (Onset) const noexcept;

    static int indexOf (std::uint8_t state) noexcept
    {
        return (state & freshBit) != 0 ? ChordVocabulary::numChords + (state & 0x7f) : state;
    }

    Settings settings;
    // Log-likelihood of the best path ending in each chord: settled, and fresh.
    Scores settled {}, fresh {};
    // For each undecided step, the best predecessor of every state.
    std::deque<Row> rows;
    int firstUndecided = 0;
    int steps = 0;
    int barChord = -1; // held from the bar line, or -1
};
