#pragma once

#include "MusicalKey.h"
#include "plugin/Note.h"

#include <optional>
#include <vector>

/** Works out the key of a song from its chords, each weighted by how long it
    sounds (until the next chord label; the last one as long as the others on
    average).

    Each chord counts for a key by what it is there: the tonic chord most, the
    other diatonic chords less (with the raised leading tone's major V in a minor
    key), the usual borrowed and secondary chords a little, any other against it.
    A dominant that resolves to the tonic, and a tonic chord that opens or closes
    a stretch, count extra. So I7 IV7 V7 is the blues in the I's major key, and a
    two-chord vamp is in the key of the chord it starts on: Dm-G and Dm7-G7 are
    D minor (a Dorian vamp), G-F is G major (Mixolydian).

    A song that modulates is split into stretches where moving to another key pays
    for itself over several chords; the song's key is the one its stretches hold
    longest.
    Each text note starts a section; a section takes a key of its own only where
    its chords (four or more) clearly belong to another key than the song's. Chords the model
    cannot read, and N.C., end the chord before them but count for no key. */
class KeyFinder
{
public:
    /** A stretch or section of the song from its start position on, and its key. */
    struct Section
    {
        double startPpq = 0.0;
        MusicalKey key;
    };

    explicit KeyFinder (const std::vector<Note>& notes);

    /** The song's key: the one its stretches hold longest; nothing when no chord is read. */
    std::optional<MusicalKey> songKey() const { return song; }

    /** The key of the section a position lies in (before the first text note, that of the first section). */
    std::optional<MusicalKey> keyAt (double ppq) const;

    /** One section from the song's start and one from each text note on, by position; empty without a key. */
    const std::vector<Section>& sections() const noexcept { return sectionKeys; }

    /** The stretches of one key in order, the first from the first chord. */
    const std::vector<Section>& stretches() const noexcept { return stretchKeys; }

private:
    struct TimedChord
    {
        double ppq = 0.0, weight = 0.0;  ///< weight: duration in mean chord durations
        int root = 0;
        int triad = 0;                   ///< one of the triad kinds in KeyFinder.cpp
        bool dominant = false;           ///< major third and minor seventh
    };

    static double fit (const TimedChord&, MusicalKey);
    static bool isTonicChord (const TimedChord&, MusicalKey);
    static bool resolvesTo (const TimedChord& from, const TimedChord& to, MusicalKey);
    static double score (const std::vector<TimedChord>&, size_t begin, size_t end, MusicalKey);
    static MusicalKey bestKey (const std::vector<TimedChord>&, size_t begin, size_t end);

    std::optional<MusicalKey> song;
    std::vector<Section> sectionKeys, stretchKeys;
};
