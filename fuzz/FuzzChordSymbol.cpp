// The chord symbol model on any text: what parses has a root and bass where its
// letters say, ascending chord tones from the root, and a quality that is the text
// between root and bass; white space around it changes nothing; and a transposed
// symbol parses to the moved root and bass with the same quality and tones, so
// that moving it back, or by octaves, gives the chord it was.
#include "FuzzSupport.h"

#include "music/ChordSymbol.h"
#include "plugin/SavedState.h"

#include <algorithm>

namespace
{
    constexpr juce::juce_wchar sharpSign = 0x266f, flatSign = 0x266d;

    bool isSharp (juce::juce_wchar c) { return c == '#' || c == sharpSign; }
    bool isFlat (juce::juce_wchar c) { return c == 'b' || c == flatSign; }

    /** A letter A to G with an optional accidental at the start of the text: its
        length in characters (0 when there is none) and pitch class. */
    int noteNameAt (const juce::String& text, int& pitchClass)
    {
        static const int letters[] = { 9, 11, 0, 2, 4, 5, 7 };
        const auto letter = text[0];

        if (letter < 'A' || letter > 'G')
            return 0;

        pitchClass = letters[letter - 'A'];

        if (isSharp (text[1]) || isFlat (text[1]))
        {
            pitchClass = (pitchClass + (isSharp (text[1]) ? 1 : 11)) % 12;
            return 2;
        }

        return 1;
    }

    int moved (int pitchClass, int semitones) { return ((pitchClass + semitones) % 12 + 12) % 12; }

    /** Equal qualities, or one the other with its leading alteration bracketed, as a
        transposition writes it after a bare root: b5 and (b5). */
    bool sameQuality (const juce::String& a, const juce::String& b)
    {
        const auto bracketed = [] (const juce::String& q) { return ChordSymbol::joinRootAndQuality ("C", q).substring (1); };
        return a == b || bracketed (a) == b || a == bracketed (b);
    }

    bool sameChord (const ChordSymbol& a, const ChordSymbol& b)
    {
        return a.noChord == b.noChord && a.root == b.root && a.bass == b.bass && a.hasSlashBass == b.hasSlashBass
               && sameQuality (a.quality, b.quality) && a.intervals == b.intervals;
    }

    void report (const juce::String& text, const juce::String& other)
    {
        std::fprintf (stderr, "symbol %s (%s)\nother  %s (%s)\n", text.quoted().toRawUTF8(),
                      juce::String::toHexString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()).toRawUTF8(),
                      other.quoted().toRawUTF8(),
                      juce::String::toHexString (other.toRawUTF8(), (int) other.getNumBytesAsUTF8()).toRawUTF8());
    }

    /** The parse of what a transposition wrote must be the chord moved: same quality
        (a leading alteration perhaps bracketed) and tones, root and bass by the semitones. */
    void checkMoved (const juce::String& text, const ChordSymbol& chord, int semitones)
    {
        const auto result = ChordSymbol::transpose (text, semitones);
        const auto trimmed = text.trim();
        const auto leading = text.substring (0, text.indexOf (trimmed));
        const auto trailing = text.substring (text.indexOf (trimmed) + trimmed.length());

        if (! result.startsWith (leading) || ! result.endsWith (trailing))
        {
            report (text, result);
            Fuzz::fail ("a transposition lost the white space around the symbol");
        }

        // Beyond the model's length a text is free text, whatever it held before.
        if (result.trim().length() > 64)
            return;

        const auto again = ChordSymbol::parse (result);
        auto expected = chord;
        expected.root = moved (chord.root, semitones);
        expected.bass = moved (chord.bass, semitones);

        if (! again.has_value() || ! sameChord (*again, expected))
        {
            report (text, result);
            std::fprintf (stderr, "semitones %d\n", semitones);
            Fuzz::fail ("a transposed symbol does not parse to the chord moved by its semitones");
        }
    }

    void checkSymbol (const juce::String& text, FuzzedDataProvider& in)
    {
        const auto chord = ChordSymbol::parse (text);

        static const char* const spaces[] = { " ", "\t", "\n", "\r\n", "  \t " };
        const auto padded = juce::String (in.PickValueInArray (spaces)) + text + in.PickValueInArray (spaces);
        const auto paddedChord = ChordSymbol::parse (padded);
        Fuzz::require (chord.has_value() == paddedChord.has_value() && (! chord || sameChord (*chord, *paddedChord)),
                       "white space around a symbol changed its reading");

        const int semitones = in.ConsumeBool() ? in.ConsumeIntegralInRange (-13, 13) : in.ConsumeIntegralInRange (-10000, 10000);

        if (! chord.has_value() || chord->noChord)
        {
            Fuzz::require (ChordSymbol::transpose (text, semitones) == text && ChordSymbol::transpose (text, 12) == text,
                           "a text that is no chord, or N.C., changed when transposed");

            if (chord.has_value())
                Fuzz::require (text.trim() == "N.C." || text.trim() == "N.C" || text.trim() == "NC",
                               "something other than N.C. read as no chord");
            return;
        }

        const auto& c = *chord;
        Fuzz::require (c.root >= 0 && c.root < 12 && c.bass >= 0 && c.bass < 12, "a root or bass outside the pitch classes");
        Fuzz::require (c.hasSlashBass || c.bass == c.root, "a chord without a slash has another bass than its root");
        Fuzz::require (! c.intervals.empty() && c.intervals.front() == 0 && c.intervals.back() < 12
                           && std::adjacent_find (c.intervals.begin(), c.intervals.end(), std::greater_equal<int>())
                                  == c.intervals.end(),
                       "chord tones that are not unique, ascending semitones from the root within an octave");

        // Root, quality and bass are the symbol's own characters, in that order.
        const auto trimmed = text.trim();
        int rootClass = -1, bassClass = -1;
        const auto rootLength = noteNameAt (trimmed, rootClass);
        Fuzz::require (rootLength > 0 && rootClass == c.root, "the root is not what the symbol's first letters name");
        Fuzz::require (trimmed.substring (rootLength).startsWith (c.quality), "the quality is not the text after the root");
        const auto rest = trimmed.substring (rootLength + c.quality.length());

        if (c.hasSlashBass)
            Fuzz::require (rest.startsWithChar ('/') && noteNameAt (rest.substring (1), bassClass) == rest.length() - 1
                               && bassClass == c.bass,
                           "the bass is not the note named after the last slash");
        else
            Fuzz::require (rest.isEmpty(), "text after the quality of a chord without a slash bass");

        checkMoved (text, c, semitones);
        checkMoved (text, c, 12);
        checkMoved (text, c, -12 * in.ConsumeIntegralInRange (1, 4));

        // Back where it started: the same chord, though not always the same spelling.
        const auto back = ChordSymbol::parse (ChordSymbol::transpose (ChordSymbol::transpose (text, semitones), -semitones));

        if (ChordSymbol::transpose (text, semitones).trim().length() <= 64)
            Fuzz::require (back.has_value() && sameChord (*back, c), "a symbol moved and moved back is another chord");
    }

    /** Symbols assembled from the pieces that lead sheets use, with now and then a stray character. */
    juce::String consumeSymbol (FuzzedDataProvider& in)
    {
        static const char* const roots[] = { "C", "D", "E", "F", "G", "A", "B", "H", "c", "N.C.", "NC", "" };
        static const char* const accidentals[] = { "", "", "#", "b", "\xe2\x99\xaf", "\xe2\x99\xad", "##", "bb" };
        static const char* const pieces[] = {
            "m", "mi", "min", "-", "M", "MI", "MIN", "ma", "maj", "Maj", "MAJ", "\xce\x94", "\xe2\x88\x86", "dim", "\xc2\xb0",
            "o", "\xc3\xb8", "\xc3\x98", "aug", "+", "6", "6/9", "69", "7", "9", "11", "13", "5", "sus", "sus2", "sus4",
            "add", "add9", "add2", "add4", "add11", "add13", "alt", "b5", "#5", "b9", "#9", "#11", "b13", "-5", "+5",
            "\xe2\x99\xad" "9", "\xe2\x99\xaf" "11", "(", ")", ",", " ", "/", "/E", "/Bb", "/F#", "/G\xe2\x99\xaf",
            "0", "1", "2", "3", "4", "8", "99", "007", "x", "\xc2\xa0", "no3", "no5", "no",
        };

        juce::String text = juce::String::fromUTF8 (in.PickValueInArray (roots));
        text += juce::String::fromUTF8 (in.PickValueInArray (accidentals));
        const auto count = in.ConsumeIntegralInRange (0, 8);

        for (int i = 0; i < count && in.remaining_bytes() > 0; ++i)
            text += in.ConsumeIntegralInRange (0, 15) == 0 ? Fuzz::consumeText (in, 2)
                                                          : juce::String::fromUTF8 (in.PickValueInArray (pieces));

        return text;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);

    const auto pitchClass = in.ConsumeIntegral<int>();
    const auto preferSharps = in.ConsumeBool();
    const auto spelt = ChordSymbol::parse (ChordSymbol::spell (pitchClass, preferSharps));
    Fuzz::require (spelt.has_value() && spelt->root == ((pitchClass % 12) + 12) % 12 && ! spelt->hasSlashBass
                       && spelt->intervals == std::vector<int> ({ 0, 4, 7 }),
                   "a spelt pitch class does not read as its major triad");

    if (in.ConsumeBool())
    {
        const auto symbol = consumeSymbol (in);
        checkSymbol (symbol, in);
        return 0;
    }

    const auto length = in.ConsumeIntegralInRange<size_t> (0, 80);
    const auto bytes = in.ConsumeBytes<char> (length);
    // The framework's own test lets malformed UTF-8 through, which no text in the plug-in holds.
    const auto text = SavedState::isWellFormedUtf8 (bytes.data(), bytes.size())
                          ? juce::String::fromUTF8 (bytes.data(), (int) bytes.size())
                          : Fuzz::consumeText (in, 70);
    checkSymbol (text, in);
    return 0;
}
