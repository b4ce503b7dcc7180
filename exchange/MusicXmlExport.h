#pragma once

#include "Interchange.h"
#include "plugin/TransportSnapshot.h"

/** Writes the notes as a MusicXML lead sheet that notation programs read: one part,
    "Chords", bars of the transport's time signature up to the bar of the last item,
    filled with rests split at the items so that each <harmony> and each text note's
    <direction> stands at its exact position. */
namespace MusicXmlExport
{
    /** The <harmony> of a chord symbol: root, kind and added, altered or left out
        degrees from the chord model, and the bass; the kind's text attribute keeps the
        symbol as written. A symbol the model cannot read is kind "other" with its text. */
    std::unique_ptr<juce::XmlElement> harmonyElement (const juce::String& chordText);

    /** Quarter notes are split into this many divisions: the fewest that hold every
        position exactly, a power of two, at most 64 (a 256th note); positions finer
        than that are rounded to it. */
    int divisionsFor (const std::vector<Note>& preparedNotes, int timeSigDenominator);

    /** The score-partwise document for notes that Interchange::prepareForExport has made ready. */
    std::unique_ptr<juce::XmlElement> score (const std::vector<Note>& preparedNotes, const TransportSnapshot& transport);

    /** Writes the notes, in any order, to file; a failure names the file and why. */
    juce::Result exportFile (std::vector<Note> notes, const TransportSnapshot& transport, const juce::File& file);
}
