/*
 * Reads a saved state in one forward pass, accepting only the exact layout that
 * SavedState::writeBlob produces. Input holds the cursor: skip matches fixed pieces of markup, and
 * readText and readNumber take the attribute values between them, both through readValue. Any
 * departure from that layout gives nullopt and drops what was read so far, upon which
 * setStateInformation turns to the general XML parser. The order of the calls in read is therefore
 * the order of the written text.
 */
#include "WrittenStateReader.h"

#include "XmlAttributeText.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
    /** A cursor over the text that accepts only what the writer writes. */
    class Input
    {
    public:
        // The end is the first zero byte or numBytes, whichever comes first, so the text needs no
        // terminator.
        Input (const char* text, size_t numBytes)
            : p (text), end (text + strnlen (text, numBytes)) {}

        // The array size counts the literal's terminating zero, hence the 1 taken off. The cursor
        // moves only on a full match, so after a failure the caller can try another literal at the
        // same place.
        template <size_t size>
        bool skip (const char (&literal)[size]) noexcept
        {
            constexpr auto length = size - 1;

            if ((size_t) (end - p) < length || std::memcmp (p, literal, length) != 0)
                return false;

            p += length;
            return true;
        }

        bool atEnd() const noexcept { return p == end; }

        /** An attribute's value up to its closing quote, with the writer's entities
            and decimal character references read as the framework reads them; false
            for a character the writer never leaves as it is. The bytes stay valid
            until the next value is read. */
        bool readValue (const char*& bytes, size_t& numBytes)
        {
            const auto* start = p;
            decoded.clear();

            for (;;)
            {
                while (p < end && XmlAttributeText::isWrittenAsIs ((unsigned char) *p))
                    ++p;

                if (p == end)
                    return false;

                if (*p == '"')
                    break;

                if (*p != '&')
                    return false;

                // The plain run before a reference is copied first, then the decoded character:
                // for A&amp;B, decoded grows from A to A& and the B is appended after the loop.
                decoded.append (start, (size_t) (p - start));

                if (! readReference())
                    return false;

                start = p;
            }

            // Each accepted reference adds at least one byte, so an empty buffer means there was
            // none, and the value can be handed out in place without a copy.
            if (decoded.empty())
            {
                bytes = start;
                numBytes = (size_t) (p - start);
            }
            else
            {
                decoded.append (start, (size_t) (p - start));
                bytes = decoded.data();
                numBytes = decoded.size();
            }

            // Steps over the closing quote, which is why the literals that read skips after a
            // value begin with a space.
            ++p;
            return true;
        }

        bool readText (juce::String& text)
        {
            const char* bytes = nullptr;
            size_t numBytes = 0;

            if (! readValue (bytes, numBytes))
                return false;

            text = juce::String::fromUTF8 (bytes, (int) numBytes);
            return true;
        }

        /** A value read as the framework's getDoubleValue reads the attribute's text. */
        bool readNumber (double& number)
        {
            const char* bytes = nullptr;
            size_t numBytes = 0;

            if (! readValue (bytes, numBytes))
                return false;

            // Whole numbers without a point, exponents and longer digit strings are refused here
            // and take the slower route below.
            if (readShortDecimal (bytes, numBytes, number))
                return true;

            // The value is followed by a quote, not a zero, so it is copied to be terminated; 63
            // bytes is the longest that fits.
            char terminated[64];

            if (numBytes >= sizeof (terminated))
            {
                number = juce::String::fromUTF8 (bytes, (int) numBytes).getDoubleValue();
                return true;
            }

            std::memcpy (terminated, bytes, numBytes);
            terminated[numBytes] = 0;
            number = juce::CharPointer_UTF8 (terminated).getDoubleValue();
            return true;
        }

    private:
        /** The writer's fixed form of at most 15 digits ("-12.375"): the digits as a
            whole number and the power of ten are both exact doubles, so one division
            gives the nearest double, which is what the framework's strtod gives. */
        static bool readShortDecimal (const char* bytes, size_t numBytes, double& number) noexcept
        {
            static constexpr double powersOfTen[] = { 1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
            const auto* end = bytes + numBytes;
            const auto negative = bytes != end && *bytes == '-';
            const auto* c = bytes + (negative ? 1 : 0);
            juce::int64 digits = 0;
            // fractionDigits is -1 until the point is seen, then counts the digits after it.
            int numDigits = 0, fractionDigits = -1;

            for (; c != end; ++c)
            {
                if (*c >= '0' && *c <= '9')
                {
                    digits = digits * 10 + (*c - '0');

                    // Leading zeros count too. Fifteen digits stay below 2^53, so the conversion
                    // to double is exact, and as one digit must precede the point, the table index
                    // is at most 14.
                    if (++numDigits > 15)
                        return false;

                    if (fractionDigits >= 0)
                        ++fractionDigits;
                }
                else if (*c == '.' && fractionDigits < 0 && numDigits > 0)
                {
                    fractionDigits = 0;
                }
                else
                {
                    return false;
                }
            }

            if (fractionDigits <= 0)
                return false;

            // For -12.375, digits is 12375 and fractionDigits is 3, so 12375 / 1000 gives 12.375,
            // negated below.
            const auto magnitude = (double) digits / powersOfTen[fractionDigits];
            // Negating the double, not the integer, keeps the sign of -0.0.
            number = negative ? -magnitude : magnitude;
            return true;
        }

        // Called with the cursor on the ampersand. A reference outside these forms, such as
        // &apos;, fails the whole read.
        bool readReference()
        {
            if (skip ("&amp;"))   { decoded += '&'; return true; }
            if (skip ("&quot;"))  { decoded += '"'; return true; }
            if (skip ("&gt;"))    { decoded += '>'; return true; }
            if (skip ("&lt;"))    { decoded += '<'; return true; }

            // Requiring 1 to 9 first refuses a zero character, leading zeros and the hexadecimal
            // form.
            if (! skip ("&#") || p == end || *p < '1' || *p > '9')
                return false;

            juce::uint32 code = 0;

            for (int digits = 0; p < end && *p >= '0' && *p <= '9'; ++p)
            {
                // Seven digits are enough for the highest code point, 1114111, and cannot overflow
                // 32 bits.
                if (++digits > 7)
                    return false;

                code = code * 10 + (juce::uint32) (*p - '0');
            }

            // Surrogate halves are not characters and have no valid UTF-8 form.
            if (! skip (";") || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;

            // A code point takes at most four bytes. write advances the pointer, so the distance
            // from the start is the length: 2 for code 233.
            char bytes[4];
            juce::CharPointer_UTF8 writer (bytes);
            writer.write ((juce::juce_wchar) code);
            decoded.append (bytes, (size_t) (writer.getAddress() - bytes));
            return true;
        }

        const char* p;
        const char* const end;
        std::string decoded;
    };
}

std::optional<WrittenStateReader::Contents> WrittenStateReader::read (const char* text, size_t numBytes)
{
    Input in (text, numBytes);
    Contents contents;

    if (! in.skip ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuillaneState"))
        return std::nullopt;

    if (in.skip (" key=\""))
    {
        juce::String name;

        if (! in.readText (name))
            return std::nullopt;

        // A name that is no key leaves the key unset, and the notes are still read.
        contents.key = MusicalKey::fromName (name);
    }

    // An empty list is written as a self-closed root.
    if (in.skip ("/>"))
        return in.atEnd() ? std::optional<Contents> (std::move (contents)) : std::nullopt;

    if (! in.skip (">"))
        return std::nullopt;

    // Only an estimate from the text's size: 4800 bytes reserve room for 100 notes, and the vector
    // still grows if there are more.
    contents.notes.reserve (numBytes / 48);

    // Cut-off text cannot loop for ever: at the end, the closing tag and the next note both fail
    // to match, which returns.
    while (! in.skip ("</QuillaneState>"))
    {
        Note note;

        if (! (in.skip ("<Note ppq=\"") && in.readNumber (note.ppq) && in.skip (" text=\"") && in.readText (note.text)))
            return std::nullopt;

        if (in.skip (" chord=\"1\"/>"))
            note.chord = true;
        else if (! in.skip (" chord=\"0\"/>"))
            return std::nullopt;

        // As SavedState::notesFromXml: a position that is no finite number is no note.
        if (std::isfinite (note.ppq))
            contents.notes.push_back (std::move (note));
    }

    // Anything after the closing tag, even a line break, is refused.
    if (! in.atEnd())
        return std::nullopt;

    return contents;
}
