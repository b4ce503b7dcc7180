#include "SlashBass.h"

using namespace ChordVocabulary;

void SlashBass::reset() noexcept
{
    chord = bass = -1;
}

bool SlashBass::fitsUnder (int c, int bassNote) noexcept
{
    if (c < 0 || c >= noChord || bassNote < 0)
        return false;

    const auto interval = ((bassNote - rootOf (c)) % 12 + 12) % 12;

    if (interval == 0)
        return false;

    // A seventh in the bass under a triad is the usual line cliché (C/B, Am/G).
    if (interval == 10 || interval == 11)
        return true;

    for (const auto i : intervalsOf (qualityOf (c)))
        if (i == interval)
            return true;

    return false;
}

int SlashBass::chordOver (int c, int bassNote) noexcept
{
    if (c < 0 || c >= noChord || bassNote < 0)
        return c;

    const auto tones = intervalsOf (qualityOf (c));

    if (tones[3] < 0 || (rootOf (c) + tones[3]) % 12 != bassNote)
        return c;

    const auto q = qualityOf (c);
    const auto triad = q == minor7 ? minor : q == halfDiminished ? diminished : major;
    return indexOf (rootOf (c), triad);
}

int SlashBass::bassFor (int c, const Beat& beat, const Beat& next) noexcept
{
    if (c != chord)
    {
        chord = c;
        bass = -1;
    }

    if (c < 0 || c >= noChord)
        return bass = -1;

    // Only a bass that stays into the next beat of the same chord changes what is written.
    const auto steady = beat.bassNote >= 0 && beat.bassNote == next.bassNote && next.chordClear;

    if (! steady)
        return bass;

    if (beat.bassNote == rootOf (c))
        bass = -1;
    else if (beat.chordClear && fitsUnder (c, beat.bassNote))
        bass = beat.bassNote;
    else
        bass = -1;

    return bass;
}
