#include "ChordSymbol.h"

#include <array>

namespace
{
    using juce::juce_wchar;

    // No lead-sheet symbol comes near this; longer texts are free text.
    constexpr int maxSymbolLength = 64;

    constexpr juce_wchar sharpSign = 0x266f, flatSign = 0x266d;

    int pitchClass (int semitones) { return ((semitones % 12) + 12) % 12; }

    /** A note name read from the text: its pitch class and how its accidental was written. */
    struct NoteName
    {
        int pitchClass = 0;
        int start = 0, end = 0;     ///< character range within the symbol
        bool sharp = false;
        bool musicalSign = false;   ///< the accidental was written as a music sign rather than # or b
    };

    /** The trimmed symbol as code points, with where its parts lie. */
    struct SymbolText
    {
        std::array<juce_wchar, maxSymbolLength> chars {};
        int length = 0;
        int leadingSpace = 0;       ///< characters before the symbol in the original text
        int trailingSpace = 0;      ///< characters after it

        juce_wchar at (int i) const noexcept { return i >= 0 && i < length ? chars[(size_t) i] : 0; }

        bool equals (const char* ascii) const noexcept
        {
            int i = 0;
            for (; ascii[i] != 0; ++i)
                if (at (i) != (juce_wchar) (unsigned char) ascii[i])
                    return false;
            return i == length;
        }
    };

    /** Copies the text without the white space around it; false when what is left is too long or empty. */
    bool readTrimmed (const juce::String& text, SymbolText& out)
    {
        int position = 0, stored = 0, lastInk = -1;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++position)
        {
            const auto c = p.getAndAdvance();
            const auto space = juce::CharacterFunctions::isWhitespace (c);

            if (stored == 0 && space)
            {
                ++out.leadingSpace;
                continue;
            }

            if (! space)
                lastInk = stored;

            if (stored == maxSymbolLength)
            {
                if (! space)
                    return false;
                continue;
            }

            out.chars[(size_t) stored++] = c;
        }

        out.length = lastInk + 1;
        out.trailingSpace = position - out.leadingSpace - out.length;
        return out.length > 0;
    }

    bool readNoteName (const SymbolText& text, int start, NoteName& name)
    {
        static constexpr int letterPitch[] = { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G
        const auto letter = text.at (start);

        if (letter < 'A' || letter > 'G')
            return false;

        name.start = start;
        name.end = start + 1;
        name.pitchClass = letterPitch[letter - 'A'];
        const auto accidental = text.at (start + 1);

        if (accidental == '#' || accidental == sharpSign || accidental == 'b' || accidental == flatSign)
        {
            name.sharp = accidental == '#' || accidental == sharpSign;
            name.musicalSign = accidental == sharpSign || accidental == flatSign;
            name.pitchClass = pitchClass (name.pitchClass + (name.sharp ? 1 : -1));
            name.end = start + 2;
        }

        return true;
    }

    /** Reads the quality and extensions (everything between root and slash) into a set of
        intervals above the root, as a 12-bit mask; 0 when the text is not one this model knows.

        Grammar: [head] [major-seventh mark] [number] {suffix}, where head is a minor,
        diminished, half-diminished or augmented mark, number one of 6, 6/9, 69, 7, 9, 11, 13,
        and a suffix sus, add, no3 or no5, an alteration, alt, or a parenthesised list of them. */
    class QualityReader
    {
    public:
        QualityReader (const SymbolText& textToRead, int start, int stop)
            : text (textToRead), position (start), end (stop) {}

        int read()
        {
            if (end - position == 1 && text.at (position) == '5')
                return bit (0) | bit (7);

            readHead();

            if (! readMajorSeventhMark())
                return 0;

            if (isDigit (peek()) && ! readNumber())
                return 0;

            while (position < end)
                if (! readSuffix (false))
                    return 0;

            return mask();
        }

    private:
        static int bit (int interval) { return 1 << interval; }
        static bool isDigit (juce_wchar c) { return c >= '0' && c <= '9'; }

        juce_wchar peek (int offset = 0) const { return position + offset < end ? text.at (position + offset) : 0; }

        bool take (const char* ascii)
        {
            int i = 0;
            for (; ascii[i] != 0; ++i)
                if (peek (i) != (juce_wchar) (unsigned char) ascii[i])
                    return false;
            position += i;
            return true;
        }

        bool take (juce_wchar c)
        {
            if (peek() != c)
                return false;
            ++position;
            return true;
        }

        int takeDigits()
        {
            int value = 0, digits = 0;
            while (isDigit (peek()) && digits < 3)
            {
                value = value * 10 + (int) (peek() - '0');
                ++position;
                ++digits;
            }
            return isDigit (peek()) ? -1 : value;
        }

        bool atMajorMark() const
        {
            // "ma" only before a digit: "madd9" is minor with an added ninth.
            return (peek() == 'M' && peek (1) != 'I') || peek() == 0x394 || peek() == 0x2206
                || (peek() == 'm' && peek (1) == 'a' && (peek (2) == 'j' || isDigit (peek (2))));
        }

        void readHead()
        {
            if (atMajorMark())
                return;

            if (take ("min") || take ("mi") || take ('m') || take ('-') || take ("MIN") || take ("MI"))
                third = 3;
            else if (take ("dim") || take ((juce_wchar) 0xb0) || take ((juce_wchar) 0xba) || take ('o'))
                family = Family::diminished;
            else if (take ((juce_wchar) 0xf8) || take ((juce_wchar) 0xd8))
                family = Family::halfDiminished;
            else if (take ("aug") || take ('+'))
                family = Family::augmented;

            if (family != Family::plain)
                third = 3;
            if (family == Family::augmented)
                third = 4;
            if (family == Family::halfDiminished)
                seventh = 10;
        }

        /** maj, ma, M (or Maj, MA) or a triangle, also as "(maj7)" after a minor head; false for a mark
            that a minor head would need to be followed by a number. */
        bool readMajorSeventhMark()
        {
            const auto groupStart = position;
            const auto inGroup = take ('(');

            if (! atMajorMark())
            {
                position = groupStart;
                return true;
            }

            const auto triangle = peek() == 0x394 || peek() == 0x2206;
            if (! (take ("maj") || take ("Maj") || take ("MAJ") || take ("ma") || take ("MA") || take ('M')))
                ++position; // the triangle
            majorSeventh = true;

            if (triangle && ! isDigit (peek()))
                seventh = 11;
            else if (isDigit (peek()) && ! readNumber())
                return false;
            else if (third == 3 && seventh < 0)
                return false;

            return ! inGroup || take (')');
        }

        bool readNumber()
        {
            if (seventh >= 0 && family != Family::halfDiminished)
                return false;

            const auto number = takeDigits();

            if (number == 6 || number == 69)
            {
                sixth = true;
                ninth = number == 69 || take ("/9");
                return true;
            }

            if (number != 7 && number != 9 && number != 11 && number != 13)
                return false;

            seventh = majorSeventh ? 11 : family == Family::diminished ? 9 : 10;
            ninth = number >= 9;
            // Over a major third, an 11 chord leaves out the third and a 13 chord the 11th.
            eleventh = number == 11 || (number == 13 && third == 3);
            thirteenth = number == 13;
            dropThird = number == 11 && third == 4;
            return true;
        }

        bool readSuffix (bool inGroup)
        {
            if (! inGroup && take ('('))
            {
                while (! take (')'))
                    if (position >= end || ! readSuffix (true))
                        return false;
                return true;
            }

            if (inGroup && (take (',') || take (' ')))
                return true;

            if (take ("sus"))
            {
                const auto kind = isDigit (peek()) ? takeDigits() : 4;
                if (kind != 2 && kind != 4)
                    return false;
                suspended = kind == 2 ? 2 : 5;
                return true;
            }

            if (take ("add"))
            {
                static constexpr int addable[][2] = { { 2, 2 }, { 4, 5 }, { 6, 9 }, { 9, 2 }, { 11, 5 }, { 13, 9 } };
                const auto degree = takeDigits();
                for (const auto& a : addable)
                {
                    if (a[0] == degree)
                    {
                        added |= bit (a[1]);
                        return true;
                    }
                }
                return false;
            }

            if (take ("no"))
            {
                const auto degree = takeDigits();
                omitThird = omitThird || degree == 3;
                omitFifth = omitFifth || degree == 5;
                return degree == 3 || degree == 5;
            }

            if (take ("alt"))
            {
                if (seventh < 0)
                    seventh = 10;
                altered = true;
                return true;
            }

            if (inGroup && isDigit (peek()))
            {
                const auto tension = takeDigits();
                ninth = ninth || tension == 9;
                eleventh = eleventh || tension == 11;
                thirteenth = thirteenth || tension == 13;
                return tension == 9 || tension == 11 || tension == 13;
            }

            return readAlteration();
        }

        /** b5 #5 b9 #9 #11 b13; after a number also with - and + for the flat and sharp. */
        bool readAlteration()
        {
            const auto sign = peek();
            const auto afterNumber = seventh >= 0 || sixth;
            const auto flat = sign == 'b' || sign == flatSign || (afterNumber && sign == '-');
            const auto sharp = sign == '#' || sign == sharpSign || (afterNumber && sign == '+');

            if (! (flat || sharp) || ! isDigit (peek (1)))
                return false;

            ++position;
            const auto degree = takeDigits();
            static constexpr struct { int degree; bool sharp; int interval; } alterations[] = {
                { 5, false, 6 }, { 5, true, 8 }, { 9, false, 1 }, { 9, true, 3 }, { 11, true, 6 }, { 13, false, 8 }
            };

            for (const auto& a : alterations)
            {
                if (a.degree == degree && a.sharp == sharp)
                {
                    alteredBits |= bit (a.interval);
                    alteredFifth = alteredFifth || degree == 5;
                    alteredNinth = alteredNinth || degree == 9;
                    alteredEleventh = alteredEleventh || degree == 11;
                    alteredThirteenth = alteredThirteenth || degree == 13;
                    return true;
                }
            }

            return false;
        }

        int mask() const
        {
            const auto fifth = family == Family::augmented ? 8 : family == Family::plain ? 7 : 6;
            int m = bit (0);

            if (suspended > 0)
                m |= bit (suspended);
            else if (! dropThird && ! omitThird)
                m |= bit (third);

            if (! alteredFifth && ! altered && ! omitFifth)
                m |= bit (fifth);
            if (seventh >= 0)
                m |= bit (seventh);
            if (sixth)
                m |= bit (9);
            if (ninth && ! alteredNinth && ! altered)
                m |= bit (2);
            if (eleventh && ! alteredEleventh)
                m |= bit (5);
            if (thirteenth && ! alteredThirteenth)
                m |= bit (9);
            if (altered)
                m |= bit (1) | bit (3) | bit (6) | bit (8);

            return m | added | alteredBits;
        }

        enum class Family { plain, diminished, halfDiminished, augmented };

        const SymbolText& text;
        int position, end;

        Family family = Family::plain;
        int third = 4, seventh = -1, suspended = 0, added = 0, alteredBits = 0;
        bool majorSeventh = false, sixth = false, ninth = false, eleventh = false, thirteenth = false;
        bool dropThird = false, altered = false, omitThird = false, omitFifth = false;
        bool alteredFifth = false, alteredNinth = false, alteredEleventh = false, alteredThirteenth = false;
    };

    /** Where root, quality and bass lie in a symbol, and what its tones are. */
    struct Reading
    {
        bool noChord = false;
        NoteName root, bass;
        bool hasBass = false;
        int qualityStart = 0, qualityEnd = 0;
        int intervalMask = 0;
    };

    bool read (const juce::String& original, SymbolText& text, Reading& reading)
    {
        if (! readTrimmed (original, text))
            return false;

        if (text.equals ("N.C.") || text.equals ("N.C") || text.equals ("NC"))
            return (reading.noChord = true);

        if (! readNoteName (text, 0, reading.root))
            return false;

        reading.qualityStart = reading.root.end;
        reading.qualityEnd = text.length;

        for (int slash = text.length - 1; slash >= reading.qualityStart; --slash)
        {
            if (text.at (slash) == '/')
            {
                if (readNoteName (text, slash + 1, reading.bass) && reading.bass.end == text.length)
                {
                    reading.hasBass = true;
                    reading.qualityEnd = slash;
                }
                break;
            }
        }

        reading.intervalMask = QualityReader (text, reading.qualityStart, reading.qualityEnd).read();
        return reading.intervalMask != 0;
    }

    juce::String respelt (const NoteName& name, int semitones)
    {
        auto spelt = ChordSymbol::spell (name.pitchClass + semitones, name.sharp);

        if (name.musicalSign && spelt.length() == 2)
            return spelt.substring (0, 1) + juce::String::charToString (spelt[1] == '#' ? sharpSign : flatSign);

        return spelt;
    }

    juce::String textBetween (const SymbolText& text, int start, int end)
    {
        return juce::String (juce::CharPointer_UTF32 (text.chars.data() + start), (size_t) (end - start));
    }
}

std::optional<ChordSymbol> ChordSymbol::parse (const juce::String& text)
{
    SymbolText symbol;
    Reading reading;

    if (! read (text, symbol, reading))
        return std::nullopt;

    ChordSymbol chord;
    chord.noChord = reading.noChord;

    if (reading.noChord)
        return chord;

    chord.root = reading.root.pitchClass;
    chord.hasSlashBass = reading.hasBass;
    chord.bass = reading.hasBass ? reading.bass.pitchClass : chord.root;
    chord.quality = textBetween (symbol, reading.qualityStart, reading.qualityEnd);

    for (int interval = 0; interval < 12; ++interval)
        if ((reading.intervalMask & (1 << interval)) != 0)
            chord.intervals.push_back (interval);

    return chord;
}

juce::String ChordSymbol::transpose (const juce::String& text, int semitones)
{
    SymbolText symbol;
    Reading reading;

    if (semitones == 0 || ! read (text, symbol, reading) || reading.noChord)
        return text;

    auto moved = joinRootAndQuality (respelt (reading.root, semitones),
                                     textBetween (symbol, reading.root.end, reading.qualityEnd));

    if (reading.hasBass)
        moved << "/" << respelt (reading.bass, semitones);

    if (symbol.leadingSpace == 0 && symbol.trailingSpace == 0)
        return moved;

    return text.substring (0, symbol.leadingSpace) + moved
         + text.substring (symbol.leadingSpace + symbol.length);
}

juce::String ChordSymbol::joinRootAndQuality (const juce::String& root, const juce::String& quality)
{
    const auto first = quality[0];
    const auto startsWithAccidental = first == 'b' || first == '#' || first == flatSign || first == sharpSign;

    if (root.length() != 1 || ! startsWithAccidental)
        return root + quality;

    int end = 1;

    while (end < quality.length() && juce::CharacterFunctions::isDigit (quality[end]))
        ++end;

    return root + "(" + quality.substring (0, end) + ")" + quality.substring (end);
}

juce::String ChordSymbol::spell (int pitchClassToSpell, bool preferSharps)
{
    static const char* const flats[] = { "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    static const char* const sharps[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return (preferSharps ? sharps : flats)[pitchClass (pitchClassToSpell)];
}
