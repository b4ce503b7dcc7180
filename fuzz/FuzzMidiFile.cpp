// The MIDI file reader, three ways. Any bytes import or fail as every import must.
// A file written here from chunks, events and running status, now and then with
// bytes after its last track, imports exactly the texts, markers and cue points of
// its tracks, each at tick / ticks per quarter.
// And any notes exported as a MIDI file come back at their positions rounded to
// the tick, text notes as text and readable chords as chords.
#include "ImportChecks.h"

#include "exchange/ExchangeFormat.h"
#include "exchange/MidiFileExport.h"
#include "exchange/MidiFileImport.h"
#include "music/ChordSymbol.h"

namespace
{
    // Every import from memory below is made under this name, and the same name is handed to the
    // checks of its result.
    const juce::String label = "The file /songs/fuzz.mid";

    using Bytes = std::vector<juce::uint8>;

    // Writes a MIDI variable-length number: seven bits a byte, most significant group first, the
    // top bit set on all but the last byte. 960 leaves 0x40 as its low group and 7 above it, so it
    // goes out as 0x87 0x40; zero still takes one byte. The format allows four bytes, so values
    // must not exceed 0x0fffffff.
    void writeVariableLength (Bytes& out, juce::uint32 value)
    {
        Bytes reversed { (juce::uint8) (value & 0x7f) };

        while ((value >>= 7) != 0)
            reversed.push_back ((juce::uint8) (0x80 | (value & 0x7f)));

        out.insert (out.end(), reversed.rbegin(), reversed.rend());
    }

    // Keeps the lowest `bytes` bytes of the value and drops what lies above them: 480 in two bytes
    // becomes 0x01 0xe0.
    void writeBigEndian (Bytes& out, juce::uint32 value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back ((juce::uint8) (value >> (8 * i)));
    }

    // Copies exactly four characters of `type`, without its terminator. The length counts the
    // content alone, not these eight bytes of header.
    void writeChunk (Bytes& out, const char* type, const Bytes& content)
    {
        out.insert (out.end(), type, type + 4);
        writeBigEndian (out, (juce::uint32) content.size(), 4);
        out.insert (out.end(), content.begin(), content.end());
    }

    /** A meta event's text: now UTF-8, now one byte a character, now a chord symbol. */
    Bytes consumeMetaText (FuzzedDataProvider& in)
    {
        // Chord symbols stand beside plain words, stray spaces and a line break, so that both
        // outcomes of the chord test and the collapsing of white space come up often.
        static const char* const symbols[] = { "C", "Am7", "F#m7b5", "Bb7b9", "Cm7/Bb", "N.C.", "G7sus4", "D/F#",
                                               "Ebmaj7", "Verse", " Chorus  2 ", "A\r\nB", "H7", "E\xe2\x99\xad" };

        switch (in.ConsumeIntegralInRange (0, 2))
        {
            case 0:
            {
                const auto text = Fuzz::consumeText (in, 24);
                return Bytes (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8());
            }
            case 1:
                // These bytes need not be valid UTF-8, which makes the decoder choose how to read
                // them.
                return in.ConsumeBytes<juce::uint8> (in.ConsumeIntegralInRange<size_t> (0, 40));
            default:
            {
                // The explicit UTF-8 pointer matters for the flat sign: a juce::String made from a
                // plain char pointer expects ASCII.
                const juce::String text (juce::CharPointer_UTF8 (in.PickValueInArray (symbols)));
                return Bytes (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8());
            }
        }
    }

    // The form in which a text is expected back: decoded from its bytes, then collapsed. An event
    // whose text comes out empty here is expected to yield no item.
    juce::String readText (const Bytes& bytes)
    {
        return Fuzz::collapsed (ExchangeFormat::decodeFileText (juce::MemoryBlock (bytes.data(), bytes.size())));
    }

    /** The events of one chunk, and the items they must import as. */
    Bytes consumeTrack (FuzzedDataProvider& in, int ticksPerQuarter, std::vector<Note>& expected)
    {
        Bytes track;
        // Absolute time since the start of the track. Twelve deltas of at most 0x0fffffff add up
        // to 3221225460, which fits in 32 unsigned bits but would overflow a signed int.
        juce::uint32 tick = 0;
        juce::uint8 runningStatus = 0;
        const auto events = in.ConsumeIntegralInRange (0, 12);

        for (int i = 0; i < events && in.remaining_bytes() > 0; ++i)
        {
            const auto delta = in.ConsumeBool() ? in.ConsumeIntegralInRange<juce::uint32> (0, 960)
                                                : in.ConsumeIntegralInRange<juce::uint32> (0, 0x0fffffff);
            // Each delta counts from the event before it, whatever its kind, so time must advance
            // here even for events that import as nothing.
            tick += delta;
            writeVariableLength (track, delta);

            switch (in.ConsumeIntegralInRange (0, 3))
            {
                case 0:
                case 1:
                {
                    // Types 1, 6 and 7 are listed twice because they alone yield items; the rest
                    // must be skipped by their length. Drawing 0x2f does not end the loop, so
                    // texts written after it are still expected.
                    static const int types[] = { 1, 6, 7, 1, 6, 7, 3, 5, 2, 4, 0x7f, 0x0f, 0x2f };
                    const auto type = in.PickValueInArray (types);
                    const auto text = consumeMetaText (in);
                    track.push_back (0xff);
                    track.push_back ((juce::uint8) type);
                    writeVariableLength (track, (juce::uint32) text.size());
                    track.insert (track.end(), text.begin(), text.end());

                    // The cast keeps the fraction: tick 720 at 480 ticks a quarter is 1.5. Only
                    // type 1 can become a chord, so "Am7" in a type 6 or 7 event is expected as
                    // plain text.
                    if ((type == 1 || type == 6 || type == 7) && readText (text).isNotEmpty())
                        expected.push_back ({ (double) tick / ticksPerQuarter, readText (text),
                                              type == 1 && ChordSymbol::parse (readText (text)).has_value() });
                    break;
                }
                case 2:
                {
                    // A channel message, its status left out now and then as running status allows.
                    static const juce::uint8 statuses[] = { 0x90, 0x80, 0xb0, 0xc0, 0xd0, 0xe0, 0xa0 };
                    const auto status = (juce::uint8) (in.PickValueInArray (statuses) | in.ConsumeIntegralInRange (0, 15));

                    // A status that differs from the last must be written; only a repeated one may
                    // be left out. The initial 0 equals no status in the table, so the first
                    // message carries its own.
                    if (status != runningStatus || ! in.ConsumeBool())
                        track.push_back (status);

                    runningStatus = status;
                    track.push_back (in.ConsumeIntegralInRange<juce::uint8> (0, 127));

                    // Statuses 0xc0 to 0xdf take one data byte, the others two: 0xd5 & 0xe0 is
                    // 0xc0, while 0xe5 & 0xe0 is 0xe0. A wrong count would shift every event after
                    // this one.
                    if ((status & 0xe0) != 0xc0)
                        track.push_back (in.ConsumeIntegralInRange<juce::uint8> (0, 127));

                    continue; // the one case that keeps the running status
                }
                default:
                {
                    // A system exclusive message whose length byte the reader could also take for data.
                    const auto data = in.ConsumeBytes<juce::uint8> (in.ConsumeIntegralInRange<size_t> (0, 20));
                    track.push_back (0xf0);
                    // The extra one counts the closing 0xf7, which belongs to the message's
                    // length.
                    writeVariableLength (track, (juce::uint32) data.size() + 1);

                    // Clearing the top bit keeps the data from containing a status byte or an
                    // early 0xf7.
                    for (auto b : data)
                        track.push_back (b & 0x7f);

                    track.push_back (0xf7);
                    break;
                }
            }

            // Meta and system exclusive events cancel running status, so the next channel message
            // has to write its status again. The channel case skips this line with its `continue`.
            runningStatus = 0;
        }

        // The end-of-track event is optional here, and the expected items are the same with or
        // without it.
        if (in.ConsumeBool())
        {
            writeVariableLength (track, 0);
            track.insert (track.end(), { 0xff, 0x2f, 0x00 });
        }

        return track;
    }

    // The tracks are built before the header, and the expected items are gathered along with them,
    // so the reader is compared with what was written and not with a second parser.
    void checkWrittenFile (FuzzedDataProvider& in)
    {
        static const int resolutions[] = { 1, 3, 24, 96, 480, 960, 32767 };
        const auto ticksPerQuarter = in.ConsumeBool() ? in.PickValueInArray (resolutions) : in.ConsumeIntegralInRange (1, 32767);
        const auto smpte = in.ConsumeIntegralInRange (0, 15) == 0;
        std::vector<Note> expected;
        Bytes tracks;
        const auto chunks = in.ConsumeIntegralInRange (1, 5);

        for (int i = 0; i < chunks; ++i)
        {
            std::vector<Note> found;
            const auto track = consumeTrack (in, ticksPerQuarter, found);
            const auto otherChunk = in.ConsumeIntegralInRange (0, 7) == 0;
            // A chunk of another type holds the same kind of events, but its items are not
            // expected: the reader has to step over it by its length.
            writeChunk (tracks, otherChunk ? "XFIH" : "MTrk", track);

            if (! otherChunk)
                expected.insert (expected.end(), found.begin(), found.end());
        }

        Bytes file { 'M', 'T', 'h', 'd' };
        writeBigEndian (file, 6, 4);
        // Format 0 holds a single track, so it is drawn only for one chunk; several chunks are
        // written as format 1.
        writeBigEndian (file, chunks == 1 ? (juce::uint32) in.ConsumeIntegralInRange (0, 1) : 1, 2);
        // Chunks of the other type are included in this count.
        writeBigEndian (file, (juce::uint32) chunks, 2);
        // SMPTE: minus the frames a second in the high byte, ticks a frame in the low.
        writeBigEndian (file, smpte ? (juce::uint32) ((256 - 25) << 8 | 40) : (juce::uint32) ticksPerQuarter, 2);
        file.insert (file.end(), tracks.begin(), tracks.end());

        // What some writers leave after the tracks the header counts is not read.
        if (in.ConsumeIntegralInRange (0, 3) == 0)
        {
            const auto tail = in.ConsumeBytes<juce::uint8> (in.ConsumeIntegralInRange<size_t> (1, 64));
            file.insert (file.end(), tail.begin(), tail.end());
        }

        const auto result = MidiFileImport::importBytes (juce::MemoryBlock (file.data(), file.size()), label);
        Fuzz::checkImport (result, label);

        if (smpte)
        {
            Fuzz::require (result.failed() && result.error.contains ("SMPTE"), "a file timed in SMPTE frames was read");
            return;
        }

        // Items were gathered chunk by chunk, and time starts again at zero in each, so they have
        // to be merged by position before the comparison.
        Interchange::sortByPosition (expected);
        Fuzz::requireSame (result, { expected, {} }, "a written MIDI file imported other items than its meta events");
    }

    void checkExportedNotes (FuzzedDataProvider& in)
    {
        static const char* const chords[] = { "C", "Dm7", "G7b9", "F#m7b5/A", "Bbmaj9", "N.C.", "E\xe2\x99\xad" "7", "Asus2",
                                              "Ddim7", "B", "Verse", "" };
        std::vector<Note> notes ((size_t) in.ConsumeIntegralInRange (0, 16));

        for (auto& note : notes)
        {
            // Thirds of a quarter test positions that decimal fractions cannot hold exactly; the
            // other draw covers the range up to the export's limit. Both include positions before
            // zero.
            note.ppq = in.ConsumeBool() ? (double) in.ConsumeIntegralInRange (-4, 800) / 3.0
                                        : in.ConsumeFloatingPointInRange (-10.0, Interchange::maxExportPpq);
            note.chord = in.ConsumeBool();
            note.text = note.chord && in.ConsumeBool() ? juce::String (juce::CharPointer_UTF8 (in.PickValueInArray (chords)))
                                                       : Fuzz::consumeText (in, 16);
        }

        TransportSnapshot transport;
        // Signature and tempo may be nonsense. They play no part in the expected items, so they
        // must not move or drop a note.
        transport.timeSigNumerator = in.ConsumeIntegralInRange (-1, 300);
        transport.timeSigDenominator = in.ConsumeIntegralInRange (-1, 70);
        transport.bpm = Fuzz::consumeNastyDouble (in);

        // This has to come before the export, and the expected items below are worked out from the
        // notes as they stand after it.
        Fuzz::require (Interchange::prepareForExport (notes).isEmpty(), "notes within the export's range were refused");

        juce::MemoryOutputStream out;
        Fuzz::require (MidiFileExport::midiFile (notes, transport).writeTo (out, 1), "the export could not be written");

        std::vector<Note> markers, texts;

        for (const auto& note : notes)
        {
            const auto text = Fuzz::collapsed (ExchangeFormat::decodeFileText (juce::MemoryBlock (note.text.toRawUTF8(),
                                                                                                 note.text.getNumBytesAsUTF8())));
            // Repeats the loss of precision that whole ticks bring. If a quarter had 480 ticks,
            // 0.3334 would be tick 160.032, stored as 160 and read back as a third.
            const auto ppq = std::round (note.ppq * MidiFileExport::ticksPerQuarter) / MidiFileExport::ticksPerQuarter;

            // A note marked as a chord whose text does not parse, such as "Verse", is expected
            // back as a plain text. Notes with no text left are expected to vanish.
            if (text.isNotEmpty())
                (note.chord ? texts : markers).push_back ({ ppq, text, note.chord && ChordSymbol::parse (text).has_value() });
        }

        markers.insert (markers.end(), texts.begin(), texts.end());
        Interchange::sortByPosition (markers);
        const auto result = MidiFileImport::importBytes (out.getMemoryBlock(), label);
        Fuzz::checkImport (result, label);
        Fuzz::requireSame (result, { markers, {} }, "exported notes did not come back at their ticks");
    }

    /** importFile chooses the MIDI reader by the extension, in any case. */
    void checkFileImport (const juce::MemoryBlock& bytes, const char* extension)
    {
        const auto imported = Fuzz::importScratchFile (bytes, extension);
        Fuzz::require (imported.importable, "a MIDI file's extension is not importable");
        // The bytes are imported again under the scratch file's own name, so that a name used in
        // the result cannot make the two differ.
        Fuzz::requireSame (imported.result, MidiFileImport::importBytes (bytes, imported.fileName),
                           "importFile read a MIDI file otherwise than its bytes");
    }
}

// Two of eight choices write a file, one exports notes and five import raw bytes.
// FuzzedDataProvider takes numbers from the end of the input and byte runs from its start, so a
// real MIDI file used as a seed keeps its header in front.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);

    switch (in.ConsumeIntegralInRange (0, 7))
    {
        case 0:
        case 1:
            checkWrittenFile (in);
            return 0;
        case 2:
            checkExportedNotes (in);
            return 0;
        default:
            break;
    }

    static const char* const extensions[] = { ".mid", ".MID", ".midi", ".Midi" };
    // Both choices must be drawn before the remaining bytes are taken, since nothing is left in
    // the provider afterwards.
    const auto fromFile = in.ConsumeIntegralInRange (0, 7) == 0;
    const auto extension = in.PickValueInArray (extensions);
    const auto bytes = in.ConsumeRemainingBytes<char>();
    const juce::MemoryBlock block (bytes.data(), bytes.size());
    const auto result = MidiFileImport::importBytes (block, label);
    Fuzz::checkImport (result, label);

    for (const auto& note : result.notes)
        Fuzz::require (! note.chord || ChordSymbol::parse (note.text).has_value(), "an item taken for a chord does not read as one");

    if (fromFile)
        checkFileImport (block, extension);

    return 0;
}
