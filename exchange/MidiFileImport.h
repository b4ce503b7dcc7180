#pragma once

#include "Interchange.h"

/** Reads the markers, cue points and text events of a standard MIDI file as items at
    tick / ticks-per-quarter-note: a text event that the chord model reads as a chord
    becomes a chord, every other one a text note. Lyrics and track names are left out. */
namespace MidiFileImport
{
    ImportResult importFile (const juce::File& file);

    /** The items of a MIDI file's bytes. fileLabel starts each error message ("The file /songs/a.mid"). */
    ImportResult importBytes (const juce::MemoryBlock& bytes, const juce::String& fileLabel);
}
