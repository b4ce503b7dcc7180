#pragma once

#include "ChordVocabulary.h"
#include "PitchSpectrum.h"

#include <array>

/** What one beat of audio says about the chord sounding in it. */
struct BeatChroma
{
    std::array<float, 12> treble {}; ///< pitch-class weight of the notes above the bass register
    std::array<float, 12> bass {};   ///< pitch-class weight of the lowest notes
    float absence = 1.0f;            ///< 1 where nothing harmonic sounds (silence, noise, drums alone), 0 where it plainly does
    int bassNote = -1;               ///< pitch class of the lowest clear note below about 200 Hz; -1 when none is
    float bassOctave = 0.0f;         ///< treble weight of the note an octave above that one: the bass doubled, or its second partial
    std::array<float, 12> twelfths {}; ///< treble weight of the notes that may be the third partial of one a twelfth below (see ChordModelSettings::twelfthShare)
};

/** The tunable parts of the recogniser, with the values it was tuned to. */
struct ChordModelSettings
{
    float harmonicDecay = 0.6f;   ///< amplitude ratio of a partial to the one below, in the note profiles
    float bassWeight = 0.3f;      ///< how much a root in the bass counts against the upper notes
    float inversionBassWeight = 0.5f; ///< how much a third or fifth in the bass counts, against a root's 1: an inversion or a bass on the fifth must not pull the root
    float seventhBassWeight = 0.3f;   ///< how much a seventh in the bass counts
    float clearChordMargin = 0.1f; ///< a chord is plain when it scores this far above any on another root
    float bassNoteShare = 0.7f;   ///< the lowest note below about 200 Hz is the bass when at least this strong against the strongest there
    float noChordScore = 0.55f;   ///< score that N.C. stands at while something sounds
    float silenceRms = 3.0e-5f;   ///< below this level (1 = full scale) a frame is silence, however quiet the song
    float seventhPenalty = 0.05f; ///< makes a four-note chord prove its fourth note
    float rareQualityPenalty = 0.12f; ///< dim, m7b5 and sus4 are rarer than major and minor
    float highRegisterWeight = 0.3f; ///< how much notes from E6 up count in the treble, where melodies pass between chord tones
    float heldUpperMargin = 0.5f; ///< a chord is still held where the bass is one of its tones and the upper notes fit it this close to the best
    float bassPartialShare = 0.6f; ///< how much of a low bass's fifth and tenth partials is taken off the major third above it while its minor third sounds
    float loneLineShare = 1.5f;   ///< an upper note this much louder than any other note, clashing with the bass, is a melody's own
    float loneLineWeight = 0.8f;  ///< how much such a note counts, against the next loudest note
    float twelfthShare = 1.1f;    ///< a note weaker than this against the one a twelfth below it, with no octave of its own under it, may be that one's third partial (a plucked string's can outsound it)
};

/** From a beat's averaged semitone spectrum to the scores of every chord. */
class ChordEvidence
{
public:
    explicit ChordEvidence (const ChordModelSettings& = {});

    /** The notes in a spectrum, found by a non-negative least-squares fit of
        harmonic note profiles so that overtones do not count as notes, folded
        into bass and treble pitch classes. */
    BeatChroma chromaOf (const PitchSpectrum::Frame& spectrum, float absence) const;

    /** True for a frame too quiet to hold a chord. */
    bool isSilent (float frameRms) const noexcept { return frameRms < settings.silenceRms; }

    /** A score per chord, higher for a better match; roughly 0 to 1.3. Where a plain
        bass under the best chord makes a chord of its own root with all of its notes
        (F over D: Dm7) and that one scores nearly as well, the two trade places. */
    void score (const BeatChroma&, std::array<float, ChordVocabulary::numChords>& scores) const;

    /** The chords a beat still holds: its bass is one of their tones and the upper
        notes alone fit them nearly as well as any chord, as when a band's bass moves
        to the fifth; none without a clear bass. */
    void held (const BeatChroma&, std::array<bool, ChordVocabulary::numChords>& held) const;

    /** Lowest and highest fundamental the fit considers. */
    static constexpr int lowestFundamental = PitchSpectrum::lowestNote;
    static constexpr int highestFundamental = 96;
    static constexpr int numFundamentals = highestFundamental - lowestFundamental + 1;
    /** Highest note of the register the bass is heard in: F#3, about 185 Hz. */
    static constexpr int highestBassNote = 54;
    /** Lowest note a melody over the chord is heard in: A4. */
    static constexpr int lowestLineNote = 69;
    /** Highest bass whose partials ring on as a major third above it: D3. */
    static constexpr int highestRingingBass = 50;

private:
    float trebleWeightOf (int note) const noexcept;
    float cosineOf (int chord, const BeatChroma&, float trebleNorm) const noexcept;
    void preferChordOnBass (const BeatChroma&, std::array<float, ChordVocabulary::numChords>& scores) const;
    void discountRingingPartials (int bass, const std::array<float, numFundamentals>& activations, BeatChroma&) const;
    void compressLoneLine (const std::array<float, numFundamentals>& upperWeights, BeatChroma&) const;
    void findTwelfths (const std::array<float, numFundamentals>& amplitudes, const std::array<float, numFundamentals>& upperWeights,
                       BeatChroma&) const;

    ChordModelSettings settings;
    // profiles[note][bin]: the spectrum a note is expected to make.
    std::array<std::array<float, PitchSpectrum::numNotes>, numFundamentals> profiles {};
    std::array<std::array<float, 12>, ChordVocabulary::numChords - 1> templates {};
};
