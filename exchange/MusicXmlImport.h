#pragma once

#include "Interchange.h"

/** Reads the chords and text of a MusicXML lead sheet or score: every <harmony> as a
    chord, every rehearsal mark and <words> direction as a text note, at its position
    in quarter notes from the start of the first measure. Repeats are not unrolled. */
namespace MusicXmlImport
{
    /** A plain (.musicxml, .xml) or compressed (.mxl) score-partwise file. */
    ImportResult importFile (const juce::File& file);

    /** The items of a score-partwise document. fileLabel starts each error message
        ("The file /songs/a.xml"). */
    ImportResult importScoreText (const juce::String& xmlText, const juce::String& fileLabel);

    /** The score of a compressed file's bytes, found through META-INF/container.xml,
        or an error starting with fileLabel. */
    ImportResult importCompressed (const juce::MemoryBlock& zipBytes, const juce::String& fileLabel);

    /** The chord symbol that a <harmony> element spells, as a musician writes it
        (MusicXmlHarmony::toSymbol): "Fm7b5", "Bb7b9", "Cm7/Bb", "Ebmaj7sus4", "N.C.";
        empty when it names no root. */
    juce::String chordText (const juce::XmlElement& harmony);
}
