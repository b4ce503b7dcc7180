#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Reads the meta events of a standard MIDI file's bytes, chunk by chunk and event by
    event as the framework's MidiFile::readFrom does (each event is the framework's
    MidiMessage of those bytes), and keeps nothing else. The framework's reader keeps
    every event of the file, a few dozen bytes each, and reorders the notes that
    start and stop at one tick in time that grows with the square of their number:
    a dense file of a few megabytes would take gigabytes or hours. Sizes that point
    past their track, which the framework cuts short without a word, are refused;
    bytes after the last track, which the framework refuses, are not read. */
class MidiFileReader
{
public:
    enum class Outcome
    {
        read,
        notMidi,          ///< no MIDI header, or a track that the file does not hold
        metaPastTrack,    ///< a meta event says it is longer than what is left of its track
        numberTooLong     ///< a variable-length number of more than four bytes
    };

    struct Result
    {
        Outcome outcome = Outcome::notMidi;
        int timeFormat = 0;                          ///< as MidiFile::getTimeFormat gives it
        std::vector<juce::MidiMessage> metaEvents;   ///< track by track, in file order; time stamps in ticks
    };

    static Result read (const juce::MemoryBlock& bytes);
};
