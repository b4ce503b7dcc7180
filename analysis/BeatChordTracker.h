#pragma once

#include "ChordVocabulary.h"

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

/** The tunable parts of the tracker, with the values it was tuned to. */
struct ChordTrackerSettings
{
    int lagBeats = 4;              ///< beats a decision waits for later evidence
    float emissionScale = 12.0f;   ///< log-likelihood per unit of chord score
    float changePenalty = 1.5f;    ///< cost of a change on a bar's first beat
    float offBeatPenalty = 2.0f;   ///< extra cost of a change on any other beat
};

/** Chooses one chord per beat from the beats' chord scores with a Viterbi search
    over a hidden Markov model: a change of chord costs a penalty, more within a
    bar than on its first beat, so a chord rarely lasts less than a beat and
    changes where the music usually changes. Decisions are made a few beats late
    (fixed-lag smoothing), so results arrive while the song plays. */
class BeatChordTracker
{
public:
    using Settings = ChordTrackerSettings;
    using Scores = std::array<float, ChordVocabulary::numChords>;

    explicit BeatChordTracker (const Settings& s = {}) : settings (s) {}

    /** Starts a new stretch of music with no history. */
    void reset();

    /** Adds the next beat; for every beat that is now decided calls
        commit (beatNumber, chord), beatNumber counting from 0 since reset. */
    template <typename Commit>
    void addBeat (const Scores& scores, bool firstBeatOfBar, Commit&& commit)
    {
        step (scores, firstBeatOfBar);

        while ((int) rows.size() > settings.lagBeats)
        {
            const auto beat = firstUndecided;
            commit (beat, decideOldest());
        }
    }

    /** Decides every beat still open, as at the end of the music. */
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
    void step (const Scores&, bool firstBeatOfBar);
    int decideOldest();
    std::vector<int> bestPath() const;

    Settings settings;
    Scores delta {};
    // For each undecided beat, the best predecessor of every chord.
    std::deque<std::array<std::uint8_t, ChordVocabulary::numChords>> rows;
    int firstUndecided = 0;
    int beats = 0;
};
