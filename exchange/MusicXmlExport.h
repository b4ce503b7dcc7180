#pragma once

#include "Interchange.h"
#include "plugin/TransportSnapshot.h"

/** Writes the notes as a MusicXML lead sheet that notation programs read: one part,
    "Chords", bars of the transport's time signature up to the bar of the last item,
    filled with rests split at the items so that each <harmony> and each text note's
    <direction> stands at its position; one between the 32nd notes of its bar stands
    at the 32nd before it, with the remainder in its <offset>. */
namespace MusicXmlExport
{
    /** The <harmony> of a chord symbol, as MusicXmlHarmony::fromSymbol writes it: the
        kind and degrees a notation program names as typed, the symbol as written in the
        kind's text attribute. A symbol the model cannot read is kind "other" with its text. */
    std::unique_ptr<juce::XmlElement> harmonyElement (const juce::String& chordText);

    /** Quarter notes are split into this many divisions: the fewest that hold every
        position exactly, a power of two up to 8 (a 32nd note; more where the bar
        needs it); 480 when a position lies between, which it is rounded to. */
    int divisionsFor (const std::vector<Note>& preparedNotes, int timeSigDenominator);

    /** The score-partwise document for notes that Interchange::prepareForExport has made ready. */
    std::unique_ptr<juce::XmlElement> score (const std::vector<Note>& preparedNotes, const TransportSnapshot& transport);

    /** Writes the notes, in any order, to file; a failure names the file and why. */
    juce::Result exportFile (std::vector<Note> notes, const TransportSnapshot& transport, const juce::File& file);
}
