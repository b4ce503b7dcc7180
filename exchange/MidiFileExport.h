#pragma once

#include "Interchange.h"
#include "music/ChordSymbol.h"
#include "plugin/TransportSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Writes the notes as a type-1 standard MIDI file that a DAW imports: track 1 the
    tempo, the time signature and a marker for every text note; track 2, "Chords", a
    text event with each chord symbol and the chord itself as notes on channel 1. */
namespace MidiFileExport
{
    inline constexpr int ticksPerQuarter = 960;
    inline constexpr int velocity = 80;

    /** The keys a chord plays: its tones in close position from the root in the
        octave from middle C (60) up, and below them its bass, the slash note or the
        root, an octave lower. Nothing for "N.C.". Ascending. */
    std::vector<int> chordKeys (const ChordSymbol& chord);

    /** The file for notes that Interchange::prepareForExport has made ready. Each
        chord sounds until the next chord, the last one for a bar of the transport's
        signature; a chord that the model cannot read gets only its text event. */
    juce::MidiFile midiFile (const std::vector<Note>& preparedNotes, const TransportSnapshot& transport);

    /** Writes the notes, in any order, to file; a failure names the file and why. */
    juce::Result exportFile (std::vector<Note> notes, const TransportSnapshot& transport, const juce::File& file);
}
