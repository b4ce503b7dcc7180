#include "KeyFinder.h"

#include "ChordSymbol.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    enum Triad { noThird, majorTriad, minorTriad, diminishedTriad, augmentedTriad, numTriads };

    constexpr double foreign = -0.5;

    // How much a chord of each triad kind on each degree (semitones above the tonic)
    // counts for a key; tonic chords count most, so a key whose tonic never sounds
    // loses to one whose tonic does.
    using DegreeFits = std::array<double, 12>;

    constexpr DegreeFits majorKeyFits[numTriads] = {
        {},
        //  1     b2      2     b3     3      4     #4      5     b6     6      b7      7
        { 1.5, foreign, 0.0, -0.2,  0.0,   0.8, foreign, 0.9,  0.0,  0.0,   0.2, foreign },  // major
        { -0.3, foreign, 0.7, foreign, 0.6, 0.1, foreign, 0.1, foreign, 0.7, foreign, foreign },  // minor
        { foreign, 0.0, 0.0, foreign, foreign, foreign, 0.2, foreign, foreign, foreign, foreign, 0.5 },  // diminished
        { 0.2, -0.3, -0.3, -0.3, -0.3, -0.3, -0.3, 0.2, 0.0, -0.3, -0.3, -0.3 },  // augmented
    };

    constexpr DegreeFits minorKeyFits[numTriads] = {
        {},
        { 0.0,  0.1,  0.0,   0.6, foreign, 0.4, foreign, 0.8,  0.7, foreign, 0.6, foreign },  // major
        { 1.5, foreign, 0.1, foreign, foreign, 0.8, foreign, 0.6, foreign, foreign, foreign, foreign },  // minor
        { foreign, foreign, 0.6, foreign, foreign, foreign, foreign, foreign, foreign, 0.0, foreign, 0.5 },  // diminished
        { -0.3, -0.3, -0.3, 0.3, -0.3, -0.3, -0.3, 0.2, -0.3, -0.3, -0.3, -0.3 },  // augmented
    };

    constexpr double dominantOnTheFifth = 0.1;   // a V7 points at its tonic more than a plain V
    constexpr double noThirdShare = 0.7;         // sus and power chords say less about the mode
    constexpr double cadence = 1.0;              // a dominant resolving to the tonic
    constexpr double opensOnTonic = 1.0, closesOnTonic = 0.5;
    constexpr double modulationCost = 2.5;       // what a change of key must win back, in chord fits
    constexpr double sectionMargin = 2.0;        // how much better a section's own key must fit
    constexpr size_t chordsToHearAKey = 4;       // a section of fewer chords keeps the song's key

    int degreeOf (int root, MusicalKey key) { return ((root - key.tonic) % 12 + 12) % 12; }

    int triadOf (const std::vector<int>& intervals)
    {
        const auto has = [&intervals] (int i) { return std::find (intervals.begin(), intervals.end(), i) != intervals.end(); };

        if (has (4))  // a 7#9 holds both thirds and is major
            return has (8) && ! has (7) ? augmentedTriad : majorTriad;
        if (has (3))
            return has (6) && ! has (7) ? diminishedTriad : minorTriad;
        return noThird;
    }
}

double KeyFinder::fit (const TimedChord& chord, MusicalKey key)
{
    const auto& table = key.minor ? minorKeyFits : majorKeyFits;
    const auto degree = (size_t) degreeOf (chord.root, key);

    if (chord.triad == noThird)
        return noThirdShare * std::max (table[majorTriad][degree], table[minorTriad][degree]);

    return table[chord.triad][degree] + (chord.dominant && degree == 7 ? dominantOnTheFifth : 0.0);
}

bool KeyFinder::isTonicChord (const TimedChord& chord, MusicalKey key)
{
    return degreeOf (chord.root, key) == 0
        && (chord.triad == noThird || chord.triad == (key.minor ? minorTriad : majorTriad));
}

bool KeyFinder::resolvesTo (const TimedChord& from, const TimedChord& to, MusicalKey key)
{
    return degreeOf (from.root, key) == 7 && (from.triad == majorTriad || from.dominant) && isTonicChord (to, key);
}

double KeyFinder::score (const std::vector<TimedChord>& chords, size_t begin, size_t end, MusicalKey key)
{
    if (begin >= end)
        return 0.0;

    double total = 0.0;

    for (auto i = begin; i < end; ++i)
    {
        total += chords[i].weight * fit (chords[i], key);

        if (i + 1 < end && resolvesTo (chords[i], chords[i + 1], key))
            total += cadence;
    }

    if (isTonicChord (chords[begin], key))
        total += opensOnTonic;
    if (isTonicChord (chords[end - 1], key))
        total += closesOnTonic;

    return total;
}

MusicalKey KeyFinder::bestKey (const std::vector<TimedChord>& chords, size_t begin, size_t end)
{
    auto best = MusicalKey::fromIndex (0);
    auto bestScore = score (chords, begin, end, best);

    for (int k = 1; k < MusicalKey::numKeys; ++k)
    {
        const auto key = MusicalKey::fromIndex (k);
        const auto s = score (chords, begin, end, key);

        if (s > bestScore)
        {
            best = key;
            bestScore = s;
        }
    }

    return best;
}

KeyFinder::KeyFinder (const std::vector<Note>& notes)
{
    std::vector<const Note*> labels, texts;

    for (const auto& note : notes)
        if (std::isfinite (note.ppq))
            (note.chord ? labels : texts).push_back (&note);

    const auto byPosition = [] (const Note* a, const Note* b) { return a->ppq < b->ppq; };
    std::stable_sort (labels.begin(), labels.end(), byPosition);
    std::stable_sort (texts.begin(), texts.end(), byPosition);

    // Each chord sounds until the next label; the last as long as the others on average.
    double sum = 0.0;
    int counted = 0;

    for (size_t i = 0; i + 1 < labels.size(); ++i)
    {
        const auto length = labels[i + 1]->ppq - labels[i]->ppq;

        if (length > 0.0 && std::isfinite (length))
        {
            sum += length;
            ++counted;
        }
    }

    const auto meanLength = counted > 0 ? sum / counted : 1.0;
    std::vector<TimedChord> chords;

    for (size_t i = 0; i < labels.size(); ++i)
    {
        const auto length = i + 1 < labels.size() ? labels[i + 1]->ppq - labels[i]->ppq : meanLength;
        const auto symbol = ChordSymbol::parse (labels[i]->text);

        // Positions far apart enough to overflow tell no length.
        if (! (length > 0.0 && std::isfinite (length)) || ! symbol || symbol->noChord)
            continue;

        const auto& tones = symbol->intervals;
        TimedChord chord;
        chord.ppq = labels[i]->ppq;
        chord.weight = length / meanLength;
        chord.root = symbol->root;
        chord.triad = triadOf (tones);
        chord.dominant = chord.triad == majorTriad && std::find (tones.begin(), tones.end(), 10) != tones.end();
        chords.push_back (chord);
    }

    if (chords.empty())
        return;

    // The keys chord by chord that fit best, with every change of key paid for.
    constexpr auto numKeys = (size_t) MusicalKey::numKeys;
    std::vector<std::array<int, numKeys>> cameFrom (chords.size());
    std::array<double, numKeys> best {};

    for (size_t k = 0; k < numKeys; ++k)
        best[k] = chords[0].weight * fit (chords[0], MusicalKey::fromIndex ((int) k));

    for (size_t i = 1; i < chords.size(); ++i)
    {
        const auto leader = (size_t) (std::max_element (best.begin(), best.end()) - best.begin());
        std::array<double, numKeys> next {};

        for (size_t k = 0; k < numKeys; ++k)
        {
            const auto stay = best[k], move = best[leader] - modulationCost;
            cameFrom[i][k] = stay >= move ? (int) k : (int) leader;
            next[k] = std::max (stay, move) + chords[i].weight * fit (chords[i], MusicalKey::fromIndex ((int) k));
        }

        best = next;
    }

    std::vector<int> path (chords.size());
    path.back() = (int) (std::max_element (best.begin(), best.end()) - best.begin());

    for (auto i = chords.size() - 1; i > 0; --i)
        path[i - 1] = cameFrom[i][(size_t) path[i]];

    // Each run of one key is then named by its own best key, with its cadences and its
    // opening and closing chords, and runs that come out the same are joined. The song
    // is in the key it spends longest in.
    std::array<double, numKeys> timeInKey {};

    for (size_t begin = 0; begin < chords.size();)
    {
        auto end = begin + 1;
        while (end < chords.size() && path[end] == path[begin])
            ++end;

        const auto key = bestKey (chords, begin, end);

        for (auto i = begin; i < end; ++i)
            timeInKey[(size_t) key.index()] += chords[i].weight;

        if (stretchKeys.empty() || stretchKeys.back().key != key)
            stretchKeys.push_back ({ chords[begin].ppq, key });

        begin = end;
    }

    song = MusicalKey::fromIndex ((int) (std::max_element (timeInKey.begin(), timeInKey.end()) - timeInKey.begin()));

    // Sections: one from the song's start when a chord comes before the first text
    // note, then one from each text note.
    std::vector<double> starts;

    if (texts.empty() || chords.front().ppq < texts.front()->ppq)
        starts.push_back (std::min (0.0, chords.front().ppq));

    for (const auto* text : texts)
        if (starts.empty() || text->ppq > starts.back())
            starts.push_back (text->ppq);

    size_t chord = 0;

    for (size_t s = 0; s < starts.size(); ++s)
    {
        while (chord < chords.size() && chords[chord].ppq < starts[s])
            ++chord; // before the first section: only when it starts at a text note

        auto end = chord;
        while (end < chords.size() && (s + 1 == starts.size() || chords[end].ppq < starts[s + 1]))
            ++end;

        auto key = *song;

        if (end - chord >= chordsToHearAKey)
        {
            const auto own = bestKey (chords, chord, end);

            if (own != key && score (chords, chord, end, own) - score (chords, chord, end, key) >= sectionMargin)
                key = own;
        }

        sectionKeys.push_back ({ starts[s], key });
        chord = end;
    }
}

std::optional<MusicalKey> KeyFinder::keyAt (double ppq) const
{
    if (sectionKeys.empty())
        return song;

    auto section = sectionKeys.front().key;

    for (const auto& s : sectionKeys)
        if (s.startPpq <= ppq)
            section = s.key;

    return section;
}
