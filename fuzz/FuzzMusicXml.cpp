// The MusicXML reader. Any text or archive imports or fails as every import must.
// A score built here from measures of notes, backups, forwards, divisions changes,
// harmonies and directions imports exactly the items that a plain walk of its
// timing gives, and a harmony of a common kind reads as the chord it names. Any
// score that imports gives the same items with its parts twice over, in reverse
// order, or with every duration, offset and division scaled alike. A compressed
// score reads as its container's named entry, and importFile picks the reader by
// the file's extension and content.
#include "ImportChecks.h"

#include "exchange/ExchangeFormat.h"
#include "exchange/MusicXmlImport.h"
#include "music/ChordSymbol.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

namespace
{
    // Every import here gets this as the description of its source, and the refusals that
    // checkBuiltArchive expects are spelled with it in front.
    const juce::String label = "The file /songs/fuzz.musicxml";

    using XmlPtr = std::unique_ptr<juce::XmlElement>;

    /** An exact position in quarter notes, wide enough that the small values built here never overflow. */
    struct Exact
    {
        // Zero is 0/1. The denominator stays above zero, because of() moves a sign to the
        // numerator and the direct initialisers here use positive ones; operator< depends on that.
        __int128 num = 0, den = 1;

        // Euclid's method on absolute values: exchange puts the remainder in b and hands the old b
        // to a, so 6 and 4 go to 4 and 2, then to 2 and 0. With a zero numerator the result is the
        // denominator, which makes every zero reduce to 0/1.
        static __int128 gcd (__int128 a, __int128 b)
        {
            a = a < 0 ? -a : a;
            b = b < 0 ? -b : b;

            while (b != 0)
                a = std::exchange (b, a % b);

            return a;
        }

        // Brings a fraction to one form, in lowest terms with the sign on top: 3 over -6 becomes
        // -3/6 and then -1/2. Equal positions therefore have equal num and den, which merged()
        // needs when it uses the two as a map key.
        static Exact of (__int128 n, __int128 d)
        {
            if (d < 0)
            {
                n = -n;
                d = -d;
            }

            // Dividing only when the divisor is above 1 also keeps 0 over 0 from dividing by zero.
            const auto g = gcd (n, d);
            return g > 1 ? Exact { n / g, d / g } : Exact { n, d };
        }

        Exact operator+ (Exact o) const { return of (num * o.den + o.num * den, den * o.den); }
        Exact operator- (Exact o) const { return of (num * o.den - o.num * den, den * o.den); }
        // Multiplies by the reciprocal, so the right side must not be zero. The divisions of a
        // part meet this: they start at 1 and are replaced only by values above zero.
        Exact operator/ (Exact o) const { return of (num * o.den, den * o.num); }
        // Cross-multiplies instead of dividing, so positions are compared without rounding. The
        // direction of the comparison is right only while both denominators are positive.
        bool operator< (Exact o) const { return num * o.den < o.num * den; }
        // Both halves pass through 64 bits, so this holds for the small positions built here.
        // While each is below 2^53 the one division is the only rounding.
        double toDouble() const { return (double) (juce::int64) num / (double) (juce::int64) den; }
    };

    /** A decimal as the generator writes it: digits, a sign, a point. */
    struct Decimal
    {
        const char* text;
        // The text goes into the XML and the fraction says what it is worth, so a new table entry
        // must state both alike: " 2 " is 2/1 with its spaces, and "x" is 0/0.
        juce::int64 num, den;   // den 0: no number at all
    };

    // Zero, negative and unreadable durations are among these on purpose. The model's move()
    // ignores them, so the reader must leave its position alone as well.
    constexpr Decimal durations[] = { { "1", 1, 1 }, { "2", 2, 1 }, { "3", 3, 1 }, { "4", 4, 1 }, { "6", 6, 1 }, { "8", 8, 1 },
                                      { "12", 12, 1 }, { "0.5", 1, 2 }, { "1.5", 3, 2 }, { "0.25", 1, 4 }, { "0", 0, 1 },
                                      { "-1", -1, 1 }, { " 2 ", 2, 1 }, { "", 0, 0 }, { "x", 0, 0 } };
    // A value that is zero, negative or empty must leave the divisions that were in force before
    // it.
    constexpr Decimal divisionValues[] = { { "1", 1, 1 }, { "2", 2, 1 }, { "3", 3, 1 }, { "4", 4, 1 }, { "6", 6, 1 },
                                           { "8", 8, 1 }, { "24", 24, 1 }, { "1.5", 3, 2 }, { "0", 0, 1 }, { "-2", -2, 1 },
                                           { "", 0, 0 } };
    // Each entry needs a real denominator, since positionOf() uses it without a check. "+2" is a
    // valid offset here, but scaled() does not take a plus sign, so a score that holds it skips
    // the scaling check.
    constexpr Decimal offsets[] = { { "1", 1, 1 }, { "2", 2, 1 }, { "-1", -1, 1 }, { "-8", -8, 1 }, { "0.5", 1, 2 },
                                    { "-0.5", -1, 2 }, { "3", 3, 1 }, { "+2", 2, 1 } };

    // The caller owns the result until it passes release() to addChildElement, which takes over
    // the raw pointer.
    XmlPtr textElement (const char* tag, const juce::String& text)
    {
        auto element = std::make_unique<juce::XmlElement> (tag);
        element->addTextElement (text);
        return element;
    }

    /** What a built score must import as: the items of each part, in file order. */
    struct Model
    {
        // The exact position stands beside the note because the note holds only a double. Merging
        // the parts needs exact equality, while the comparison with the import uses the note.
        std::vector<std::vector<std::pair<Exact, Note>>> parts;
        // Filled only for harmonies marked readable, so a chord whose text is right but which the
        // chord model need not understand is not listed.
        std::vector<std::tuple<juce::String, int, int>> chords;   // text, root and bass pitch class to check
    };

    // An alter of -2 gives "bb" and 1 gives "#"; zero repeats the sign no times and gives an empty
    // string.
    juce::String accidentals (int alter) { return juce::String::repeatedString (alter < 0 ? "b" : "#", std::abs (alter)); }

    struct Harmony
    {
        XmlPtr element;
        // Built alongside the element from the same draws. If a branch changes one of the two, it
        // has to change the other.
        juce::String text;        // what it must import as; empty for no item
        bool readable = false;    // the chord model must read it
        // Pitch classes from 0 for C to 11 for B. The bass equals the root when no bass is
        // written.
        int root = 0, bass = 0;
    };

    /** A note name as step and alter, its written form and pitch class. */
    void addNoteName (FuzzedDataProvider& in, juce::XmlElement& parent, const char* stepTag, const char* alterTag,
                      juce::String& written, int& pitchClass, bool& plain)
    {
        // Steps and pitch classes share one index, so both tables must keep the same order: index
        // 0 is A at 9 semitones above C, and index 2 is C at 0.
        static const char steps[] = "ABCDEFG";
        static const int pitchOfStep[] = { 9, 11, 0, 2, 4, 5, 7 };
        static const int alters[] = { 0, 0, -1, 1, -2, 2 };
        const auto step = in.ConsumeIntegralInRange (0, 6);
        // One step in eight is written in lower case. The expected name still uses the capital, so
        // the reader has to accept "c" and give "C".
        const auto lowerCase = in.ConsumeIntegralInRange (0, 7) == 0;
        parent.addChildElement (textElement (stepTag, juce::String::charToString ((juce::juce_wchar) (lowerCase ? steps[step] + 32 : steps[step]))).release());

        auto alter = in.PickValueInArray (alters);

        // This branch replaces the alter drawn above, so the expected name must follow the text
        // that is really written.
        if (in.ConsumeBool())
        {
            // Written as a decimal, as some programs do; it is rounded.
            static const char* const alterTexts[] = { "1.0", "-0.6", " 1 ", "0.4", "x" };
            // What each text above must be read as, by the same index: "-0.6" rounds to -1, "0.4"
            // rounds to 0, and "x" is no number and counts as no alteration.
            static const int meaning[] = { 1, -1, 1, 0, 0 };
            const auto i = in.ConsumeIntegralInRange (0, 4);
            parent.addChildElement (textElement (alterTag, alterTexts[i]).release());
            alter = meaning[i];
        }
        else if (alter != 0 || in.ConsumeBool())
        {
            // A zero alter is sometimes written out and sometimes left off; both must give the
            // bare letter.
            parent.addChildElement (textElement (alterTag, juce::String (alter)).release());
        }

        written = juce::String::charToString ((juce::juce_wchar) steps[step]) + accidentals (alter);
        // The added 12 matters for notes below C, because % keeps the sign in C++: C flat is 0 - 1
        // = -1, and -1 + 12 gives 11, the pitch class of B.
        pitchClass = ((pitchOfStep[step] + alter) % 12 + 12) % 12;
        // A double accidental clears the flag, and nothing here sets it again. Root and bass share
        // it, so one such name in either place drops the chord model check while the text is still
        // compared.
        plain = plain && std::abs (alter) <= 1;
    }

    Harmony consumeHarmony (FuzzedDataProvider& in)
    {
        struct Kind { const char* value; const char* written; };
        // Each MusicXML kind with the suffix the reader must give it, so a minor-seventh on D
        // imports as Dm7.
        static const Kind kinds[] = {
            { "major", "" }, { "minor", "m" }, { "dominant", "7" }, { "major-seventh", "maj7" },
            { "minor-seventh", "m7" }, { "diminished", "dim" }, { "diminished-seventh", "dim7" },
            { "augmented", "aug" }, { "half-diminished", "m7b5" }, { "major-minor", "m(maj7)" },
            { "major-sixth", "6" }, { "minor-sixth", "m6" }, { "dominant-ninth", "9" },
            { "minor-ninth", "m9" }, { "dominant-13th", "13" }, { "suspended-fourth", "sus4" },
            { "suspended-second", "sus2" }, { "power", "5" },
        };

        Harmony h;
        h.element = std::make_unique<juce::XmlElement> ("harmony");
        bool plain = true;
        // Forms 0 and 1 are the special cases below; the other eight of the ten values build a
        // full harmony.
        const auto form = in.ConsumeIntegralInRange (0, 9);

        if (form == 0)
        {
            // No chord: the kind says so, whatever the root.
            auto root = std::make_unique<juce::XmlElement> ("root");
            root->addChildElement (textElement ("root-step", "C").release());
            root->getChildByName ("root-step")->setAttribute ("text", "");
            h.element->addChildElement (root.release());
            h.element->addChildElement (textElement ("kind", "none").release());
            h.text = "N.C.";
            // Readable is still false here, so N.C. is compared as an item but is not handed to
            // the chord model.
            return h;
        }

        if (form == 1)
        {
            // A kind and nothing it belongs to: no item.
            h.element->addChildElement (textElement ("kind", "major").release());
            // The text stays empty, and consumeScore's add() drops an empty text, so the reader
            // must give no item either.
            return h;
        }

        auto root = std::make_unique<juce::XmlElement> ("root");
        juce::String rootName;
        addNoteName (in, *root, "root-step", "root-alter", rootName, h.root, plain);
        // A copy from before a 7 or 9 may be appended to rootName. Cutting this length off later
        // gives back the appended part: C with a suspended fourth and a seventh leaves "7", which
        // joins "sus4" as "7sus4".
        const auto rootOnly = rootName;
        h.element->addChildElement (root.release());
        // Without a bass element the chord model must report the root as the bass; addNoteName
        // overwrites this when one is written.
        h.bass = h.root;

        const auto& kind = in.PickValueInArray (kinds);
        juce::String suffix = kind.written;
        h.readable = true;
        auto kindElement = textElement ("kind", kind.value);

        if (in.ConsumeIntegralInRange (0, 5) == 0)
        {
            // A kind the reader does not know is shown by its text.
            static const char* const texts[] = { "Ger+6", " 7alt ", "", "m7" };
            kindElement = textElement ("kind", "other");
            const juce::String text (in.PickValueInArray (texts));
            kindElement->setAttribute ("text", text);
            suffix = text.trim();
            // Of the four texts only "Ger+6" is no chord. An empty text leaves the bare root,
            // which reads as a major chord.
            h.readable = suffix == "7alt" || suffix == "m7" || suffix.isEmpty();
        }

        // Has to be worked out before the next line releases kindElement, which is null
        // afterwards. Comparing the element's own text with the drawn kind makes this false where
        // "other" has replaced it.
        const auto suspended = juce::String (kind.value).startsWith ("suspended") && kindElement->getAllSubText() == kind.value;
        h.element->addChildElement (kindElement.release());

        struct DegreeForm { int value; int alter; const char* type; const char* written; bool readable; };
        // "no5" is marked unreadable, so a harmony with it is checked by its text alone.
        static const DegreeForm degreeForms[] = {
            { 9, 0, "add", "add9", true }, { 9, -1, "alter", "b9", true }, { 11, 1, "alter", "#11", true },
            { 5, 0, "subtract", "no5", false }, { 13, -1, "add", "b13", true },
        };
        const auto degrees = in.ConsumeIntegralInRange (0, 2);
        juce::StringArray degreeTexts;

        for (int i = 0; i < degrees; ++i)
        {
            auto degreeForm = in.PickValueInArray (degreeForms);
            auto degree = std::make_unique<juce::XmlElement> ("degree");
            degree->addChildElement (textElement ("degree-value", juce::String (degreeForm.value)).release());
            degree->addChildElement (textElement ("degree-alter", juce::String (degreeForm.alter)).release());
            degree->addChildElement (textElement ("degree-type", degreeForm.type).release());
            h.element->addChildElement (degree.release());
            degreeTexts.add (degreeForm.written);
            // The chord model reads a power chord only as "5" alone.
            h.readable = h.readable && degreeForm.readable && juce::String (kind.value) != "power";
        }

        if (suspended && in.ConsumeBool())
        {
            // A seventh added to a sus chord is written before the sus.
            auto degree = std::make_unique<juce::XmlElement> ("degree");
            degree->addChildElement (textElement ("degree-value", "7").release());
            degree->addChildElement (textElement ("degree-alter", in.ConsumeBool() ? "0" : "-1").release());
            degree->addChildElement (textElement ("degree-type", "add").release());
            // Index 2 is right after root and kind, so the seventh comes before any degree already
            // added. Its alter of 0 or -1 makes no difference to the expected text.
            h.element->insertChildElement (degree.release(), 2);

            // With an added ninth too it is a 9sus.
            const auto ninth = degreeTexts.indexOf ("add9");
            // The digit goes on the root name so that it lands before the sus: C, sus4 and a
            // seventh give C7sus4, and with a ninth as well C9sus4.
            rootName << (ninth >= 0 ? "9" : "7");
            // With no ninth the index is -1, and StringArray ignores an index out of range. Of two
            // equal ninths only the first goes, and the second is still written as add9.
            degreeTexts.remove (ninth);
        }

        // A ninth added to a sixth chord is written 6/9.
        if (suffix == kind.written && juce::String (kind.value).endsWith ("sixth") && degreeTexts.contains ("add9"))
        {
            // A major sixth on C with an added ninth becomes C6/9. The suffix comparison above
            // keeps this away from harmonies whose kind was replaced by "other", where the text
            // decides.
            suffix << "/9";
            degreeTexts.remove (degreeTexts.indexOf ("add9"));
        }

        juce::String bassName;

        // The bass element is added after the degrees, and its name follows the whole suffix
        // behind a slash.
        if (in.ConsumeBool())
        {
            auto bass = std::make_unique<juce::XmlElement> ("bass");
            addNoteName (in, *bass, "bass-step", "bass-alter", bassName, h.bass, plain);
            h.element->addChildElement (bass.release());
        }

        // After a bare root letter a leading alteration is bracketed: C(#11), not C#11.
        h.text = ChordSymbol::joinRootAndQuality (rootOnly, rootName.substring (rootOnly.length()) + suffix
                                                               + degreeTexts.joinIntoString ({}))
               + (bassName.isNotEmpty() ? "/" + bassName : juce::String());
        h.readable = h.readable && plain;
        return h;
    }

    juce::String consumeWords (FuzzedDataProvider& in)
    {
        // The last literal is split because a hex escape takes in every hex digit that follows,
        // and the b after \xa9 would be read as part of it.
        static const char* const words[] = { "Verse", "  Chorus\n 2 ", "D.S. al Coda", "A", "<Solo> & \"more\"", "",
                                             "   ", "Intro\t(4x)", "B\xc3\xa9" "b\xc3\xa9" };

        return in.ConsumeBool() ? juce::String (juce::CharPointer_UTF8 (in.PickValueInArray (words))) : Fuzz::consumeText (in, 12);
    }

    /** A score of parts and measures, and the items it must import as. */
    XmlPtr consumeScore (FuzzedDataProvider& in, Model& model)
    {
        // The XML and the model grow from the same draws. Each branch below must either change
        // both alike or, like the elements the reader passes over, change only the XML.
        auto score = std::make_unique<juce::XmlElement> ("score-partwise");
        score->setAttribute ("version", "4.0");
        const auto parts = in.ConsumeIntegralInRange (0, 3);
        auto* list = score->createNewChildElement ("part-list");

        for (int p = 0; p < parts; ++p)
        {
            const auto id = "P" + juce::String (p + 1);
            list->createNewChildElement ("score-part")->setAttribute ("id", id);
            auto* part = score->createNewChildElement ("part");
            part->setAttribute ("id", id);
            // A part gets its entry even if it stays without items, so the number of entries
            // equals the number of parts and checkBuiltScore can tell a score of one part by it.
            auto& items = model.parts.emplace_back();

            // These two last for the whole part: divisions carry over from measure to measure, and
            // each new part starts again at 1 division and position 0.
            Exact divisions { 1, 1 }, measureStart;
            const auto measures = in.ConsumeIntegralInRange (0, 6);

            // A provider that has run out returns the lowest value of every range, so going on
            // would only fill the score with the same note again and again.
            for (int m = 0; m < measures && in.remaining_bytes() > 0; ++m)
            {
                auto* measure = part->createNewChildElement ("measure");
                measure->setAttribute ("number", m + 1);
                // Both count from the start of the measure. The cursor goes back and forth, while
                // reach keeps the furthest point it got to, and that is the length by which the
                // next measure starts later.
                Exact cursor, reach;

                // Follows one duration as the reader must: at 2 divisions to the quarter, a
                // duration of 3 moves the cursor by 3/2 quarters.
                const auto move = [&] (const Decimal& d, bool forwards)
                {
                    if (d.den == 0 || d.num <= 0)
                        return;

                    const auto step = Exact::of (d.num, d.den) / divisions;
                    cursor = forwards ? cursor + step : cursor - step;

                    // A backup longer than the way covered so far stops at the start of the
                    // measure: from 1, a backup of 4 gives 0 and not -3.
                    if (cursor.num < 0)
                        cursor = {};

                    // Reach only grows, so a backup at the end of a measure does not shorten it.
                    if (reach < cursor)
                        reach = cursor;
                };

                // Gives the position of an item in the score and may write an offset into its
                // element. The offset moves that item alone and leaves cursor and reach as they
                // are.
                const auto positionOf = [&] (juce::XmlElement& element)
                {
                    auto position = measureStart + cursor;

                    if (in.ConsumeIntegralInRange (0, 3) == 0)
                    {
                        const auto& offset = in.PickValueInArray (offsets);
                        element.addChildElement (textElement ("offset", offset.text).release());
                        position = position + Exact::of (offset.num, offset.den) / divisions;
                    }

                    // The limit is the start of the part, not of the measure. With the measure at
                    // 4 and 1 division, an offset of -1 puts the item at 3, inside the measure
                    // before, while -8 would give -4 and becomes 0.
                    return position.num < 0 ? Exact() : position;
                };

                const auto add = [&] (Exact position, const juce::String& text, bool chord)
                {
                    if (text.isNotEmpty())
                        items.push_back ({ position, { position.toDouble(), text, chord } });
                };

                const auto elements = in.ConsumeIntegralInRange (0, 10);

                for (int e = 0; e < elements && in.remaining_bytes() > 0; ++e)
                {
                    switch (in.ConsumeIntegralInRange (0, 9))
                    {
                        case 0:
                        case 1:
                        case 2:
                        {
                            const auto& duration = in.PickValueInArray (durations);
                            auto* note = measure->createNewChildElement ("note");
                            // 0 makes a grace note, 1 a chord note, 2 a rest, and 3 to 5 a plain
                            // note.
                            const auto extra = in.ConsumeIntegralInRange (0, 5);

                            if (extra == 0)
                                note->createNewChildElement ("grace");
                            else if (extra == 1)
                                note->createNewChildElement ("chord");

                            if (extra == 2)
                                note->createNewChildElement ("rest");
                            else
                                note->createNewChildElement ("pitch")->addChildElement (textElement ("step", "C").release());

                            note->addChildElement (textElement ("duration", duration.text).release());

                            // Grace and chord notes carry a duration element here but must not
                            // move the position; rests and plain notes do.
                            if (extra > 1)
                                move (duration, true);
                            break;
                        }
                        case 3:
                        case 4:
                        {
                            const auto forwards = in.ConsumeBool();
                            const auto& duration = in.PickValueInArray (durations);
                            measure->createNewChildElement (forwards ? "forward" : "backup")
                                ->addChildElement (textElement ("duration", duration.text).release());
                            move (duration, forwards);
                            break;
                        }
                        case 5:
                        {
                            const auto& value = in.PickValueInArray (divisionValues);
                            auto* attributes = measure->createNewChildElement ("attributes");
                            attributes->addChildElement (textElement ("divisions", value.text).release());

                            // The change counts from this point on, even in the middle of a
                            // measure. The cursor holds quarters, so what came before needs no
                            // conversion.
                            if (value.den != 0 && value.num > 0)
                                divisions = Exact::of (value.num, value.den);
                            break;
                        }
                        case 6:
                        case 7:
                        {
                            auto harmony = consumeHarmony (in);
                            // The measure takes ownership, but the pointer stays valid, and
                            // positionOf() uses it to append the offset after the element is in
                            // the tree.
                            auto* element = harmony.element.release();
                            measure->addChildElement (element);
                            add (positionOf (*element), harmony.text, true);

                            if (harmony.readable && harmony.text.isNotEmpty())
                                model.chords.emplace_back (harmony.text, harmony.root, harmony.bass);
                            break;
                        }
                        case 8:
                        {
                            auto* direction = measure->createNewChildElement ("direction");
                            juce::String words;
                            // Each rehearsal mark is an item of its own, while all words of the
                            // direction, over all its types, make one item.
                            std::vector<juce::String> marks;
                            const auto types = in.ConsumeIntegralInRange (1, 2);

                            for (int t = 0; t < types; ++t)
                            {
                                auto* type = direction->createNewChildElement ("direction-type");
                                const auto count = in.ConsumeIntegralInRange (1, 3);

                                for (int i = 0; i < count; ++i)
                                {
                                    const auto which = in.ConsumeIntegralInRange (0, 3);
                                    // Drawn for dynamics too, where it goes unused, so the three
                                    // choices take their data from the input alike.
                                    const auto text = consumeWords (in);

                                    if (which == 0)
                                    {
                                        type->addChildElement (textElement ("rehearsal", text).release());
                                        marks.push_back (Fuzz::collapsed (text));
                                    }
                                    else if (which == 3)
                                    {
                                        type->createNewChildElement ("dynamics")->createNewChildElement ("f");
                                    }
                                    else
                                    {
                                        type->addChildElement (textElement ("words", text).release());

                                        // The framework's parser drops a text of white space alone.
                                        if (text.containsNonWhitespaceChars())
                                            words << text;
                                    }
                                }
                            }

                            // One offset moves every item of the direction alike.
                            const auto position = positionOf (*direction);

                            // Marks come before the words even if the words stand first in the
                            // direction. With one part this order is compared, since all these
                            // items share a position.
                            for (const auto& mark : marks)
                                add (position, mark, false);

                            // The pieces are joined as written, with nothing put between them, and
                            // collapsed afterwards: "A" and "Verse" give "AVerse". If there were
                            // no words the text is empty and add() drops it.
                            add (position, Fuzz::collapsed (words), false);
                            break;
                        }
                        default:
                        {
                            // Elements the reader passes over.
                            static const char* const others[] = { "print", "barline", "sound", "figured-bass", "listening" };
                            // The duration inside is bait: a reader that summed it would place
                            // every later item of the part 4 divisions too late.
                            measure->createNewChildElement (in.PickValueInArray (others))
                                ->addChildElement (textElement ("duration", "4").release());
                            break;
                        }
                    }
                }

                // A pickup measure counts with what it holds.
                measureStart = measureStart + reach;
            }
        }

        return score;
    }

    /** The score as a file holds it. Never on one line: the framework then writes a
        null line break after text that is followed by nested elements. */
    juce::String serialise (const juce::XmlElement& score, bool unixLines, bool doctype)
    {
        // The built scores vary the line ends and the document type, while checkEquivalents keeps
        // both fixed, so a difference there comes from the change to the score.
        juce::XmlElement::TextFormat format;
        format.newLineChars = unixLines ? "\n" : "\r\n";

        if (doctype)
            format.dtd = "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
                         "\"http://www.musicxml.org/dtds/partwise.dtd\">";

        return score.toString (format);
    }

    // Takes a copy and sorts by position, then text, then the chord flag, so two lists compare
    // equal whatever order they give to items at the same position.
    auto ordered (std::vector<Note> notes)
    {
        std::sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b)
        {
            return std::make_tuple (a.ppq, a.text, a.chord) < std::make_tuple (b.ppq, b.text, b.chord);
        });
        return notes;
    }

    /** The items of all parts as the reader promises them: one item that several parts
        carry as often as the part that has it most often. */
    std::vector<Note> merged (const Model& model)
    {
        using Key = std::tuple<juce::int64, juce::int64, bool, juce::String>;
        // For each distinct item, the largest number of times any single part has it, with the
        // note to give back.
        std::map<Key, std::pair<int, Note>> most;

        for (const auto& part : model.parts)
        {
            // Counting starts afresh for each part. An item that one part has twice and another
            // once must therefore import twice, not three times.
            std::map<Key, int> counts;

            for (const auto& [position, note] : part)
            {
                const Key key { (juce::int64) position.num, (juce::int64) position.den, note.chord, note.text };
                const auto count = ++counts[key];

                // Looking up a new key inserts a count of 0, so the first sighting, with a count
                // of 1, always stores its note.
                if (count > most[key].first)
                    most[key] = { count, note };
            }
        }

        // The notes come out in key order, which is not order of time: 1/2 precedes 1/4 because
        // the numerators tie and 2 is less than 4. Compare the result through ordered().
        std::vector<Note> notes;

        for (const auto& [key, entry] : most)
            for (int i = 0; i < entry.first; ++i)
                notes.push_back (entry.second);

        return notes;
    }

    //==============================================================================
    /** A decimal of up to 12 digits, 9 of them after the point (the reader ignores more), times k. */
    bool scaled (const juce::String& text, int k, juce::String& result)
    {
        const auto t = text.trim();
        const auto negative = t.startsWithChar ('-');
        const auto digits = t.substring (negative ? 1 : 0);
        const auto point = digits.indexOfChar ('.');
        const auto whole = point < 0 ? digits : digits.substring (0, point);
        const auto fraction = point < 0 ? juce::String() : digits.substring (point + 1);

        // Refuses what the digit arithmetic below cannot carry, such as ".5", "1.", "+2" or "x".
        // Twelve digits times the largest factor used here, 1000, stay far inside 64 bits.
        if (whole.isEmpty() || ! whole.containsOnly ("0123456789") || ! fraction.containsOnly ("0123456789")
            || (point >= 0 && fraction.isEmpty()) || fraction.length() > 9 || whole.length() + fraction.length() > 12)
            return false;

        // Works on the digits without the point, so nothing is rounded: "1.5" times 3 is 15 * 3 =
        // 45 and becomes "4.5".
        const auto value = (whole + fraction).getLargeIntValue() * k;
        // The padding keeps at least one digit before the point: "0.25" times 2 gives 50, padded
        // to "050", which becomes "0.50".
        auto all = juce::String (value).paddedLeft ('0', fraction.length() + 1);
        result = (negative ? "-" : "") + (fraction.isEmpty() ? all : all.dropLastCharacters (fraction.length()) + "." + all.getLastCharacters (fraction.length()));
        return true;
    }

    /** Scales every duration, offset and division by k; false when one of them is written in a way this cannot scale. */
    bool scaleTiming (juce::XmlElement& element, int k)
    {
        // Changes the tree in place and goes through all levels. After a false return some values
        // may already be scaled, so the caller must give up the copy.
        for (auto* child : element.getChildIterator())
        {
            if (child->hasTagName ("duration") || child->hasTagName ("offset") || child->hasTagName ("divisions"))
            {
                const auto text = child->getAllSubText();
                juce::String result;

                // An empty value is no number at any scale and can stay as it is.
                if (text.trim().isEmpty())
                    continue;

                if (! scaled (text, k, result))
                    return false;

                // Only the content of the child changes, not the list being iterated, so the loop
                // can go on.
                child->deleteAllChildElements();
                child->addTextElement (result);
            }
            else if (! scaleTiming (*child, k))
            {
                return false;
            }
        }

        return true;
    }

    // Goes by the wording of the reader's message, so a change to that wording has to be made here
    // as well.
    bool overflowed (const ImportResult& result) { return result.error.contains ("too large or too fine"); }

    /** Changes that must leave the items as they are. */
    void checkEquivalents (const juce::XmlElement& score, FuzzedDataProvider& in)
    {
        // The score is written out afresh and not taken from the caller's text, so base and
        // variant go through the same serialiser.
        const auto base = MusicXmlImport::importScoreText (serialise (score, true, false), label);

        // A score refused for its size or fineness goes on, since doubling or reversing its parts
        // must be refused the same way. Any other failure gives nothing to compare.
        if (base.failed() && ! overflowed (base))
            return;

        switch (in.ConsumeIntegralInRange (0, 2))
        {
            case 0:
            {
                juce::XmlElement twice (score);
                std::vector<juce::XmlElement*> parts;

                // The parts are collected before any is added, because an iteration that also
                // appended would come upon its own copies and not end.
                for (auto* part : twice.getChildWithTagNameIterator ("part"))
                    parts.push_back (part);

                for (auto* part : parts)
                    twice.addChildElement (new juce::XmlElement (*part));

                // Compared with no sorting, so the second copies must leave the order of the items
                // alone too.
                Fuzz::requireSame (MusicXmlImport::importScoreText (serialise (twice, true, false), label), base,
                                   "a score with every part twice over imported other items");
                break;
            }
            case 1:
            {
                // Starts from the bare tag and takes over only the children, so the attributes of
                // the root element are not carried along.
                juce::XmlElement reversed (score.getTagName());
                std::vector<juce::XmlElement*> children;

                for (auto* child : score.getChildIterator())
                    children.push_back (child);

                // Brings the parts to the end and keeps everything else, such as the part list, in
                // its order in front. Only the tail is then reversed; with no parts that range is
                // empty.
                std::stable_partition (children.begin(), children.end(), [] (auto* c) { return ! c->hasTagName ("part"); });
                const auto firstPart = std::find_if (children.begin(), children.end(), [] (auto* c) { return c->hasTagName ("part"); });
                std::reverse (firstPart, children.end());

                for (auto* child : children)
                    reversed.addChildElement (new juce::XmlElement (*child));

                const auto result = MusicXmlImport::importScoreText (serialise (reversed, true, false), label);
                Fuzz::require (result.error == base.error, "a score with its parts in reverse order failed otherwise");
                // Items of different parts at one position may change places when the parts do, so
                // both lists are sorted before they are compared.
                Fuzz::requireSame (ordered (result.notes), ordered (base.notes), "a score with its parts in reverse order imported other items");
                break;
            }
            default:
            {
                static const int factors[] = { 2, 3, 7, 10, 1000 };
                const auto k = in.PickValueInArray (factors);
                juce::XmlElement scaledScore (score);

                // A value that scaled() refuses ends the check here, as a score with only some of
                // its numbers scaled would rightly import other items.
                if (! scaleTiming (scaledScore, k))
                    return;

                // The scale of the divisions before any are given.
                for (auto* part : scaledScore.getChildWithTagNameIterator ("part"))
                {
                    // Before any divisions are given one quarter is 1, so the scaled copy needs k
                    // there: a duration of 3 times 7 is 21, and 21 / 7 is 3 again. A part with no
                    // measure has no timing to mend.
                    if (auto* measure = part->getChildByName ("measure"))
                    {
                        auto attributes = std::make_unique<juce::XmlElement> ("attributes");
                        attributes->addChildElement (textElement ("divisions", juce::String (k)).release());
                        // Put in front of everything, so divisions that the measure gives itself
                        // come later and replace it.
                        measure->prependChildElement (attributes.release());
                    }
                }

                const auto result = MusicXmlImport::importScoreText (serialise (scaledScore, true, false), label);

                // Scaling makes the written numbers larger, so the reader may refuse one version
                // for its size and not the other. Such a pair says nothing about the items.
                if (! overflowed (base) && ! overflowed (result))
                    Fuzz::requireSame (result, base, "a score with its timing scaled alike imported other items");
                break;
            }
        }
    }

    //==============================================================================
    void checkBuiltScore (FuzzedDataProvider& in)
    {
        Model model;
        const auto score = consumeScore (in, model);
        const auto text = serialise (*score, in.ConsumeBool(), in.ConsumeBool());
        const auto result = MusicXmlImport::importScoreText (text, label);
        Fuzz::checkImport (result, label);

        // Unlike a text of free bytes, a built score has no excuse to fail, whatever durations or
        // offsets it drew. The text is printed because the input bytes do not show it.
        if (result.failed())
        {
            std::fprintf (stderr, "%s\n%s\n", result.error.toRawUTF8(), text.toRawUTF8());
            Fuzz::fail ("a score built of common elements did not import");
        }

        if (model.parts.size() == 1)
        {
            // One part: every item in file order, then by position.
            std::vector<Note> expected;

            for (const auto& item : model.parts.front())
                expected.push_back (item.second);

            // The items were collected in file order, but backups and offsets can put a later one
            // earlier in time.
            Interchange::sortByPosition (expected);
            Fuzz::requireSame (result.notes, expected, "a score imported other items than its one part's timing gives");
        }
        else
        {
            // Taken for no parts as well as for two or three. With none the merged list is empty,
            // so the reader must give no items.
            Fuzz::requireSame (ordered (result.notes), ordered (merged (model)),
                               "a score imported other items than its parts' timing gives");
        }

        for (const auto& [chordText, root, bass] : model.chords)
        {
            const auto chord = ChordSymbol::parse (chordText);

            // Root and bass are compared as pitch classes, so the spelling does not matter here.
            // The has_value() test must come first, because the others look inside the chord.
            if (! chord.has_value() || chord->root != root || chord->bass != bass)
            {
                std::fprintf (stderr, "chord %s\n", chordText.quoted().toRawUTF8());
                Fuzz::fail ("a harmony of a common kind did not read as the chord it names");
            }
        }

        // The model is no longer needed from here: the variants are compared with a new import of
        // the same tree.
        checkEquivalents (*score, in);
    }

    void checkText (const juce::String& text, FuzzedDataProvider& in)
    {
        const auto result = MusicXmlImport::importScoreText (text, label);
        Fuzz::checkImport (result, label);

        // A refusal is a proper result for free text once checkImport has looked at it.
        if (result.failed())
            return;

        // What imports is XML that the framework reads alike.
        const auto score = juce::parseXML (text);
        // The next line uses the parsed tree, so this has to come first.
        Fuzz::require (score != nullptr, "a text that imported does not parse");
        checkEquivalents (*score, in);
    }

    //==============================================================================
    juce::MemoryBlock zipOf (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries, int compression)
    {
        juce::ZipFile::Builder builder;

        // The builder takes ownership of each stream, and each stream holds a copy of the bytes.
        // The fixed time makes equal entries give equal archives, so a run can be repeated.
        for (const auto& [path, bytes] : entries)
            builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock (bytes)), compression, path, juce::Time (2024, 0, 1, 12, 0));

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    // The size leaves out the terminating null, so no stray byte ends up in an entry.
    juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

    void checkBuiltArchive (FuzzedDataProvider& in)
    {
        static const char* const paths[] = { "score.musicxml", "scores/lead sheet.xml", "a.xml", "META-INF/score.xml", "Song.MXL.xml" };
        const juce::String path = in.PickValueInArray (paths);
        // 1 and 2 change how the container names the score, 3 names none, 4 leaves out the
        // container and 5 leaves out the score. The remaining values, 0, 6 and 7, give an ordinary
        // archive.
        const auto form = in.ConsumeIntegralInRange (0, 7);
        std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;

        if (in.ConsumeBool())
            entries.push_back ({ "mimetype", bytesOf ("application/vnd.recordare.musicxml") });

        // How the container names the score: as it is stored, with a leading slash or spaces, or not at all.
        const auto named = form == 1 ? "/" + path : form == 2 ? "  " + path + " " : path;
        // Only the name in the container gets the slash or the spaces. The entry is stored under
        // the plain path, so the reader must strip them to find it.
        const auto container = form == 3 ? juce::String ("<container><rootfiles/></container>")
                                         : "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\""
                                               + named + "\" media-type=\"application/vnd.recordare.musicxml+xml\"/></rootfiles></container>";

        if (form != 4)
            entries.push_back ({ "META-INF/container.xml", bytesOf (container) });

        Model model;
        // Half the time the score is free bytes, which may well fail to read. The archive must
        // then fail as a direct read of those bytes does, with the same message.
        const auto scoreBytes = in.ConsumeBool() ? bytesOf (serialise (*consumeScore (in, model), true, in.ConsumeBool()))
                                                 : [&in] { const auto b = in.ConsumeBytes<char> (in.ConsumeIntegralInRange<size_t> (0, 600));
                                                           return juce::MemoryBlock (b.data(), b.size()); }();

        if (form != 5)
            entries.push_back ({ path, scoreBytes });

        if (in.ConsumeBool())
            entries.push_back ({ "other.xml", bytesOf ("<svg/>") });

        // The container need not be first in the archive, so the reader must find entries by name
        // and not by place.
        if (in.ConsumeBool())
            std::reverse (entries.begin(), entries.end());

        const auto zip = zipOf (entries, in.ConsumeBool() ? 9 : 0);
        const auto result = MusicXmlImport::importCompressed (zip, label);
        Fuzz::checkImport (result, label);

        // Compares the whole message, so a refusal for another reason counts as wrong too.
        const auto refused = [&] (const juce::String& why)
        {
            Fuzz::require (result.failed() && result.error == label + " is not a compressed MusicXML file: " + why + ".",
                           "a broken archive was not refused for what is wrong with it");
        };

        // The first three cases are broken archives, each with its own reason. In form 5 the name
        // is the plain path, since only forms 1 and 2 alter it.
        if (form == 3)
            refused ("its META-INF/container.xml names no score");
        else if (form == 4)
            refused ("it has no META-INF/container.xml");
        else if (form == 5)
            refused ("it has no " + named.trim());
        else
            Fuzz::requireSame (result, MusicXmlImport::importScoreText (ExchangeFormat::decodeFileText (scoreBytes), label),
                               "an archive imported otherwise than the score its container names");
    }

    /** importFile picks the reader by extension, and a zip by its first bytes whatever the extension. */
    void checkFileImport (const juce::MemoryBlock& bytes, FuzzedDataProvider& in)
    {
        // The mixed cases check that letter case in an extension does not matter; ".txt" is the
        // one that must be refused.
        static const char* const extensions[] = { ".musicxml", ".xml", ".mxl", ".MXL", ".MusicXML", ".txt" };
        const juce::String extension = in.PickValueInArray (extensions);
        const auto [result, name, importable] = Fuzz::importScratchFile (bytes, extension);

        // This holds for any content, so even a real zip must be refused under ".txt".
        if (extension == ".txt")
        {
            Fuzz::require (! importable && result.failed() && result.error.contains ("is neither"),
                           "a file of another extension was read");
        }
        else
        {
            // The size test comes first so that memcmp does not read past a short block. A zip
            // named ".xml" must be read as an archive, and plain text named ".mxl" as text.
            const auto zip = bytes.getSize() >= 4 && std::memcmp (bytes.getData(), "PK\x03\x04", 4) == 0;
            Fuzz::require (importable, "a MusicXML file's extension is not importable");
            // The direct read gets the name that the file import used, so the error messages can
            // be compared as well as the items.
            Fuzz::requireSame (result, zip ? MusicXmlImport::importCompressed (bytes, name)
                                           : MusicXmlImport::importScoreText (ExchangeFormat::decodeFileText (bytes), name),
                               "importFile read a MusicXML file otherwise than its bytes");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);

    // Three values in eight build a score, one builds an archive, and the other four go on to read
    // the input's own bytes.
    switch (in.ConsumeIntegralInRange (0, 7))
    {
        case 0:
        case 1:
        case 2:
            checkBuiltScore (in);
            return 0;
        case 3:
            checkBuiltArchive (in);
            return 0;
        default:
            break;
    }

    // 0 goes through a file and 1 is read as an archive; the other six values are read as text.
    const auto how = in.ConsumeIntegralInRange (0, 7);
    // The provider takes byte blocks from the front of the input and integers from the end. The
    // last four bytes are held back for draws still to come, such as the extension or the choice
    // in checkEquivalents; with four or fewer left the block is empty.
    const auto bytes = in.ConsumeBytes<char> (in.remaining_bytes() > 4 ? in.remaining_bytes() - 4 : 0);
    const juce::MemoryBlock block (bytes.data(), bytes.size());

    if (how == 0)
    {
        checkFileImport (block, in);
    }
    else if (how == 1)
    {
        // There is no expected result for free bytes here, so only the rules that hold for every
        // import are checked.
        const auto result = MusicXmlImport::importCompressed (block, label);
        Fuzz::checkImport (result, label);
    }
    else
    {
        checkText (ExchangeFormat::decodeFileText (block), in);
    }

    return 0;
}
