/*
 * Turns a MIDI file's text, marker and cue point events into notes placed in quarter notes.
 * importFile fetches the bytes and importBytes does the rest, checking the reader's outcome and
 * the time format before it touches an event. The caller gets either notes or an error.
 */
#include "MidiFileImport.h"

#include "ExchangeFormat.h"
#include "MidiFileReader.h"
#include "music/ChordSymbol.h"

namespace MidiFileImport
{
    namespace
    {
        constexpr int textEvent = 1, markerEvent = 6, cuePointEvent = 7;

        /** A meta event's text: the standard leaves the encoding open, so UTF-8 when
            the bytes are UTF-8 and one byte to a character otherwise, as older files write. */
        juce::String metaText (const juce::MidiMessage& message)
        {
            const juce::MemoryBlock bytes (message.getMetaEventData(), (size_t) message.getMetaEventLength());
            // White space alone collapses to an empty text, which importBytes skips.
            return Interchange::collapseWhiteSpace (ExchangeFormat::decodeFileText (bytes));
        }
    }

    ImportResult importBytes (const juce::MemoryBlock& bytes, const juce::String& fileLabel)
    {
        const auto midi = MidiFileReader::read (bytes);

        switch (midi.outcome)
        {
            case MidiFileReader::Outcome::notMidi:
                return { {}, fileLabel + " is not a MIDI file, or a broken one." };
            case MidiFileReader::Outcome::metaPastTrack:
                return { {}, fileLabel + " is broken: a meta event claims more bytes than its track holds." };
            case MidiFileReader::Outcome::numberTooLong:
                return { {}, fileLabel + " is broken: a variable-length number takes more than four bytes." };
            case MidiFileReader::Outcome::read:
                break;
        }

        const auto ticksPerQuarter = midi.timeFormat;

        // SMPTE formats are negative. Refusing zero as well keeps the division below valid.
        if (ticksPerQuarter <= 0)
            return { {}, fileLabel + " counts its time in SMPTE frames, not in beats; only files with ticks per quarter note are read." };

        std::vector<Note> notes;

        for (const auto& message : midi.metaEvents)
        {
            const auto type = message.getMetaEventType();

            if (type != textEvent && type != markerEvent && type != cuePointEvent)
                continue;

            const auto text = metaText (message);

            if (text.isEmpty())
                continue;

            // Mirrors MidiFileExport, which writes chords as text events and other notes as
            // markers: a marker reading "A" stays text, even though it could be read as a chord.
            const bool chord = type == textEvent && ChordSymbol::parse (text).has_value();
            // The time stamp is a double, so fractions survive: tick 720 at 480 ticks a quarter is
            // position 1.5.
            notes.push_back ({ message.getTimeStamp() / ticksPerQuarter, text, chord });
        }

        // ImportResult promises position order, whatever order the reader lists the events in.
        Interchange::sortByPosition (notes);
        return { std::move (notes), {} };
    }

    ImportResult importFile (const juce::File& file)
    {
        juce::MemoryBlock bytes;

        // The message already names the file, so it is passed on unchanged.
        if (const auto problem = Interchange::readWholeFile (file, bytes); problem.isNotEmpty())
            return { {}, problem };

        return importBytes (bytes, Interchange::fileNamed (file));
    }
}
