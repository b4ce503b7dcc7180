#include "MusicXmlImport.h"
#include "music/ChordSymbol.h"

#include "ExchangeFormat.h"
#include "GuardedXml.h"
#include "MusicXmlKinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

namespace MusicXmlImport
{
    namespace
    {
        /** Thrown when a file's timing does not fit 64-bit fractions; only a broken
            or hostile file gets there. */
        struct TimingOverflow {};

        juce::int64 times (juce::int64 a, juce::int64 b)
        {
            juce::int64 result;

            if (__builtin_mul_overflow (a, b, &result))
                throw TimingOverflow {};

            return result;
        }

        juce::int64 plus (juce::int64 a, juce::int64 b)
        {
            juce::int64 result;

            if (__builtin_add_overflow (a, b, &result))
                throw TimingOverflow {};

            return result;
        }

        /** Durations, offsets and <divisions> are counted exactly: the same item in two
            parts with different divisions must land on the same position, and sums of
            thirds must not drift off the beat. Always in lowest terms, den > 0. */
        struct Fraction
        {
            juce::int64 num = 0, den = 1;

            static Fraction of (juce::int64 num, juce::int64 den)
            {
                // std::gcd has no result for the one value without a positive counterpart.
                if (num == std::numeric_limits<juce::int64>::min() || den == std::numeric_limits<juce::int64>::min())
                    throw TimingOverflow {};

                if (den < 0)
                {
                    num = times (num, -1);
                    den = times (den, -1);
                }

                const auto divisor = std::gcd (num, den);
                return divisor > 1 ? Fraction { num / divisor, den / divisor } : Fraction { num, den };
            }

            double toDouble() const noexcept { return (double) num / (double) den; }

            Fraction operator+ (Fraction other) const
            {
                const auto divisor = std::gcd (den, other.den);
                return of (plus (times (num, other.den / divisor), times (other.num, den / divisor)),
                           times (den, other.den / divisor));
            }

            Fraction operator- (Fraction other) const { return *this + Fraction { times (other.num, -1), other.den }; }

            Fraction operator/ (Fraction other) const
            {
                return of (times (num, other.den), times (den, other.num));
            }

            bool operator< (Fraction other) const { return (*this - other).num < 0; }
        };

        /** An xs:decimal as MusicXML writes durations and offsets ("3", "-1.5"); nothing for other text. */
        std::optional<Fraction> parseDecimal (const juce::String& text)
        {
            auto p = text.getCharPointer();
            p.incrementToEndOfWhitespace();
            const bool negative = *p == '-';

            if (*p == '-' || *p == '+')
                ++p;

            juce::int64 num = 0, den = 1;
            bool anyDigit = false, inFraction = false;

            for (; ! p.isEmpty() && ! p.isWhitespace(); ++p)
            {
                if (*p == '.' && ! inFraction)
                {
                    inFraction = true;
                    continue;
                }

                if (! juce::CharacterFunctions::isDigit (*p))
                    return {};

                anyDigit = true;

                // Digits past the ninth decimal change nothing anyone could hear or see.
                if (inFraction && den >= 1000000000)
                    continue;

                if (num > 100000000000000LL)
                    throw TimingOverflow {};

                num = num * 10 + (*p - '0');

                if (inFraction)
                    den *= 10;
            }

            if (! anyDigit)
                return {};

            return Fraction::of (negative ? -num : num, den);
        }

        std::optional<Fraction> decimalChild (const juce::XmlElement& parent, juce::StringRef name)
        {
            if (auto* child = parent.getChildByName (name))
                return parseDecimal (child->getAllSubText());

            return {};
        }

        int roundedAlter (const juce::XmlElement* alter)
        {
            if (alter == nullptr)
                return 0;

            const auto value = alter->getAllSubText().getDoubleValue();
            return std::isfinite (value) ? juce::roundToInt (juce::jlimit (-3.0, 3.0, value)) : 0;
        }

        juce::String accidentals (int alter)
        {
            return juce::String::repeatedString (alter < 0 ? "b" : "#", std::abs (alter));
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

        juce::String kindText (const juce::XmlElement& kind)
        {
            const auto value = kind.getAllSubText().trim();

            for (const auto& known : MusicXmlKinds::all)
                if (value == known.value)
                    return known.written;

            return kind.getStringAttribute ("text").trim();
        }

        struct Degree
        {
            int value = 0;
            int alter = 0;
            juce::String type;

            bool isPlainAdd (int v) const { return value == v && type == "add" && alter == 0; }

            juce::String text() const
            {
                if (type == "subtract")
                    return "no" + juce::String (value);

                if (type == "add" && alter == 0)
                    return "add" + juce::String (value);

                return accidentals (alter) + juce::String (value);
            }
        };

        Degree readDegree (const juce::XmlElement& degree)
        {
            Degree d;

            if (auto* value = degree.getChildByName ("degree-value"))
                d.value = value->getAllSubText().getIntValue();

            d.alter = roundedAlter (degree.getChildByName ("degree-alter"));

            if (auto* type = degree.getChildByName ("degree-type"))
                d.type = type->getAllSubText().trim();

            return d;
        }

        /** A seventh added to a suspended chord is written before the sus, as a
            musician writes it: 7sus4, and with the ninth too 9sus4. Some writers
            spell the added seventh with alter -1, the flat of the major scale's. */
        juce::String suspendedPrefix (std::vector<Degree>& degrees)
        {
            const auto seventh = std::find_if (degrees.begin(), degrees.end(), [] (const Degree& d)
                                               { return d.value == 7 && d.type == "add" && (d.alter == 0 || d.alter == -1); });

            if (seventh == degrees.end())
                return {};

            degrees.erase (seventh);
            const auto ninth = std::find_if (degrees.begin(), degrees.end(), [] (const Degree& d) { return d.isPlainAdd (9); });

            if (ninth == degrees.end())
                return "7";

            degrees.erase (ninth);
            return "9";
        }

        struct Item
        {
            Fraction position;
            Note note;
        };

        /** Walks one <part>, measure by measure, keeping the time in quarter notes. */
        class PartReader
        {
        public:
            explicit PartReader (std::vector<Item>& itemsToFill) : items (itemsToFill) {}

            void read (const juce::XmlElement& part)
            {
                for (auto* measure : part.getChildWithTagNameIterator ("measure"))
                    readMeasure (*measure);
            }

        private:
            void readMeasure (const juce::XmlElement& measure)
            {
                cursor = {};
                reach = {};

                for (auto* element : measure.getChildIterator())
                {
                    if (element->hasTagName ("note"))
                        readNote (*element);
                    else if (element->hasTagName ("backup"))
                        move (*element, false);
                    else if (element->hasTagName ("forward"))
                        move (*element, true);
                    else if (element->hasTagName ("attributes"))
                        readAttributes (*element);
                    else if (element->hasTagName ("harmony"))
                        add (*element, chordText (*element), true);
                    else if (element->hasTagName ("direction"))
                        readDirection (*element);
                }

                // A pickup measure counts with what it holds, not what its time signature says.
                measureStart = measureStart + reach;
            }

            void readAttributes (const juce::XmlElement& attributes)
            {
                if (const auto newDivisions = decimalChild (attributes, "divisions"); newDivisions && newDivisions->num > 0)
                    divisions = *newDivisions;
            }

            void readNote (const juce::XmlElement& note)
            {
                if (note.getChildByName ("grace") != nullptr || note.getChildByName ("chord") != nullptr)
                    return;

                move (note, true);
            }

            /** A note, forward or backup: the cursor moves by its duration, never before the measure's start. */
            void move (const juce::XmlElement& element, bool forwards)
            {
                const auto duration = decimalChild (element, "duration");

                if (! duration || duration->num <= 0)
                    return;

                const auto step = *duration / divisions;
                cursor = forwards ? cursor + step : cursor - step;

                if (cursor.num < 0)
                    cursor = {};

                if (reach < cursor)
                    reach = cursor;
            }

            void readDirection (const juce::XmlElement& direction)
            {
                juce::String words;

                for (auto* type : direction.getChildWithTagNameIterator ("direction-type"))
                {
                    for (auto* element : type->getChildIterator())
                    {
                        if (element->hasTagName ("rehearsal"))
                            add (direction, Interchange::collapseWhiteSpace (element->getAllSubText()), false);
                        else if (element->hasTagName ("words"))
                            words << element->getAllSubText();
                    }
                }

                add (direction, Interchange::collapseWhiteSpace (words), false);
            }

            void add (const juce::XmlElement& element, const juce::String& text, bool chord)
            {
                if (text.isEmpty())
                    return;

                auto position = measureStart + cursor;

                if (const auto offset = decimalChild (element, "offset"))
                    position = position + *offset / divisions;

                if (position.num < 0)
                    position = {};

                items.push_back ({ position, { position.toDouble(), text, chord } });
            }

            std::vector<Item>& items;
            Fraction divisions { 1, 1 };   // a file that uses durations before it says its divisions
            Fraction measureStart, cursor, reach;
        };

        using ItemKey = std::tuple<juce::int64, juce::int64, bool, juce::String>;

        ItemKey keyOf (const Item& item)
        {
            return { item.position.num, item.position.den, item.note.chord, item.note.text };
        }

        /** The items of all parts, each item that several parts carry once. Within one
            part every item counts: two equal words there are the writer's choice. */
        std::vector<Note> mergeParts (const std::vector<std::vector<Item>>& parts)
        {
            std::map<ItemKey, int> taken;
            std::vector<Note> notes;

            for (const auto& part : parts)
            {
                std::map<ItemKey, int> seenInPart;

                for (const auto& item : part)
                {
                    const auto key = keyOf (item);

                    if (++seenInPart[key] > taken[key])
                        notes.push_back (item.note);
                }

                for (const auto& [key, count] : seenInPart)
                    taken[key] = std::max (taken[key], count);
            }

            Interchange::sortByPosition (notes);
            return notes;
        }

        juce::String readZipEntry (juce::ZipFile& zip, const juce::String& path, juce::MemoryBlock& bytes)
        {
            auto* entry = zip.getEntry (path.trimCharactersAtStart ("/"));

            if (entry == nullptr)
                return "it has no " + path;

            if (entry->uncompressedSize > Interchange::maxFileBytes)
                return "its " + path + " is larger than 64 MiB";

            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (*entry));

            // A damaged archive unpacks to other sizes than its directory promises.
            if (in == nullptr || ! Interchange::readExactly (*in, entry->uncompressedSize, bytes))
                return "its " + path + " cannot be unpacked";

            return {};
        }

        constexpr GuardedXml::Limits xmlLimits { Interchange::maxFileBytes, true };

        /** Why a file's XML is refused before its content is looked at, or an empty string. */
        juce::String refusal (const GuardedXml::Parsed& parsed, const juce::String& fileLabel)
        {
            switch (parsed.problem)
            {
                case GuardedXml::Problem::tooLarge:
                    return fileLabel + " is larger than 64 MiB and is not read.";
                case GuardedXml::Problem::declaresEntities:
                    return fileLabel + " declares its own entities, which Quillane does not read.";
                case GuardedXml::Problem::nestsTooDeep:
                    return fileLabel + " is not a MusicXML score: its elements nest more than "
                           + juce::String (GuardedXml::maxNesting) + " levels deep.";
                case GuardedXml::Problem::unsafeMarkup:
                case GuardedXml::Problem::hasDoctype:
                    return fileLabel + " is not a MusicXML file: it holds broken markup that Quillane does not read.";
                case GuardedXml::Problem::notXml:
                case GuardedXml::Problem::none:
                    break;
            }

            return {};
        }

        bool looksLikeZip (const juce::MemoryBlock& bytes)
        {
            return bytes.getSize() >= 4 && std::memcmp (bytes.getData(), "PK\x03\x04", 4) == 0;
        }
    }

    juce::String chordText (const juce::XmlElement& harmony)
    {
        juce::String root, kind, bass;
        const juce::XmlElement* kindElement = nullptr;
        std::vector<Degree> degrees;
        bool rootSeen = false;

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
        }

        const auto kindValue = kindElement != nullptr ? kindElement->getAllSubText().trim() : juce::String();

        if (kindValue == "none")
            return "N.C.";

        if (! rootSeen)
            return {};

        juce::String quality;

        if (kindValue == "suspended-second" || kindValue == "suspended-fourth")
            quality << suspendedPrefix (degrees);

        if (kindElement != nullptr)
            quality << kindText (*kindElement);

        for (const auto& degree : degrees)
            quality << degree.text();

        auto text = ChordSymbol::joinRootAndQuality (root, quality);

        if (bass.isNotEmpty())
            text << "/" << bass;

        return text;
    }

    ImportResult importScoreText (const juce::String& xmlText, const juce::String& fileLabel)
    {
        if (xmlText.trim().isEmpty())
            return { {}, fileLabel + " is not a MusicXML file: it is empty." };

        const auto parsed = GuardedXml::parse (xmlText, xmlLimits);

        if (const auto refused = refusal (parsed, fileLabel); refused.isNotEmpty())
            return { {}, refused };

        const auto& score = parsed.element;

        if (score == nullptr)
        {
            const auto& why = parsed.parserError;
            return { {}, fileLabel + " is not a MusicXML file: " + (why.isNotEmpty() ? why : "it holds no XML element") + "." };
        }

        if (score->hasTagName ("score-timewise"))
            return { {}, fileLabel + " is a timewise MusicXML score, which is not read; export it as a partwise score." };

        if (! score->hasTagName ("score-partwise"))
            return { {}, fileLabel + " is not a MusicXML score: its root element is <" + score->getTagName() + ">." };

        try
        {
            std::vector<std::vector<Item>> parts;

            for (auto* part : score->getChildWithTagNameIterator ("part"))
                PartReader (parts.emplace_back()).read (*part);

            return { mergeParts (parts), {} };
        }
        catch (const TimingOverflow&)
        {
            return { {}, fileLabel + " is broken: its durations or divisions are too large or too fine to place." };
        }
    }

    ImportResult importCompressed (const juce::MemoryBlock& zipBytes, const juce::String& fileLabel)
    {
        juce::ZipFile zip (new juce::MemoryInputStream (zipBytes, false), true);
        const auto broken = [&fileLabel] (const juce::String& why)
        {
            return ImportResult { {}, fileLabel + " is not a compressed MusicXML file: " + why + "." };
        };

        if (zip.getNumEntries() == 0)
            return broken ("it is not a zip archive, or an empty one");

        juce::MemoryBlock bytes;

        if (const auto problem = readZipEntry (zip, "META-INF/container.xml", bytes); problem.isNotEmpty())
            return broken (problem);

        const auto parsed = GuardedXml::parse (ExchangeFormat::decodeFileText (bytes), xmlLimits);

        if (const auto refused = refusal (parsed, fileLabel); refused.isNotEmpty())
            return { {}, refused };

        const auto& container = parsed.element;
        juce::String scorePath;

        if (container != nullptr)
            if (auto* rootfiles = container->getChildByName ("rootfiles"))
                if (auto* rootfile = rootfiles->getChildByName ("rootfile"))
                    scorePath = rootfile->getStringAttribute ("full-path").trim();

        if (scorePath.isEmpty())
            return broken ("its META-INF/container.xml names no score");

        bytes.reset();

        if (const auto problem = readZipEntry (zip, scorePath, bytes); problem.isNotEmpty())
            return broken (problem);

        return importScoreText (ExchangeFormat::decodeFileText (bytes), fileLabel);
    }

    ImportResult importFile (const juce::File& file)
    {
        juce::MemoryBlock bytes;

        if (const auto problem = Interchange::readWholeFile (file, bytes); problem.isNotEmpty())
            return { {}, problem };

        // By content rather than extension: some programs give a compressed score the
        // plain extension or the other way round.
        if (looksLikeZip (bytes))
            return importCompressed (bytes, Interchange::fileNamed (file));

        return importScoreText (ExchangeFormat::decodeFileText (bytes), Interchange::fileNamed (file));
    }
}
