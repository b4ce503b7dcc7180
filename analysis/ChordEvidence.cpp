#include "ChordEvidence.h"

#include <algorithm>
#include <cmath>

using namespace ChordVocabulary;

ChordEvidence::ChordEvidence (const ChordModelSettings& s) : settings (s)
{
    for (int n = 0; n < numFundamentals; ++n)
    {
        auto& profile = profiles[(size_t) n];
        profile.fill (0.0f);
        float amplitude = 1.0f;

        for (int h = 1; h <= 8; ++h, amplitude *= settings.harmonicDecay)
        {
            // The seventh partial lies a third of a semitone flat of the scale,
            // where the spectrum counts it at about half its strength.
            const auto bin = n + lowestFundamental - PitchSpectrum::lowestNote + (int) std::lround (12.0 * std::log2 ((double) h));

            if (bin < PitchSpectrum::numNotes)
                profile[(size_t) bin] += amplitude * (h == 7 ? 0.6f : 1.0f);
        }
    }

    for (int chord = 0; chord < noChord; ++chord)
    {
        auto& t = templates[(size_t) chord];
        t.fill (0.0f);

        for (const auto interval : intervalsOf (qualityOf (chord)))
            if (interval >= 0)
                t[(size_t) ((rootOf (chord) + interval) % 12)] = 1.0f;

        float norm = 0.0f;

        for (const auto v : t)
            norm += v * v;

        for (auto& v : t)
            v /= std::sqrt (norm);
    }
}

BeatChroma ChordEvidence::chromaOf (const PitchSpectrum::Frame& spectrum, float absence) const
{
    BeatChroma result;
    result.absence = absence;

    // Multiplicative updates keep the activations non-negative.
    std::array<float, numFundamentals> x {}, numerator {}, denominator {};
    std::array<float, PitchSpectrum::numNotes> model {};

    for (int n = 0; n < numFundamentals; ++n)
    {
        float dot = 0.0f;

        for (int b = 0; b < PitchSpectrum::numNotes; ++b)
            dot += profiles[(size_t) n][(size_t) b] * spectrum[(size_t) b];

        numerator[(size_t) n] = dot;
        x[(size_t) n] = dot;
    }

    for (int iteration = 0; iteration < 40; ++iteration)
    {
        model.fill (0.0f);

        for (int n = 0; n < numFundamentals; ++n)
            if (x[(size_t) n] > 0.0f)
                for (int b = 0; b < PitchSpectrum::numNotes; ++b)
                    model[(size_t) b] += profiles[(size_t) n][(size_t) b] * x[(size_t) n];

        for (int n = 0; n < numFundamentals; ++n)
        {
            float dot = 0.0f;

            for (int b = 0; b < PitchSpectrum::numNotes; ++b)
                dot += profiles[(size_t) n][(size_t) b] * model[(size_t) b];

            denominator[(size_t) n] = dot;
        }

        for (int n = 0; n < numFundamentals; ++n)
            x[(size_t) n] *= numerator[(size_t) n] / (denominator[(size_t) n] + 1.0e-9f);
    }

    // The bass is the lowest note of the low register that stands out there; a
    // faint one below it (a ringing string, a fit's stray) does not count.
    float strongestLow = 0.0f;

    for (int note = lowestFundamental; note <= highestBassNote; ++note)
        strongestLow = juce::jmax (strongestLow, x[(size_t) (note - lowestFundamental)]);

    int lowestBass = -1;

    for (int note = lowestFundamental; note <= highestBassNote && strongestLow > 0.0f; ++note)
    {
        if (std::sqrt (x[(size_t) (note - lowestFundamental)] / strongestLow) >= settings.bassNoteShare)
        {
            result.bassNote = note % 12;
            lowestBass = note;
            break;
        }
    }

    // Each note's amplitude, and what it weighs among the upper notes.
    std::array<float, numFundamentals> amplitude {}, upper {};

    for (int n = 0; n < numFundamentals; ++n)
    {
        const auto note = n + lowestFundamental;
        const auto pc = (size_t) (note % 12);
        const auto a = amplitude[(size_t) n] = std::sqrt (x[(size_t) n]);

        // Bass: up to about G3, fading out over its top fifth.
        const auto bassWeight = note <= 48 ? 1.0f : note < 55 ? (55 - note) / 7.0f : 0.0f;
        const auto trebleWeight = trebleWeightOf (note);

        if (lowestBass >= 0 && note == lowestBass + 12)
            result.bassOctave = trebleWeight * a;

        upper[(size_t) n] = trebleWeight * a;
        result.bass[pc] += bassWeight * a;
        result.treble[pc] += upper[(size_t) n];
    }

    compressLoneLine (upper, result);
    findTwelfths (amplitude, upper, result);

    if (lowestBass >= 0 && lowestBass <= highestRingingBass)
        discountRingingPartials (lowestBass, x, result);

    return result;
}

void ChordEvidence::findTwelfths (const std::array<float, numFundamentals>& amplitude, const std::array<float, numFundamentals>& upper,
                                  BeatChroma& result) const
{
    // A bright string's third partial, a twelfth above it, is stronger than the
    // note profiles have it, and the fit leaves the rest as a note of its own: G#3
    // under an E chord leaves a D#5 that would make it Emaj7. A note counts as
    // such a partial only when it is clearly heard, not much stronger than an
    // upper note a twelfth below (a bass there is no chord's third), and no octave
    // of its own sounds under it (then it is that note's).
    constexpr float heardShare = 0.3f, ownOctaveShare = 0.5f;
    const auto loudest = *std::max_element (upper.begin(), upper.end());

    // From the bottom up, so that an octave below that is itself a partial does not count.
    std::array<bool, numFundamentals> partial {};

    for (int n = 19; n < numFundamentals; ++n)
    {
        const auto note = n + lowestFundamental;
        const auto a = amplitude[(size_t) n];

        if (upper[(size_t) n] < heardShare * loudest || trebleWeightOf (note - 19) <= 0.0f
            || a >= settings.twelfthShare * amplitude[(size_t) (n - 19)])
            continue;

        float ownOctave = 0.0f;

        for (const auto below : { n - 12, n - 24 })
            if (below >= 0 && ! partial[(size_t) below])
                ownOctave = juce::jmax (ownOctave, amplitude[(size_t) below]);

        if (ownOctave < ownOctaveShare * a)
        {
            partial[(size_t) n] = true;
            result.twelfths[(size_t) (note % 12)] += upper[(size_t) n];
        }
    }
}

void ChordEvidence::compressLoneLine (const std::array<float, numFundamentals>& upper, BeatChroma& result) const
{
    // A melody held over a quiet pad can outweigh all of the pad's notes; where
    // its note stands far above every other and clashes with the bass (a second,
    // a tritone or a seventh from it) it is a passing or neighbour note, and it
    // counts only a little less than the next loudest note. Its octaves are the
    // same line; over a bass on its third, fifth or root it may be the chord's.
    const auto weightOf = [&] (int note) { return upper[(size_t) (note - lowestFundamental)]; };
    int line = -1;
    float loudest = 0.0f, next = 0.0f;

    for (int note = lowestLineNote; note <= highestFundamental; ++note)
        if (const auto w = weightOf (note); w > loudest)
            loudest = w, line = note;

    if (line < 0)
        return;

    for (int note = lowestFundamental; note <= highestFundamental; ++note)
        if ((note - line) % 12 != 0)
            next = juce::jmax (next, weightOf (note));

    if (next <= 0.0f || loudest < settings.loneLineShare * next)
        return;

    constexpr int clashes = 1 << 1 | 1 << 2 | 1 << 6 | 1 << 10 | 1 << 11;

    if (result.bassNote >= 0 && (clashes >> ((line - result.bassNote) % 12 + 12) % 12 & 1) == 0)
        return;

    auto& treble = result.treble[(size_t) (line % 12)];
    treble = juce::jmax (0.0f, treble - (loudest - settings.loneLineWeight * next));
}

float ChordEvidence::trebleWeightOf (int note) const noexcept
{
    // From about C3, fading in over its lowest octave; above E5, where a
    // melody's passing notes lie, fading to highRegisterWeight over an octave.
    const auto highWeight = settings.highRegisterWeight;
    const auto high = note <= 76 ? 1.0f : juce::jmax (highWeight, 1.0f - (1.0f - highWeight) * (float) (note - 76) / 12.0f);
    return high * (note >= 60 ? 1.0f : note > 45 ? (float) (note - 45) / 15.0f : 0.0f);
}

void ChordEvidence::discountRingingPartials (int bass, const std::array<float, numFundamentals>& x, BeatChroma& result) const
{
    // A low piano string's fifth and tenth partials lie on the major third above
    // it, two and three octaves up, and outlast the upper notes of a chord left
    // to ring; the fit cannot tell them from notes. Where the minor third sounds
    // too, they are not let make the chord major (Dm7 struck once a bar, not D7).
    const auto majorThird = (size_t) ((bass + 4) % 12), minorThird = (size_t) ((bass + 3) % 12);
    const auto top = *std::max_element (result.treble.begin(), result.treble.end());
    constexpr float audibleShare = 0.3f;

    if (result.treble[minorThird] < audibleShare * top || result.treble[minorThird] < audibleShare * result.treble[majorThird])
        return;

    float partials = 0.0f;

    for (const auto semitones : { 28, 40 })
        if (const auto note = bass + semitones; note <= highestFundamental)
            partials += trebleWeightOf (note) * std::sqrt (x[(size_t) (note - lowestFundamental)]);

    result.treble[majorThird] = juce::jmax (0.0f, result.treble[majorThird] - settings.bassPartialShare * partials);
}

float ChordEvidence::cosineOf (int chord, const BeatChroma& c, float trebleNorm) const noexcept
{
    const auto& t = templates[(size_t) chord];
    float dot = 0.0f;

    for (int pc = 0; pc < 12; ++pc)
        dot += t[(size_t) pc] * c.treble[(size_t) pc];

    // A major seventh lies a twelfth above the third: only what sounds beyond the
    // third's own partial there proves it. A seventh in the bass is dealt with below.
    if (const auto seventh = (rootOf (chord) + 11) % 12; qualityOf (chord) == major7 && c.bassNote != seventh)
    {
        const auto with = c.treble[(size_t) seventh], without = juce::jmax (0.0f, with - c.twelfths[(size_t) seventh]);
        dot -= t[(size_t) seventh] * (with - without);
        trebleNorm = std::sqrt (juce::jmax (1.0e-12f, trebleNorm * trebleNorm - with * with + without * without));
    }

    // A bass doubled an octave up, or its own second partial, lands among the
    // upper notes; under a chord whose seventh it is ("C/B", "Am/G") it is the
    // bass line's note, not the chord's seventh.
    const auto interval = ((c.bassNote - rootOf (chord)) % 12 + 12) % 12;

    if (c.bassNote < 0 || c.bassOctave <= 0.0f || (interval != 10 && interval != 11))
        return dot / trebleNorm;

    const auto withBass = c.treble[(size_t) c.bassNote];
    const auto without = juce::jmax (0.0f, withBass - c.bassOctave);
    dot -= t[(size_t) c.bassNote] * (withBass - without);
    return dot / std::sqrt (juce::jmax (1.0e-12f, trebleNorm * trebleNorm - withBass * withBass + without * without));
}

void ChordEvidence::score (const BeatChroma& c, std::array<float, numChords>& scores) const
{
    float trebleNorm = 0.0f, bassSum = 0.0f;

    for (int pc = 0; pc < 12; ++pc)
    {
        trebleNorm += c.treble[(size_t) pc] * c.treble[(size_t) pc];
        bassSum += c.bass[(size_t) pc];
    }

    trebleNorm = std::sqrt (trebleNorm);

    for (int chord = 0; chord < noChord; ++chord)
    {
        if (trebleNorm <= 0.0f)
        {
            scores[(size_t) chord] = 0.0f;
            continue;
        }

        const auto cosine = cosineOf (chord, c, trebleNorm);

        float bass = 0.0f;

        if (bassSum > 0.0f)
        {
            const auto root = rootOf (chord);

            const auto tones = intervalsOf (qualityOf (chord));

            for (size_t i = 0; i < tones.size(); ++i)
                if (tones[i] >= 0)
                    bass += c.bass[(size_t) ((root + tones[i]) % 12)]
                          * (i == 0 ? 1.0f : i == 3 ? settings.seventhBassWeight : settings.inversionBassWeight);

            bass /= bassSum;
        }

        const auto q = qualityOf (chord);
        const auto penalty = (q == dominant7 || q == major7 || q == minor7 ? settings.seventhPenalty : 0.0f)
                             + (q == diminished || q == halfDiminished || q == sus4 ? settings.rareQualityPenalty : 0.0f);

        // A beat where harmony is barely there (the music starts or stops in
        // it, or it has faded far below the song) says less about any chord.
        scores[(size_t) chord] = (1.0f - c.absence) * (cosine + settings.bassWeight * bass - penalty);
    }

    scores[(size_t) noChord] = c.absence + (1.0f - c.absence) * settings.noChordScore;
    preferChordOnBass (c, scores);
}

void ChordEvidence::preferChordOnBass (const BeatChroma& c, std::array<float, numChords>& scores) const
{
    if (c.bassNote < 0)
        return;

    // F over a plain D is Dm7, Gm over E is Em7b5: the same notes, and the bass
    // names the root when the two are this close.
    const auto best = (int) (std::max_element (scores.begin(), scores.begin() + noChord) - scores.begin());

    if (rootOf (best) == c.bassNote)
        return;

    const auto bestTones = pitchClassesOf (best);

    for (const auto q : { minor7, halfDiminished, major7, dominant7 })
    {
        const auto onBass = indexOf (c.bassNote, q);

        if ((pitchClassesOf (onBass) & bestTones) == bestTones && scores[(size_t) best] - scores[(size_t) onBass] < settings.clearChordMargin)
        {
            std::swap (scores[(size_t) best], scores[(size_t) onBass]);
            return;
        }
    }
}

void ChordEvidence::held (const BeatChroma& c, std::array<bool, numChords>& result) const
{
    result.fill (false);

    if (c.bassNote < 0)
        return;

    // The upper notes alone: a bass on the new chord's root must not make the fit.
    auto upper = c;
    upper.bass.fill (0.0f);
    std::array<float, numChords> scores {};
    score (upper, scores);
    const auto best = *std::max_element (scores.begin(), scores.begin() + noChord);

    for (int chord = 0; chord < noChord; ++chord)
    {
        const auto bassIsTone = (pitchClassesOf (chord) >> c.bassNote & 1) != 0;
        result[(size_t) chord] = bassIsTone && scores[(size_t) chord] >= best - settings.heldUpperMargin;
    }
}
