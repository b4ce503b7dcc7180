#include "MusicXmlImport.h"

#include "ExchangeFormat.h"
#include "GuardedXml.h"
#include "MusicXmlHarmony.h"
#include "plugin/SavedState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>
#include <unordered_map>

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

        /** CharPointer_UTF8::isWhitespace, without asking the locale about printable ASCII,
            which is never white space in any locale. */
        bool isWhitespaceAt (juce::CharPointer_UTF8 p)
        {
            const auto first = *p.getAddress();
            return ! (first > ' ' && first < 0x7f) && p.isWhitespace();
        }

        /** An xs:decimal as MusicXML writes durations and offsets ("3", "-1.5"); nothing for other text. */
        std::optional<Fraction> parseDecimal (juce::CharPointer_UTF8 p)
        {
            while (isWhitespaceAt (p))
                ++p;

            const bool negative = *p == '-';

            if (*p == '-' || *p == '+')
                ++p;

            juce::int64 num = 0, den = 1;
            bool anyDigit = false, inFraction = false;

            for (; ! p.isEmpty() && ! isWhitespaceAt (p); ++p)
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

        using Node = pugi::xml_node;

        /** The framework's tag match, which the score was always read with: blind to
            case, and through the framework where a name is not ASCII. */
        bool namesMatch (const char* const tagName, const char* wanted)
        {
            if (std::strcmp (tagName, wanted) == 0)
                return true;

            for (auto* name = tagName, * w = wanted;; ++name, ++w)
            {
                const auto c = (juce::juce_wchar) (unsigned char) *name, target = (juce::juce_wchar) *w;

                if (c >= 0x80)
                    return juce::String::fromUTF8 (tagName).equalsIgnoreCase (wanted);

                // Two ASCII letters apart by more than case stay apart in every locale.
                if (c != target && ((c | 0x20) != (target | 0x20) || ! juce::CharacterFunctions::isLetter (c)
                                    || juce::CharacterFunctions::toUpperCase (c) != juce::CharacterFunctions::toUpperCase (target)))
                    return false;

                if (c == 0)
                    return true;
            }
        }

        /** namesMatch for a wanted name in lower case ASCII letters. */
        inline bool nameIs (const char* const tagName, const char* wanted)
        {
            // Most names a score's elements are compared with differ from theirs in the
            // first letter, by more than case.
            const auto first = (unsigned char) *tagName;

            if (first < 0x80 && (first | 0x20) != (unsigned char) *wanted)
                return false;

            return namesMatch (tagName, wanted);
        }

        bool hasTagName (Node node, const char* wanted)
        {
            return node.type() == pugi::node_element && nameIs (node.name(), wanted);
        }

        Node childNamed (Node parent, const char* name)
        {
            // Sibling by sibling: pugixml's ranges cost more than the search, called for every item.
            for (auto child = parent.first_child(); child; child = child.next_sibling())
                if (hasTagName (child, name))
                    return child;

            return {};
        }

        /** Text the framework's parser leaves out: nothing but white space, as it counts it. */
        bool isBlank (const char* text)
        {
            // A printable ASCII character is never white space, in any locale.
            if (*text > ' ' && *text < 0x7f)
                return false;

            for (auto p = juce::CharPointer_UTF8 (text); ! p.isEmpty(); ++p)
                if (! p.isWhitespace())
                    return false;

            return true;
        }

        /** The text that pugixml keeps in an element itself: the first, before its children. */
        const char* ownText (Node element)
        {
            const auto* text = element.value();
            return isBlank (text) ? "" : text;
        }

        void appendSubText (Node node, juce::MemoryOutputStream& text)
        {
            text << ownText (node);

            for (auto child : node.children())
            {
                const auto type = child.type();

                if (type == pugi::node_element)
                    appendSubText (child, text);
                else if (type == pugi::node_cdata || (type == pugi::node_pcdata && ! isBlank (child.value())))
                    text << child.value();
            }
        }

        /** The text that the element and all below it hold, as XmlElement::getAllSubText gives it. */
        juce::String allSubText (Node node)
        {
            if (! node.first_child())
                return juce::String::fromUTF8 (ownText (node));

            juce::MemoryOutputStream text;
            appendSubText (node, text);
            return text.toUTF8();
        }

        /** The element as the framework's tree: the first of two equal attributes counts. */
        std::unique_ptr<juce::XmlElement> toXmlElement (Node node)
        {
            auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (node.name()));

            for (auto attribute : node.attributes())
            {
                const juce::Identifier name (juce::String::fromUTF8 (attribute.name()));

                if (! element->hasAttribute (name))
                    element->setAttribute (name, juce::String::fromUTF8 (attribute.value()));
            }

            if (const auto* text = ownText (node); *text != 0)
                element->addTextElement (juce::String::fromUTF8 (text));

            for (auto child : node.children())
            {
                const auto type = child.type();

                if (type == pugi::node_element)
                    element->addChildElement (toXmlElement (child).release());
                else if (type == pugi::node_cdata || (type == pugi::node_pcdata && ! isBlank (child.value())))
                    element->addChildElement (juce::XmlElement::createTextElement (juce::String::fromUTF8 (child.value())));
            }

            return element;
        }

        /** The chord symbols of a score's <harmony> elements; a score spells the same
            few chords again and again, and an element with the same content names the
            same chord. */
        class ChordSymbols
        {
        public:
            const juce::String& of (Node harmony)
            {
                key.resize (key.capacity());
                used = 0;
                describe (harmony);
                key.resize (used);

                const auto known = symbols.find (key);

                if (known != symbols.end())
                    return known->second;

                return symbols.emplace (key, chordText (*toXmlElement (harmony))).first->second;
            }

        private:
            /** A part of the description: its type and its text with the zero byte. The
                buffer grows seldom, so that each part is a copy and no more. */
            void append (char type, const char* text)
            {
                const auto length = std::strlen (text) + 1;

                if (used + 1 + length > key.size())
                    key.resize (2 * (used + 1 + length));

                key[used] = type;
                std::memcpy (key.data() + used + 1, text, length);
                used += 1 + length;
            }

            /** All that toXmlElement makes of the element, each part ended by a zero byte. */
            void describe (Node node)
            {
                append ('<', node.name());

                for (auto attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
                {
                    append ('@', attribute.name());
                    append ('=', attribute.value());
                }

                append ('"', ownText (node));

                for (auto child = node.first_child(); child; child = child.next_sibling())
                {
                    const auto type = child.type();

                    if (type == pugi::node_element)
                        describe (child);
                    else if (type == pugi::node_cdata || (type == pugi::node_pcdata && ! isBlank (child.value())))
                        append ('"', child.value());
                }

                append ('>', "");
            }

            std::string key;
            size_t used = 0;
            std::unordered_map<std::string, juce::String> symbols;
        };

        std::optional<Fraction> decimalOf (Node element)
        {
            // Most hold their number as their only text, which needs no copy.
            if (! element.first_child())
                return parseDecimal (juce::CharPointer_UTF8 (ownText (element)));

            return parseDecimal (allSubText (element).getCharPointer());
        }

        std::optional<Fraction> decimalChild (Node parent, const char* name)
        {
            if (auto child = childNamed (parent, name))
                return decimalOf (child);

            return {};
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

            void read (Node part)
            {
                for (auto measure = part.first_child(); measure; measure = measure.next_sibling())
                    if (hasTagName (measure, "measure"))
                        readMeasure (measure);
            }

        private:
            void readMeasure (Node measure)
            {
                cursor = {};
                reach = {};

                for (auto element = measure.first_child(); element; element = element.next_sibling())
                {
                    if (element.type() != pugi::node_element)
                        continue;

                    const auto* name = element.name();

                    if (nameIs (name, "note"))
                        readNote (element);
                    else if (nameIs (name, "backup"))
                        move (element, false);
                    else if (nameIs (name, "forward"))
                        move (element, true);
                    else if (nameIs (name, "attributes"))
                        readAttributes (element);
                    else if (nameIs (name, "harmony"))
                        add (element, symbols.of (element), true);
                    else if (nameIs (name, "direction"))
                        readDirection (element);
                }

                // A pickup measure counts with what it holds, not what its time signature says.
                measureStart = measureStart + reach;
            }

            void readAttributes (Node attributes)
            {
                if (const auto newDivisions = decimalChild (attributes, "divisions"); newDivisions && newDivisions->num > 0)
                    divisions = *newDivisions;
            }

            /** Grace notes and the later notes of a chord take no time of their own. */
            void readNote (Node note)
            {
                Node duration;

                for (auto child = note.first_child(); child; child = child.next_sibling())
                {
                    if (child.type() != pugi::node_element)
                        continue;

                    const auto* name = child.name();

                    if (nameIs (name, "grace") || nameIs (name, "chord"))
                        return;

                    if (! duration && nameIs (name, "duration"))
                        duration = child;
                }

                if (duration)
                    moveBy (decimalOf (duration), true);
            }

            /** A forward or backup: the cursor moves by its duration. */
            void move (Node element, bool forwards)
            {
                moveBy (decimalChild (element, "duration"), forwards);
            }

            /** The cursor moves by a duration, never before the measure's start. */
            void moveBy (std::optional<Fraction> duration, bool forwards)
            {
                if (! duration || duration->num <= 0)
                    return;

                const auto step = *duration / divisions;
                cursor = forwards ? cursor + step : cursor - step;

                if (cursor.num < 0)
                    cursor = {};

                if (reach < cursor)
                    reach = cursor;
            }

            void readDirection (Node direction)
            {
                juce::String words;

                for (auto type : direction.children())
                {
                    if (! hasTagName (type, "direction-type"))
                        continue;

                    for (auto element : type.children())
                    {
                        if (hasTagName (element, "rehearsal"))
                            add (direction, Interchange::collapseWhiteSpace (allSubText (element)), false);
                        else if (hasTagName (element, "words"))
                            words << allSubText (element);
                    }
                }

                add (direction, Interchange::collapseWhiteSpace (words), false);
            }

            void add (Node element, const juce::String& text, bool chord)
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
            ChordSymbols symbols;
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
        std::vector<Note> mergeParts (std::vector<std::vector<Item>>& parts)
        {
            std::map<ItemKey, int> taken;
            std::vector<Note> notes;

            // A single part has nothing to share its items with.
            if (parts.size() == 1)
            {
                notes.reserve (parts.front().size());

                for (auto& item : parts.front())
                    notes.push_back (std::move (item.note));

                Interchange::sortByPosition (notes);
                return notes;
            }

            for (auto& part : parts)
            {
                std::map<ItemKey, int> seenInPart;

                for (auto& item : part)
                {
                    const auto key = keyOf (item);

                    if (++seenInPart[key] > taken[key])
                        notes.push_back (std::move (item.note));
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
        juce::String refusal (GuardedXml::Problem problem, const juce::String& fileLabel)
        {
            switch (problem)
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

        /** The items of a score-partwise document that the guard has read, or why not. */
        ImportResult readScore (const GuardedXml::ParsedTree& parsed, const juce::String& fileLabel)
        {
            if (const auto refused = refusal (parsed.problem, fileLabel); refused.isNotEmpty())
                return { {}, refused };

            if (parsed.document == nullptr)
            {
                const auto& why = parsed.parserError;
                return { {}, fileLabel + " is not a MusicXML file: " + (why.isNotEmpty() ? why : "it holds no XML element") + "." };
            }

            const auto score = parsed.document->document_element();

            if (hasTagName (score, "score-timewise"))
                return { {}, fileLabel + " is a timewise MusicXML score, which is not read; export it as a partwise score." };

            if (! hasTagName (score, "score-partwise"))
                return { {}, fileLabel + " is not a MusicXML score: its root element is <" + juce::String::fromUTF8 (score.name()) + ">." };

            try
            {
                std::vector<std::vector<Item>> parts;

                for (auto part : score.children())
                    if (hasTagName (part, "part"))
                        PartReader (parts.emplace_back()).read (part);

                return { mergeParts (parts), {} };
            }
            catch (const TimingOverflow&)
            {
                return { {}, fileLabel + " is broken: its durations or divisions are too large or too fine to place." };
            }
        }

        /** True when ExchangeFormat::decodeFileText reads the bytes as UTF-8, as it
            reads most files; then they are the text as they are, once a byte-order
            mark is taken off them here. */
        bool takeAsUtf8 (juce::MemoryBlock& bytes)
        {
            const auto* data = static_cast<const char*> (bytes.getData());
            const auto size = bytes.getSize();

            if (size < 2 || juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data))
                return false;

            const size_t mark = size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data) ? 3 : 0;

            if (! SavedState::isWellFormedUtf8 (data + mark, size - mark))
                return false;

            bytes.removeSection (0, mark);
            return true;
        }

        /** The items of a score file's bytes, read in place when they are UTF-8, as a
            score of many items is best read. readAgain gives the bytes once more, for
            the rare text that pugixml refuses after it has changed them. */
        ImportResult importScoreBytes (juce::MemoryBlock bytes, const juce::String& fileLabel,
                                       const std::function<juce::MemoryBlock()>& readAgain)
        {
            if (! takeAsUtf8 (bytes))
                return importScoreText (ExchangeFormat::decodeFileText (bytes), fileLabel);

            bytes.append ("", 1);

            if (isBlank (static_cast<const char*> (bytes.getData())))
                return { {}, fileLabel + " is not a MusicXML file: it is empty." };

            return readScore (GuardedXml::parseTreeInPlace (std::move (bytes), xmlLimits,
                                                            [&readAgain] { return ExchangeFormat::decodeFileText (readAgain()); }),
                              fileLabel);
        }
    }

    juce::String chordText (const juce::XmlElement& harmony)
    {
        return MusicXmlHarmony::toSymbol (harmony);
    }

    ImportResult importScoreText (const juce::String& xmlText, const juce::String& fileLabel)
    {
        if (! xmlText.containsNonWhitespaceChars())
            return { {}, fileLabel + " is not a MusicXML file: it is empty." };

        return readScore (GuardedXml::parseTree (xmlText, xmlLimits), fileLabel);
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

        if (const auto refused = refusal (parsed.problem, fileLabel); refused.isNotEmpty())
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

        return importScoreBytes (std::move (bytes), fileLabel, [&]
        {
            juce::MemoryBlock again;
            readZipEntry (zip, scorePath, again);
            return again;
        });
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

        return importScoreBytes (std::move (bytes), Interchange::fileNamed (file), [&file]
        {
            juce::MemoryBlock again;
            Interchange::readWholeFile (file, again);
            return again;
        });
    }
}
