#include "ExchangeFormat.h"

#include "plugin/SavedState.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <locale>
#include <limits>
#include <sstream>
#include <string>

namespace ExchangeFormat
{
    namespace
    {
        /** llround of x, for any x. llround has no result for NaN or for values
            beyond 64 bits: NaN counts as 0, and values beyond +-9e18 as that limit,
            so a position or time out there shows the farthest count that fits. */
        juce::int64 roundedCount (double x)
        {
            constexpr double limit = 9.0e18;

            if (std::isnan (x))
                return 0;

            return (juce::int64) std::llround (juce::jlimit (-limit, limit, x));
        }

        /** Builds a short ASCII label in place: labels are made for every exported
            note, and a string per number would cost an allocation each. */
        struct LabelBuffer
        {
            char chars[64];
            char* end = chars;

            LabelBuffer& text (const char* t)
            {
                while (*t != 0)
                    *end++ = *t++;

                return *this;
            }

            LabelBuffer& number (juce::int64 n, bool twoDigits = false)
            {
                if (twoDigits && n < 10)
                    *end++ = '0';

                end = std::to_chars (end, chars + sizeof (chars), n).ptr;
                return *this;
            }

            juce::String toString() const { return juce::String (chars, (size_t) (end - chars)); }
        };

        /** The second and fourth of the pieces that splitting [start, end) at every
            single space gives, as StringArray::addTokens with a space and no quote
            characters splits it, without building the pieces that are not read.
            False when there are fewer than four. */
        bool barAndBeatPieces (juce::CharPointer_UTF8 start, juce::CharPointer_UTF8 end,
                               juce::String& barPiece, juce::String& beatPiece)
        {
            int index = 0;

            for (auto pieceStart = start, p = start;; ++p)
            {
                if (p != end && *p != ' ')
                    continue;

                if (index == 1)
                    barPiece = juce::String (pieceStart, p);

                if (index == 3)
                {
                    beatPiece = juce::String (pieceStart, p);
                    return true;
                }

                if (p == end)
                    return false;

                ++index;
                pieceStart = p + 1;
            }
        }

        /** An integer read as String::getIntValue reads it (the C library's
            reading: leading white space, a sign, the digits up to the first other
            character), saturating at the limits of an int instead of wrapping. */
        int readInt (const juce::String& piece)
        {
            auto p = piece.getCharPointer().findEndOfWhitespace();
            const auto negative = *p == '-';

            if (negative || *p == '+')
                ++p;

            constexpr auto limit = (juce::int64) std::numeric_limits<int>::max() + 1;
            juce::int64 value = 0;

            for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
                value = std::min (value * 10 + (c - '0'), limit);

            return (int) (negative ? -value : std::min (value, limit - 1));
        }

        /** Exactly two decimals with a full stop, whatever the host's locale; no
            length limit, unlike the framework's fixed-size number buffer. */
        juce::String twoDecimals (double value)
        {
            std::ostringstream stream;
            stream.imbue (std::locale::classic());
            stream.setf (std::ios_base::fixed);
            stream.precision (2);
            stream << value;
            return juce::String (stream.str());
        }
    }

    juce::String barBeatLabel (double ppq, int numerator, int denominator)
    {
        // A denominator of 0 gives an infinite beat, so every position is in its first beat.
        const auto beatLength = 4.0 / (double) denominator;
        const juce::int64 beatsPerBar = numerator >= 2 ? numerator : 1;
        const auto index = roundedCount (std::max (ppq, 0.0) / beatLength);

        return LabelBuffer().text ("Bar ").number (index / beatsPerBar + 1)
                            .text (" Beat ").number (index % beatsPerBar + 1).toString();
    }

    juce::String timeLabel (double seconds)
    {
        const auto tenths = roundedCount (std::max (seconds, 0.0) * 10.0);
        LabelBuffer label;

        if (tenths >= 36000)
            label.number (tenths / 36000).text (":").number ((tenths / 600) % 60, true);
        else
            label.number (tenths / 600);

        return label.text (":").number ((tenths / 10) % 60, true).text (".").number (tenths % 10).toString();
    }

    bool parseImportLine (const juce::String& line, int numerator, int denominator,
                          double& ppq, juce::String& text)
    {
        const auto s = line.trim();
        const auto begin = s.getCharPointer();
        auto positionStart = begin, positionEnd = begin;

        if (s.startsWithChar ('['))
        {
            // The text runs from the first "]" to the last "(Bar ", so it may hold either itself.
            const auto close = s.indexOfChar (']');
            const auto open = s.lastIndexOf ("(Bar ");

            if (! (close >= 0 && open > close && s.endsWithChar (')')))
                return false;

            text = s.substring (close + 1, open).trim();
            positionStart = begin + (open + 1);
            positionEnd = begin.findTerminatingNull();
            --positionEnd;
        }
        else
        {
            if (! s.startsWith ("Bar "))
                return false;

            const auto dash = s.indexOf (" - ");

            if (dash < 0)
                return false;

            positionEnd = begin + dash;
            text = s.substring (dash + 3).trim();
        }

        juce::String barPiece, beatPiece;

        if (! barAndBeatPieces (positionStart, positionEnd, barPiece, beatPiece))
            return false;

        const auto bar = (juce::int64) readInt (barPiece);
        const auto beat = beatPiece.getDoubleValue();
        const auto beatLength = 4.0 / (double) denominator;
        const auto notePpq = (beat - 1.0) * beatLength + (double) (bar - 1) * ((double) numerator * beatLength);

        // A signature without a finite beat (denominator 0) places nothing anywhere.
        if (text.isEmpty() || ! std::isfinite (notePpq))
            return false;

        ppq = notePpq;
        return true;
    }

    juce::String exportHeader (const juce::String& dateTime, double bpm, int numerator, int denominator)
    {
        return "# Quillane export - " + dateTime + " - " + twoDecimals (bpm) + " BPM, "
             + juce::String (numerator) + "/" + juce::String (denominator);
    }

    juce::String noteLine (const Note& note, double bpm, int numerator, int denominator)
    {
        const auto secondsPerQuarter = 60.0 / std::max (bpm, 1.0);
        juce::String line;
        line.preallocateBytes (48 + note.text.getNumBytesAsUTF8()); // one allocation, not one per piece
        line << "[" << timeLabel (note.ppq * secondsPerQuarter) << "] "
             << (note.chord ? chordPrefix : "") << note.text
             << " (" << barBeatLabel (note.ppq, numerator, denominator) << ")";
        return line;
    }

    juce::String exportText (std::vector<Note> notes, const juce::String& dateTime,
                             double bpm, int numerator, int denominator)
    {
        // Plain a < b for every number; NaN, which a < b cannot order, goes last.
        std::sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b)
        {
            if (std::isnan (a.ppq))
                return false;

            return std::isnan (b.ppq) || a.ppq < b.ppq;
        });

        juce::StringArray lines;
        lines.ensureStorageAllocated ((int) notes.size() + 2);
        lines.add (exportHeader (dateTime, bpm, numerator, denominator));
        lines.add ({});

        for (const auto& note : notes)
            if (note.text.isNotEmpty())
                lines.add (noteLine (note, bpm, numerator, denominator));

        return lines.joinIntoString ("\n");
    }

    std::vector<Note> importNotes (const juce::String& content, int numerator, int denominator)
    {
        std::vector<Note> notes;

        for (const auto& line : juce::StringArray::fromLines (content))
        {
            double ppq = 0.0;
            juce::String text;

            if (! parseImportLine (line, numerator, denominator, ppq, text))
                continue;

            const auto chord = text.startsWith (chordPrefix);

            if (chord)
                text = text.substring ((int) std::char_traits<char>::length (chordPrefix)).trim();

            notes.push_back ({ ppq, text, chord });
        }

        return notes;
    }

    juce::String decodeFileText (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        auto size = bytes.getSize();

        if (size < 2 || juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data))
            return juce::String::createStringFromData (data, (int) size);

        // The framework reads a byte past the end of a text that is a UTF-8
        // byte-order mark and nothing else, so the mark is taken off here.
        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
        {
            data += 3;
            size -= 3;
        }

        if (SavedState::isWellFormedUtf8 (data, size))
            return juce::String::fromUTF8 (data, (int) size);

        // Windows' own single-byte code page, the usual source of such files; its
        // five unused bytes keep their Latin-1 meaning.
        static constexpr juce::juce_wchar windows1252[32] {
            0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
            0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178
        };

        std::vector<juce::juce_wchar> characters;
        characters.reserve (size + 1);

        for (size_t i = 0; i < size; ++i)
        {
            const auto byte = (juce::uint8) data[i];

            if (byte != 0)
                characters.push_back (byte >= 0x80 && byte < 0xa0 ? windows1252[byte - 0x80] : (juce::juce_wchar) byte);
        }

        characters.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (characters.data()));
    }
}
