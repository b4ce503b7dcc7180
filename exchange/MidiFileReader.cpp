#include "MidiFileReader.h"

namespace
{
    using Outcome = MidiFileReader::Outcome;

    /** The bytes not read yet, taken from the front as the framework's reader does. */
    struct Bytes
    {
        const juce::uint8* data;
        size_t remaining;

        /** A big-endian number of the field's width; false, reading nothing, when fewer bytes are left. */
        template <typename Number>
        bool read (Number& value)
        {
            if (remaining < sizeof (Number))
                return false;

            value = sizeof (Number) == 4 ? (Number) juce::ByteOrder::bigEndianInt (data) : (Number) juce::ByteOrder::bigEndianShort (data);
            data += sizeof (Number);
            remaining -= sizeof (Number);
            return true;
        }
    };

    /** Four bytes that all say another follows: the framework reads no further and drops the rest. */
    bool numberRunsOn (const juce::uint8* data, int size)
    {
        if (size < 4)
            return false;

        for (int i = 0; i < 4; ++i)
            if ((data[i] & 0x80) == 0)
                return false;

        return true;
    }

    /** The framework's header check; number of tracks and time format as it reads them. */
    bool readHeader (Bytes& in, int& numberOfTracks, short& timeFormat)
    {
        juce::uint32 chunk = 0;

        if (! in.read (chunk))
            return false;

        if (chunk != juce::ByteOrder::bigEndianInt ("MThd"))
        {
            // A RIFF wrapper: the header within its first words.
            if (chunk != juce::ByteOrder::bigEndianInt ("RIFF"))
                return false;

            bool found = false;

            for (int i = 0; i < 8 && ! found; ++i)
            {
                if (! in.read (chunk))
                    return false;

                found = chunk == juce::ByteOrder::bigEndianInt ("MThd");
            }

            if (! found)
                return false;
        }

        juce::uint32 headerLength = 0;
        juce::uint16 fileType = 0, tracks = 0, format = 0;

        if (! in.read (headerLength) || headerLength > in.remaining)
            return false;

        if (! in.read (fileType) || fileType > 2)
            return false;

        if (! in.read (tracks) || (fileType == 0 && tracks != 1))
            return false;

        if (! in.read (format))
            return false;

        numberOfTracks = tracks; // unsigned: 65535 tracks is a count, not -1
        timeFormat = (short) format;
        return true;
    }

    /** The framework's loop over a track's events, keeping the meta events. */
    Outcome readTrack (const juce::uint8* data, int size, std::vector<juce::MidiMessage>& metaEvents)
    {
        double time = 0;
        juce::uint8 lastStatusByte = 0;

        while (size > 0)
        {
            const auto delay = juce::MidiMessage::readVariableLengthValue (data, size);

            if (! delay.isValid())
                return numberRunsOn (data, size) ? Outcome::numberTooLong : Outcome::read;

            data += delay.bytesUsed;
            size -= delay.bytesUsed;
            time += delay.value;

            if (size <= 0)
                break;

            const bool meta = data[0] == 0xff;

            if (meta && size > 2)
            {
                const auto length = juce::MidiMessage::readVariableLengthValue (data + 2, size - 2);

                if (! length.isValid() && numberRunsOn (data + 2, size - 2))
                    return Outcome::numberTooLong;

                if (length.isValid() && (juce::int64) length.value > (juce::int64) size - 2 - length.bytesUsed)
                    return Outcome::metaPastTrack;
            }

            int messageSize = 0;
            juce::MidiMessage message (data, size, messageSize, lastStatusByte, time);

            if (messageSize <= 0)
                break;

            size -= messageSize;
            data += messageSize;

            const auto firstByte = *message.getRawData();

            if ((firstByte & 0xf0) != 0xf0)
                lastStatusByte = firstByte;

            if (meta)
                metaEvents.push_back (std::move (message));
        }

        return Outcome::read;
    }
}

MidiFileReader::Result MidiFileReader::read (const juce::MemoryBlock& bytes)
{
    Result result;
    Bytes in { static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize() };
    int numberOfTracks = 0;
    short timeFormat = 0;

    if (! readHeader (in, numberOfTracks, timeFormat))
        return result;

    for (int track = 0; track < numberOfTracks; ++track)
    {
        juce::uint32 chunkType = 0, chunkSize = 0;

        if (! in.read (chunkType) || ! in.read (chunkSize) || in.remaining < chunkSize)
            return result;

        if (chunkType == juce::ByteOrder::bigEndianInt ("MTrk"))
            if (const auto outcome = readTrack (in.data, (int) chunkSize, result.metaEvents); outcome != Outcome::read)
                return { outcome, 0, {} };

        in.data += chunkSize;
        in.remaining -= chunkSize;
    }

    // Bytes after the last track are left alone, as other readers do (the framework's
    // reports them as a failure after reading every track).
    result.outcome = Outcome::read;
    result.timeFormat = timeFormat;
    return result;
}
