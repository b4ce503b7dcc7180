#include "MusicXmlHarmony.h"

#include "MusicXmlKinds.h"
#include "music/ChordSymbol.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <optional>

namespace
{
    using ToneSet = std::bitset<12>;

    constexpr juce::juce_wchar sharpSign = 0x266f, flatSign = 0x266d;

    int pitchClass (int semitones) { return ((semitones % 12) + 12) % 12; }

    juce::String accidentals (int alter) { return juce::String::repeatedString (alter < 0 ? "b" : "#", std::abs (alter)); }

    ToneSet toneSetOf (const ChordSymbol& symbol)
    {
        ToneSet tones;

        for (const auto interval : symbol.intervals)
            tones.set ((size_t) pitchClass (interval));

        return tones;
    }

    /** The tones the chord model reads in a quality, over any root; nothing when it reads none,
        or reads a slash bass in it, which the <harmony> keeps apart. */
    std::optional<ToneSet> tonesOfQuality (const juce::String& quality)
    {
        if (const auto symbol = ChordSymbol::parse (ChordSymbol::joinRootAndQuality ("C", quality));
            symbol && ! symbol->noChord && ! symbol->hasSlashBass)
            return toneSetOf (*symbol);

        return {};
    }

    //==============================================================================
    struct KindTones
    {
        const MusicXmlKinds::Kind* kind;
        ToneSet tones;

        bool hasSeventh() const { return tones[10] || tones[11] || juce::String (kind->value) == "diminished-seventh"; }
        bool isSuspended() const { return juce::String (kind->value).startsWith ("suspended"); }
        bool isSixth() const { return juce::String (kind->value).endsWith ("sixth"); }
        bool is (const char* value) const { return juce::String (kind->value) == value; }
    };

    /** Each kind's tones as the chord model reads its written suffix, so that a
        chord the user typed as a kind's suffix matches that kind exactly. */
    const std::vector<KindTones>& kindTones()
    {
        static const auto table = []
        {
            std::vector<KindTones> result;

            for (const auto& kind : MusicXmlKinds::all)
                if (const auto tones = tonesOfQuality (kind.written))
                    result.push_back ({ &kind, *tones });

            return result;
        }();

        return table;
    }

    const KindTones* findKind (const juce::String& value)
    {
        for (const auto& k : kindTones())
            if (value == k.kind->value)
                return &k;

        return nullptr;
    }

    //==============================================================================
    enum class DegreeType { add, alter, subtract, unknown };

    struct Degree
    {
        int value = 0, alter = 0;
        DegreeType type = DegreeType::unknown;

        bool is (int v, int a, DegreeType t) const { return value == v && alter == a && type == t; }
        bool isAddedSeventh() const { return value == 7 && type == DegreeType::add; }

        juce::String text() const
        {
            if (type == DegreeType::subtract)
                return "no" + juce::String (value);

            if (type == DegreeType::add && alter == 0)
                return "add" + juce::String (value);

            return accidentals (alter) + juce::String (value);
        }
    };

    /** A degree's interval in a dominant chord, from which MusicXML counts an added degree's alteration. */
    int dominantInterval (int degree)
    {
        static constexpr int steps[] = { 0, 2, 4, 5, 7, 9, 10 };
        return degree >= 1 ? steps[(degree - 1) % 7] : 0;
    }

    /** The tone of the kind that a degree names, for a degree that alters or leaves one out. */
    std::optional<int> kindToneOf (int degree, const ToneSet& kind)
    {
        const auto natural = dominantInterval (degree);

        for (const auto offset : { 0, -1, 1 })
            if (kind[(size_t) pitchClass (natural + offset)] && pitchClass (natural + offset) != 0)
                return pitchClass (natural + offset);

        return {};
    }

    ToneSet applied (ToneSet tones, const std::vector<Degree>& degrees)
    {
        const auto kind = tones;

        for (const auto& d : degrees)
        {
            if (d.type == DegreeType::add)
            {
                tones.set ((size_t) pitchClass (dominantInterval (d.value) + d.alter));
            }
            else if (const auto tone = kindToneOf (d.value, kind))
            {
                tones.reset ((size_t) *tone);

                if (d.type == DegreeType::alter)
                    tones.set ((size_t) pitchClass (*tone + d.alter));
            }
        }

        return tones;
    }

    //==============================================================================
    /** The quality a notation program shows for a kind and its degrees, written as
        musicians write it: a seventh added to a sus chord before the sus (7sus4, 9sus4,
        raised maj7sus4), a raised seventh on a kind without one as maj7 (+maj7), an
        added ninth on a sixth chord as 6/9, a third left out for a fourth as sus4, the
        flat and sharp fifth and ninth of a dominant as alt. */
    juce::String qualityOf (const KindTones& kind, std::vector<Degree> degrees, bool parentheses, juce::String base)
    {
        const auto take = [&degrees] (auto&& predicate) -> std::optional<Degree>
        {
            const auto found = std::find_if (degrees.begin(), degrees.end(), predicate);

            if (found == degrees.end())
                return {};

            const auto d = *found;
            degrees.erase (found);
            return d;
        };

        const auto plainNinth = [] (const Degree& d) { return d.is (9, 0, DegreeType::add); };

        if (! kind.hasSeventh())
        {
            if (kind.isSuspended())
            {
                if (const auto seventh = take ([] (const Degree& d) { return d.isAddedSeventh() && d.alter >= -1 && d.alter <= 1; }))
                {
                    const auto ninth = take (plainNinth).has_value();
                    base = (seventh->alter == 1 ? "maj" : "") + juce::String (ninth ? "9" : "7") + base;
                }
            }
            else if (kind.is ("major") || kind.is ("minor") || kind.is ("augmented"))
            {
                static constexpr const char* raised[][2] = { { "major", "maj7" }, { "minor", "m(maj7)" }, { "augmented", "+maj7" } };

                if (take ([] (const Degree& d) { return d.is (7, 1, DegreeType::add); }))
                    for (const auto& r : raised)
                        if (kind.is (r[0]))
                            base = r[1];
            }
            else if (kind.isSixth() && take (plainNinth))
            {
                base << "/9";
            }
        }

        if (kind.is ("dominant"))
        {
            const Degree alt[] = { { 5, -1, DegreeType::alter }, { 5, 1, DegreeType::add }, { 9, -1, DegreeType::add }, { 9, 1, DegreeType::add } };
            const auto hasAll = std::all_of (std::begin (alt), std::end (alt), [&degrees] (const Degree& a)
                                             { return std::any_of (degrees.begin(), degrees.end(), [&a] (const Degree& d)
                                                                   { return d.is (a.value, a.alter, a.type); }); });
            if (hasAll)
            {
                for (const auto& a : alt)
                    take ([&a] (const Degree& d) { return d.is (a.value, a.alter, a.type); });

                base << "alt";
            }
        }

        juce::String suspension, rest;
        const auto noThird = std::find_if (degrees.begin(), degrees.end(), [] (const Degree& d) { return d.is (3, 0, DegreeType::subtract); });
        const auto fourth = std::find_if (degrees.begin(), degrees.end(), [] (const Degree& d) { return d.is (4, 0, DegreeType::add); });
        const auto suspended = noThird != degrees.end() && fourth != degrees.end();

        for (const auto& d : degrees)
        {
            if (suspended && d.is (3, 0, DegreeType::subtract))
                continue;

            if (suspended && d.is (4, 0, DegreeType::add))
                suspension = "sus4";
            else
                rest << d.text();
        }

        if (parentheses && rest.isNotEmpty())
            rest = "(" + rest + ")";

        return base + suspension + rest;
    }

    //==============================================================================
    /** A note name as MusicXML spells it: a step letter and a number of sharps (+) or flats (-). */
    struct Spelling
    {
        juce::juce_wchar step = 'C';
        int alter = 0;

        int pitchClass() const
        {
            static constexpr int naturals[] = { 9, 11, 0, 2, 4, 5, 7 };   // A to G
            return ::pitchClass (naturals[step - 'A'] + alter);
        }

        juce::String written() const
        {
            return juce::String::charToString (step) + accidentals (alter);
        }
    };

    /** The letter and accidentals at the start of text, if it starts with A to G. */
    std::optional<Spelling> leadingName (const juce::String& text)
    {
        auto p = text.getCharPointer();
        const auto letter = *p;

        if (letter < 'A' || letter > 'G')
            return {};

        Spelling spelling { letter, 0 };

        for (++p; *p == '#' || *p == 'b' || *p == sharpSign || *p == flatSign; ++p)
            spelling.alter += *p == '#' || *p == sharpSign ? 1 : -1;

        return spelling;
    }

    /** The spelling the user wrote when it names the model's pitch class, else the model's own. */
    Spelling spellingOf (int pitchClassToSpell, const juce::String& written)
    {
        if (const auto spelling = leadingName (written); spelling && spelling->pitchClass() == pitchClassToSpell)
            return *spelling;

        return *leadingName (ChordSymbol::spell (pitchClassToSpell, false));
    }

    void addNoteName (juce::XmlElement& parent, const juce::String& prefix, const Spelling& spelling)
    {
        auto* element = parent.createNewChildElement (prefix);
        element->createNewChildElement (prefix + "-step")->addTextElement (juce::String::charToString (spelling.step));

        if (spelling.alter != 0)
            element->createNewChildElement (prefix + "-alter")->addTextElement (juce::String (spelling.alter));
    }

    void addKind (juce::XmlElement& harmony, const juce::String& value, const juce::String& text, bool parentheses = false)
    {
        auto* kind = harmony.createNewChildElement ("kind");
        kind->setAttribute ("text", text);

        if (parentheses)
            kind->setAttribute ("parentheses-degrees", "yes");

        kind->addTextElement (value);
    }

    //==============================================================================
    /** What a tone beyond the kind adds, as a degree above the root. A tritone or
        minor sixth beside a perfect fifth is the sharp 11th or flat 13th, without one
        the flat or sharp fifth; a fourth in place of the kind's third is the 4th of a sus. */
    Degree addedDegree (int interval, const ToneSet& chord, const ToneSet& kind)
    {
        constexpr auto add = DegreeType::add;

        switch (interval)
        {
            case 1:  return { 9, -1, add };
            case 2:  return { 9, 0, add };
            case 3:  return { 9, 1, add };
            case 4:  return { 3, 0, add };
            case 5:  return (kind[3] || kind[4]) && ! chord[3] && ! chord[4] ? Degree { 4, 0, add } : Degree { 11, 0, add };
            case 6:  return chord[7] ? Degree { 11, 1, add } : Degree { 5, -1, add };
            case 8:  return chord[7] ? Degree { 13, -1, add } : Degree { 5, 1, add };
            case 9:  return { 13, 0, add };
            case 10: return { 7, 0, add };
            default: return { 7, 1, add };
        }
    }

    /** The degree a missing tone of the kind leaves out. */
    Degree subtractedDegree (int interval, const ToneSet& kind)
    {
        static constexpr int degrees[] = { 1, 9, 9, 3, 3, 11, 5, 5, 5, 13, 7, 7 };
        const bool diminishedSeventh = interval == 9 && kind[3] && kind[6];
        return { diminishedSeventh ? 7 : degrees[interval], 0, DegreeType::subtract };
    }

    /** The degrees that turn the kind's tones into the chord's. */
    std::vector<Degree> degreesFrom (const ToneSet& kind, const ToneSet& chord)
    {
        auto extra = chord & ~kind, missing = kind & ~chord;
        std::vector<Degree> degrees;

        // A kind whose fifth the chord moves by a semitone: an altered fifth, not a subtraction and an addition.
        if (missing[7])
        {
            for (const auto& [interval, alter] : { std::pair { 6, -1 }, std::pair { 8, 1 } })
            {
                if (extra[(size_t) interval])
                {
                    degrees.push_back ({ 5, alter, DegreeType::alter });
                    extra.reset ((size_t) interval);
                    missing.reset (7);
                    break;
                }
            }
        }

        for (int interval = 1; interval < 12; ++interval)
        {
            if (missing[(size_t) interval])
                degrees.push_back (subtractedDegree (interval, kind));

            if (extra[(size_t) interval])
                degrees.push_back (addedDegree (interval, chord, kind));
        }

        std::stable_sort (degrees.begin(), degrees.end(), [] (const Degree& a, const Degree& b) { return a.value < b.value; });
        return degrees;
    }

    void addDegrees (juce::XmlElement& harmony, const std::vector<Degree>& degrees)
    {
        for (const auto& degree : degrees)
        {
            auto* element = harmony.createNewChildElement ("degree");
            element->createNewChildElement ("degree-value")->addTextElement (juce::String (degree.value));
            element->createNewChildElement ("degree-alter")->addTextElement (juce::String (degree.alter));
            element->createNewChildElement ("degree-type")->addTextElement (degree.type == DegreeType::subtract ? "subtract"
                                                                             : degree.type == DegreeType::alter ? "alter" : "add");
        }
    }

    struct Choice
    {
        const KindTones* kind = nullptr;
        std::vector<Degree> degrees;
        bool parentheses = false;
    };

    /** The kind and degrees whose name reads as the quality typed; when none does, the
        one with the fewest degrees, and of those the fewest left-out ones (C7sus4 is a
        suspended fourth with a seventh, not an eleventh without its ninth). A seventh is
        raised only on a kind that has one: sus4 with a raised 7th reads as "sus4#7". */
    Choice chooseKind (const ToneSet& chord, const juce::String& quality)
    {
        std::vector<Choice> candidates;

        for (const auto& candidate : kindTones())
        {
            auto degrees = degreesFrom (candidate.tones, chord);
            const auto raisesSeventh = std::any_of (degrees.begin(), degrees.end(), [] (const Degree& d) { return d.is (7, 1, DegreeType::add); });

            if (! (raisesSeventh && ! candidate.hasSeventh()))
                candidates.push_back ({ &candidate, std::move (degrees), false });
        }

        const auto cost = [] (const Choice& c)
        {
            const auto subtracted = std::count_if (c.degrees.begin(), c.degrees.end(), [] (const Degree& d) { return d.type == DegreeType::subtract; });
            return std::pair { c.degrees.size(), subtracted };
        };

        std::stable_sort (candidates.begin(), candidates.end(), [&cost] (const Choice& a, const Choice& b) { return cost (a) < cost (b); });

        for (auto& c : candidates)
        {
            for (const auto parentheses : { false, true })
            {
                if (parentheses && c.degrees.empty())
                    continue;

                if (qualityOf (*c.kind, c.degrees, parentheses, c.kind->kind->written) == quality)
                {
                    c.parentheses = parentheses;
                    return c;
                }
            }
        }

        if (candidates.empty())
            return {};

        auto best = candidates.front();
        best.parentheses = ! best.degrees.empty() && quality.containsChar ('(');
        return best;
    }

    //==============================================================================
    int roundedAlter (const juce::XmlElement* alter)
    {
        if (alter == nullptr)
            return 0;

        const auto value = alter->getAllSubText().getDoubleValue();
        return std::isfinite (value) ? juce::roundToInt (juce::jlimit (-3.0, 3.0, value)) : 0;
    }

    /** A root or bass: its step and alter, unless the step says in its text
        attribute how it is to be shown (an empty one for "N.C." and the like). */
    juce::String noteName (const juce::XmlElement& element, juce::StringRef stepTag, juce::StringRef alterTag)
    {
        auto* step = element.getChildByName (stepTag);

        if (step == nullptr)
            return {};

        if (step->hasAttribute ("text"))
            return step->getStringAttribute ("text").trim();

        return step->getAllSubText().trim().toUpperCase() + accidentals (roundedAlter (element.getChildByName (alterTag)));
    }

    /** The chord's root as shown: a note name, or a function or numeral where a file gives one instead. */
    juce::String rootName (const juce::XmlElement& element)
    {
        if (element.hasTagName ("root"))
            return noteName (element, "root-step", "root-alter");

        if (element.hasTagName ("function"))
            return element.getAllSubText().trim();

        if (auto* numeral = element.getChildByName ("numeral-root"))
            return numeral->getStringAttribute ("text", numeral->getAllSubText()).trim();

        return {};
    }

    Degree readDegree (const juce::XmlElement& degree)
    {
        Degree d;

        if (auto* value = degree.getChildByName ("degree-value"))
            d.value = value->getAllSubText().getIntValue();

        d.alter = roundedAlter (degree.getChildByName ("degree-alter"));

        if (auto* type = degree.getChildByName ("degree-type"))
        {
            const auto t = type->getAllSubText().trim();
            d.type = t == "add" ? DegreeType::add : t == "alter" ? DegreeType::alter : t == "subtract" ? DegreeType::subtract : DegreeType::unknown;
        }

        return d;
    }

    /** The degree each tone stands for when the chord is stacked in thirds: third (or the
        sus tone in its place), fifth, sixth or seventh, then the tensions. */
    std::vector<std::pair<int, int>> stackedTones (const ToneSet& tones)
    {
        const auto third = tones[3] || tones[4];
        const auto diminishedSeventh = tones[3] && tones[6] && tones[9] && ! tones[10] && ! tones[11];
        std::vector<std::pair<int, int>> stack;   // degree, interval

        for (int interval = 0; interval < 12; ++interval)
        {
            if (! tones[(size_t) interval])
                continue;

            int degree = 1;

            switch (interval)
            {
                case 0:  degree = 1; break;
                case 1:  degree = 9; break;
                case 2:  degree = third ? 9 : 2; break;
                case 3:  degree = tones[4] ? 9 : 3; break;
                case 4:  degree = 3; break;
                case 5:  degree = third ? 11 : 4; break;
                case 6:  degree = tones[7] ? 11 : 5; break;
                case 7:  degree = 5; break;
                case 8:  degree = tones[7] ? 13 : 5; break;
                case 9:  degree = diminishedSeventh ? 7 : 6; break;
                default: degree = 7; break;
            }

            stack.emplace_back (degree, interval);
        }

        std::stable_sort (stack.begin(), stack.end());
        return stack;
    }

    /** The bass of an inversion: the chord tone it names, spelt from the root's letter by its degree. */
    juce::String inversionBass (const juce::String& root, const ToneSet& tones, int inversion)
    {
        const auto rootSpelling = leadingName (root);
        const auto stack = stackedTones (tones);

        if (! rootSpelling || inversion <= 0 || (size_t) inversion >= stack.size())
            return {};

        static constexpr char letters[] = "CDEFGAB";
        const auto [degree, interval] = stack[(size_t) inversion];
        const auto rootLetter = (int) (std::strchr (letters, (char) rootSpelling->step) - letters);
        Spelling bass { (juce::juce_wchar) letters[(rootLetter + degree - 1) % 7], 0 };
        const auto wanted = pitchClass (rootSpelling->pitchClass() + interval);
        bass.alter = pitchClass (wanted - bass.pitchClass() + 6) - 6;

        // A double accidental, as in a diminished seventh's, is written as the plain note.
        return std::abs (bass.alter) > 1 ? ChordSymbol::spell (wanted, rootSpelling->alter > 0) : bass.written();
    }

    /** The kind's own part of the quality: its text where that names the kind's own
        tones, as another program may spell it ("mMaj7", "-7"), else the kind's suffix. */
    juce::String kindBase (const KindTones& kind, const juce::XmlElement& element, bool hasDegrees)
    {
        const auto text = element.getStringAttribute ("text").trim();
        const auto parentheses = element.getStringAttribute ("parentheses-degrees") == "yes";

        // A seventh in parentheses with no degree to put in them was the kind's: m(maj7).
        if (text.isNotEmpty() && ! (parentheses && ! hasDegrees) && tonesOfQuality (text) == kind.tones)
            return text;

        if (element.getStringAttribute ("use-symbols") == "yes" && juce::String (kind.kind->value).startsWith ("augmented"))
            return juce::String (kind.kind->written).replace ("aug", "+");

        return kind.kind->written;
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> MusicXmlHarmony::fromSymbol (const juce::String& chordText)
{
    auto harmony = std::make_unique<juce::XmlElement> ("harmony");
    const auto text = chordText.trim();
    const auto symbol = ChordSymbol::parse (text);

    if (! symbol)
    {
        // MusicXML wants a root, numeral or function; an empty function shows nothing before the text.
        harmony->createNewChildElement ("function");
        addKind (*harmony, "other", text);
        return harmony;
    }

    if (symbol->noChord)
    {
        auto* step = harmony->createNewChildElement ("root")->createNewChildElement ("root-step");
        step->setAttribute ("text", "");
        step->addTextElement ("C");
        addKind (*harmony, "none", text);
        return harmony;
    }

    addNoteName (*harmony, "root", spellingOf (symbol->root, text));
    const auto choice = chooseKind (toneSetOf (*symbol), symbol->quality);
    addKind (*harmony, choice.kind != nullptr ? choice.kind->kind->value : "other", symbol->quality, choice.parentheses);

    if (symbol->hasSlashBass)
        addNoteName (*harmony, "bass", spellingOf (symbol->bass, text.fromLastOccurrenceOf ("/", false, false).trim()));

    addDegrees (*harmony, choice.degrees);
    return harmony;
}

juce::String MusicXmlHarmony::toSymbol (const juce::XmlElement& harmony)
{
    juce::String root, bass;
    const juce::XmlElement* kindElement = nullptr;
    std::vector<Degree> degrees;
    bool rootSeen = false;
    int inversion = 0;

    // A harmony may stack several chords; the first one is the chord.
    for (auto* element : harmony.getChildIterator())
    {
        if (element->hasTagName ("root") || element->hasTagName ("function") || element->hasTagName ("numeral"))
        {
            if (rootSeen)
                break;

            rootSeen = true;
            root = rootName (*element);
        }
        else if (element->hasTagName ("kind") && kindElement == nullptr)
            kindElement = element;
        else if (element->hasTagName ("degree"))
            degrees.push_back (readDegree (*element));
        else if (element->hasTagName ("bass") && bass.isEmpty())
            bass = noteName (*element, "bass-step", "bass-alter");
        else if (element->hasTagName ("inversion") && inversion == 0)
            inversion = juce::jlimit (0, 12, element->getAllSubText().getIntValue());
    }

    const auto kindValue = kindElement != nullptr ? kindElement->getAllSubText().trim() : juce::String();

    if (kindValue == "none")
        return "N.C.";

    // MusicXML wants a root, numeral or function, but some files leave them out of a free text, and MuseScore shows it.
    if (! rootSeen)
        return kindValue == "other" ? kindElement->getStringAttribute ("text").trim() : juce::String();

    juce::String quality;
    const auto* kind = findKind (kindValue);

    if (kind != nullptr)
    {
        const auto tones = applied (kind->tones, degrees);
        const auto text = kindElement->getStringAttribute ("text").trim();

        // The text as written wherever it names the very chord that kind and degrees spell;
        // parentheses with no degree in them mean the text's own were moved out of it.
        const auto emptyParentheses = kindElement->getStringAttribute ("parentheses-degrees") == "yes" && degrees.empty();

        if (text.isNotEmpty() && ! emptyParentheses && tonesOfQuality (text) == tones)
            quality = text;
        else
            quality = qualityOf (*kind, degrees, kindElement->getStringAttribute ("parentheses-degrees") == "yes",
                                 kindBase (*kind, *kindElement, ! degrees.empty()));

        if (bass.isEmpty())
            bass = inversionBass (root, tones, inversion);
    }
    else
    {
        if (kindElement != nullptr)
            quality = kindElement->getStringAttribute ("text").trim();

        for (const auto& degree : degrees)
            quality << degree.text();
    }

    auto text = ChordSymbol::joinRootAndQuality (root, quality);

    if (bass.isNotEmpty())
        text << "/" << bass;

    return text;
}
