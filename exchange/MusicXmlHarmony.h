#pragma once

#include <juce_core/juce_core.h>

/** How a chord symbol and a MusicXML <harmony> stand for each other, both ways.

    A notation program shows a <harmony> by a name it builds from the kind and the
    degrees, so the export chooses the kind and degrees whose name is the symbol as
    typed: "Cmaj7sus4" is a major seventh without its third and with a fourth, not a
    suspended fourth with a raised seventh. The symbol as typed also goes into the
    kind's text attribute, which the import takes whenever it names the same tones
    as kind and degrees, so that Quillane's own files read back exactly. */
class MusicXmlHarmony
{
public:
    /** The <harmony> of a chord symbol: root, kind, bass and added, altered or left out
        degrees. A text the chord model cannot read is kind "other" with that text and
        an empty function in place of a root, so that nothing is shown before it. */
    static std::unique_ptr<juce::XmlElement> fromSymbol (const juce::String& chordText);

    /** The chord symbol that a <harmony> spells, as a musician writes it: "Fm7b5",
        "Bb7b9", "Cm7/Bb", "Ebmaj7sus4", "C+maj7", "C7no3", "N.C."; an <inversion>
        becomes the slash bass. Empty when it names no root. */
    static juce::String toSymbol (const juce::XmlElement& harmony);
};
