#pragma once

/** The chord kinds of MusicXML's <kind> element that both directions know, each
    with its suffix as a musician writes it after the root (MusicXmlHarmony). Any
    other kind is read by its text attribute; a text the chord model cannot read is
    written as "other". */
namespace MusicXmlKinds
{
    struct Kind
    {
        const char* value;     ///< the element's content, "minor-seventh"
        const char* written;   ///< the suffix, "m7"
    };

    // Order matters for the export: when no kind names a chord as typed and two fit it
    // equally well, the first wins.
    inline constexpr Kind all[] = {
        { "major", "" },                  { "minor", "m" },
        { "augmented", "aug" },           { "diminished", "dim" },
        { "dominant", "7" },              { "major-seventh", "maj7" },
        { "minor-seventh", "m7" },        { "diminished-seventh", "dim7" },
        { "augmented-seventh", "aug7" },  { "half-diminished", "m7b5" },
        { "major-minor", "m(maj7)" },     { "major-sixth", "6" },
        { "minor-sixth", "m6" },          { "dominant-ninth", "9" },
        { "major-ninth", "maj9" },        { "minor-ninth", "m9" },
        { "dominant-11th", "11" },        { "major-11th", "maj11" },
        { "minor-11th", "m11" },          { "dominant-13th", "13" },
        { "major-13th", "maj13" },        { "minor-13th", "m13" },
        { "suspended-second", "sus2" },   { "suspended-fourth", "sus4" },
        { "power", "5" },
    };
}
