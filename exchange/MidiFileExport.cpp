#include "MidiFileExport.h"

#include <cmath>

namespace MidiFileExport
{
    namespace
    {
        constexpr int markerEvent = 6, textEvent = 1, trackNameEvent = 3;
        constexpr int chordChannel = 1;

        double tickOf (double ppq)
        {
            return std::round (ppq * ticksPerQuarter);
        }

        void addMeta (juce::MidiMessageSequence& track, int type, const juce::String& text, double tick)
        {
            auto message = juce::MidiMessage::textMetaEvent (type, text);
            message.setTimeStamp (tick);
            track.addEvent (message);
        }

        void addKeys (juce::MidiMessageSequence& track, const std::vector<int>& keys, bool on, double tick)
        {
            for (const auto key : keys)
                track.addEvent (on ? juce::MidiMessage::noteOn (chordChannel, key, (juce::uint8) velocity)
                                   : juce::MidiMessage::noteOff (chordChannel, key),
                                tick);
        }

        /** MidiFile::addTrack copies every event, which costs a long song as much as
            making them did; the track is swapped in instead. */
        void addTrack (juce::MidiFile& midi, juce::MidiMessageSequence track)
        {
            midi.addTrack ({});
            // The file owns its tracks as non-const objects and only hands them out as const.
            const_cast<juce::MidiMessageSequence*> (midi.getTrack (midi.getNumTracks() - 1))->swapWith (track);
        }

        /** The framework's own event says 1 MIDI clock a metronome click and 96 thirty-second
            notes a quarter; the standard's are 24 (a click a quarter) and 8. The denominator
            is a power of two, written as its exponent. */
        juce::MidiMessage timeSignatureEvent (int numerator, int denominator)
        {
            constexpr int clocksPerClick = 24, thirtySecondsPerQuarter = 8;
            return { 0xff, 0x58, 0x04, numerator, juce::findHighestSetBit ((juce::uint32) denominator),
                     clocksPerClick, thirtySecondsPerQuarter };
        }

        juce::MidiMessageSequence conductorTrack (const std::vector<Note>& notes, const TransportSnapshot& transport)
        {
            juce::MidiMessageSequence track;
            const auto [numerator, denominator] = Interchange::writableSignature (transport);
            track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / Interchange::writableTempo (transport))), 0.0);
            track.addEvent (timeSignatureEvent (numerator, denominator), 0.0);

            for (const auto& note : notes)
                if (! note.chord)
                    addMeta (track, markerEvent, note.text, tickOf (note.ppq));

            return track;
        }

        juce::MidiMessageSequence chordTrack (const std::vector<Note>& notes, const TransportSnapshot& transport)
        {
            juce::MidiMessageSequence track;
            addMeta (track, trackNameEvent, "Chords", 0.0);

            const auto [numerator, denominator] = Interchange::writableSignature (transport);
            const auto barTicks = (double) numerator * 4.0 / denominator * ticksPerQuarter;

            // Events are added in time order, so that each addEvent appends. A chord's
            // keys are struck once the next chord shows how long it lasts: one at the
            // same position leaves it silent, and at one tick the keys of the chord
            // that ends are released before those of the next are struck.
            std::vector<int> keys;
            double start = 0.0;

            for (const auto& note : notes)
            {
                if (! note.chord)
                    continue;

                const auto tick = tickOf (note.ppq);

                if (tick > start)
                {
                    addKeys (track, keys, true, start);
                    addKeys (track, keys, false, tick);
                }

                addMeta (track, textEvent, note.text, tick);

                const auto symbol = ChordSymbol::parse (note.text);
                keys = symbol ? chordKeys (*symbol) : std::vector<int>();
                start = tick;
            }

            addKeys (track, keys, true, start);
            addKeys (track, keys, false, start + barTicks);
            return track;
        }
    }

    std::vector<int> chordKeys (const ChordSymbol& chord)
    {
        if (chord.noChord)
            return {};

        constexpr int middleC = 60;
        std::vector<int> keys { middleC - 12 + chord.bass };

        for (const auto interval : chord.intervals)
            keys.push_back (middleC + chord.root + interval);

        return keys;
    }

    juce::MidiFile midiFile (const std::vector<Note>& preparedNotes, const TransportSnapshot& transport)
    {
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (ticksPerQuarter);
        addTrack (midi, conductorTrack (preparedNotes, transport));
        addTrack (midi, chordTrack (preparedNotes, transport));
        return midi;
    }

    juce::Result exportFile (std::vector<Note> notes, const TransportSnapshot& transport, const juce::File& file)
    {
        if (const auto problem = Interchange::prepareForExport (notes); problem.isNotEmpty())
            return juce::Result::fail (Interchange::fileNamed (file) + " was not written: " + problem + ".");

        juce::MemoryOutputStream out;

        if (! midiFile (notes, transport).writeTo (out, 1))
            return juce::Result::fail (Interchange::fileNamed (file) + " could not be written.");

        return Interchange::writeFile (file, out.getMemoryBlock());
    }
}
