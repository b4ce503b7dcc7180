#include "XmlAttributeText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

const std::array<bool, 256> XmlAttributeText::writtenAsIs = []
{
    std::array<bool, 256> table {};

    for (int c = 'a'; c <= 'z'; ++c)  table[(size_t) c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)  table[(size_t) c] = true;
    for (int c = '0'; c <= '9'; ++c)  table[(size_t) c] = true;

    for (auto c : " .,;:-()_+=?!$#@[]/|*%~{}'\\")
        if (c != 0)
            table[(size_t) (unsigned char) c] = true;

    return table;
}();

namespace
{
    /** Appends the bytes from first to last (the iterator form of append goes through replace). */
    std::string& appendRange (std::string& out, const char* first, const char* last)
    {
        return out.append (first, (size_t) (last - first));
    }

    /** The framework's reduceLengthOfFloatString over the bytes of a printed double:
        trailing zeros of the fraction go (one stays after the point), and so do the
        exponent's plus sign, its leading zeros, and an exponent of zero. */
    void appendReduced (std::string& out, const char* start, const char* end)
    {
        auto trimStart = end, trimEnd = end, exponentTrimStart = end, exponentTrimEnd = end;
        char currentChar = 0;

        for (auto c = end - 1; c > start; --c)
        {
            currentChar = *c;

            if (currentChar == '0' && c + 1 == trimStart)
            {
                --trimStart;
            }
            else if (currentChar == '.')
            {
                if (trimStart == c + 1 && trimStart != end && *trimStart == '0')
                    ++trimStart;

                break;
            }
            else if (currentChar == 'e' || currentChar == 'E')
            {
                auto cNext = c + 1;

                if (cNext != end)
                {
                    if (*cNext == '-')
                        ++cNext;

                    exponentTrimStart = cNext;

                    if (cNext != end && *cNext == '+')
                        ++cNext;

                    exponentTrimEnd = cNext;
                }

                while (cNext != end && *cNext++ == '0')
                    exponentTrimEnd = cNext;

                if (exponentTrimEnd == end)
                    exponentTrimStart = c;

                trimStart = c;
                trimEnd = trimStart;
            }
        }

        if ((trimStart != trimEnd && currentChar == '.') || exponentTrimStart != exponentTrimEnd)
        {
            if (trimStart == trimEnd)
                appendRange (appendRange (out, start, exponentTrimStart), exponentTrimEnd, end);
            else if (exponentTrimStart == exponentTrimEnd)
                appendRange (appendRange (out, start, trimStart), trimEnd, end);
            else if (trimEnd == exponentTrimStart)
                appendRange (appendRange (out, start, trimStart), exponentTrimEnd, end);
            else
                appendRange (appendRange (appendRange (out, start, trimStart), trimEnd, exponentTrimStart), exponentTrimEnd, end);

            return;
        }

        appendRange (out, start, end);
    }

    /** serialiseDouble's number of decimals for a magnitude of 1e-5 to 1e6. */
    int decimalPlacesFor (double magnitude) noexcept
    {
        if (magnitude < 1.0)
        {
            if (magnitude >= 1.0e-3)
            {
                if (magnitude >= 1.0e-1) return 16;
                if (magnitude >= 1.0e-2) return 17;
                return 18;
            }

            if (magnitude >= 1.0e-4) return 19;
            return 20;
        }

        if (magnitude < 1.0e3)
        {
            if (magnitude < 1.0e1) return 15;
            if (magnitude < 1.0e2) return 14;
            return 13;
        }

        if (magnitude < 1.0e4) return 12;
        if (magnitude < 1.0e5) return 11;
        return 10;
    }
}

void XmlAttributeText::appendNumber (std::string& out, double value)
{
    // The framework converts a NaN to int on its way to "%.10f" of it; that
    // conversion is undefined, so the text it ends with is written directly.
    if (std::isnan (value))
    {
        out += std::signbit (value) ? "-nan" : "nan";
        return;
    }

    // The framework prints through a stream in the classic locale, which gives
    // printf's digits; to_chars with a precision gives the same ones.

    char buffer[64];
    auto* const end = buffer + sizeof (buffer);
    const auto magnitude = std::abs (value);

    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
    {
        const auto printed = std::to_chars (buffer, end, value, std::chars_format::scientific, 15);
        appendReduced (out, buffer, printed.ptr);
    }
    else if (juce::exactlyEqual ((double) (int) value, value))
    {
        appendRange (out, buffer, std::to_chars (buffer, end, value, std::chars_format::fixed, 1).ptr);
    }
    else
    {
        const auto printed = std::to_chars (buffer, end, value, std::chars_format::fixed, decimalPlacesFor (magnitude));
        appendReduced (out, buffer, printed.ptr);
    }
}

void XmlAttributeText::appendEscaped (std::string& out, const juce::String& text)
{
    for (const auto* p = text.toRawUTF8(); *p != 0;)
    {
        const auto* run = p;

        while (writtenAsIs[(unsigned char) *p])
            ++p;

        appendRange (out, run, p);

        const auto byte = (unsigned char) *p;

        if (byte == 0)
            break;

        juce::uint32 c = byte;

        if (byte < 0x80)
        {
            ++p;
        }
        else
        {
            // Decoded as the writer decodes the text.
            juce::CharPointer_UTF8 character (p);
            c = (juce::uint32) character.getAndAdvance();
            p = character.getAddress();
        }

        switch (c)
        {
            case '&':  out += "&amp;";  break;
            case '"':  out += "&quot;"; break;
            case '>':  out += "&gt;";   break;
            case '<':  out += "&lt;";   break;
            default:
            {
                char digits[16];
                out += "&#";
                appendRange (out, digits, std::to_chars (digits, digits + sizeof (digits), (int) c).ptr);
                out += ';';
                break;
            }
        }
    }
}
