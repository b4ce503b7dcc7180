#include "GuardedXml.h"

#include <array>
#include <cstring>
#include <string.h>

namespace
{
    using Problem = GuardedXml::Problem;

    bool isAscii (char c) noexcept { return (unsigned char) c < 0x80; }

    /** The character at p, decoded only when it is not ASCII. */
    juce::juce_wchar charAt (const char* p) noexcept
    {
        return isAscii (*p) ? (juce::juce_wchar) *p : *juce::CharPointer_UTF8 (p);
    }

    /** The character after the one at p. */
    const char* afterChar (const char* p) noexcept
    {
        if (isAscii (*p))
            return p + 1;

        juce::CharPointer_UTF8 c (p);
        ++c;
        return c.getAddress();
    }

    const char* afterChars (const char* p, int count) noexcept
    {
        while (--count >= 0)
            p = afterChar (p);

        return p;
    }

    /** The parser's case-blind comparison of the text at p with a name in lower case
        ASCII letters and ';' (which takes every character the locale upper-cases to
        the same), without its two calls into the locale for each character. */
    template <size_t size>
    bool startsWithIgnoringCase (juce::CharPointer_UTF8 p, const char (&name)[size]) noexcept
    {
        constexpr auto length = (int) size - 1;
        const auto* bytes = p.getAddress();

        for (int i = 0; i < length; ++i)
        {
            const auto c = (unsigned char) bytes[i], wanted = (unsigned char) name[i];

            // A character beyond ASCII may upper-case to one of the name's letters ('\u017f'
            // to 'S' in a UTF-8 locale): the locale decides.
            if (c >= 0x80)
                return p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0;

            // ASCII characters that differ by more than the case of a letter differ in every
            // locale; the names hold no 'i', the one letter that some locales upper-case apart.
            if (c != wanted && ! (wanted >= 'a' && wanted <= 'z' && (c | 0x20) == wanted))
                return false;
        }

        return true;
    }

    /** The steps of the framework's XML parser (juce::XmlDocument, JUCE 8.0.6) over a
        text, moving through it exactly as the parser would but building nothing and
        without recursion, so that what the parser would do to the stack, and where it
        would expand or rescan, is known before it runs. Each member mirrors the
        parser's function of the same name; where the parser recurses, this counts.
        It steps over the UTF-8 bytes and decodes a character only where the parser
        would treat a non-ASCII one differently from its bytes. */
    class ParserWalk
    {
    public:
        ParserWalk (const char* text, size_t numBytes)
            : input (text), textEnd (text + numBytes)
        {
            // The last ';': an entity reference after it finds none and is broken.
            lastSemicolon = static_cast<const char*> (memrchr (text, ';', numBytes));

        }

        Problem run()
        {
            runWalk();
            plain = plain && problem == Problem::none && finished;
            return problem;
        }

        bool hasInternalSubset = false;   ///< the document type has brackets, which the parser tokenises
        bool namedReferenceSeen = false;  ///< a reference other than the five predefined and the numeric ones

        /** The text keeps to the plain markup that every conforming parser reads as
            the framework's parser does: one document element with content, closed;
            no CR in an attribute's value, no CDATA, comment or processing instruction inside it; only the five
            predefined references, in lower case; ASCII names; attributes in quotes. */
        bool plain = true;

    private:
        enum class Element { none, done, withChildren };
        enum class Step { next, leave, descend };

        Problem runWalk()
        {
            if (*input == 0)
                return Problem::none;

            skipNextWhiteSpace();

            if (std::strncmp (input, "<?xml", 5) == 0)
            {
                const auto* headerEnd = std::strstr (input, "?>");

                if (headerEnd == nullptr)
                    return Problem::none;

                input = headerEnd + 2;
                skipNextWhiteSpace();
            }

            if (! parseDTD())
                return Problem::none;

            // The document element, then the content loop of each level it opens.
            if (readNextElement() != Element::withChildren)
                return problem;

            inContent = true;

            for (int depth = 1; depth > 0 && problem == Problem::none;)
            {
                switch (readChildElementsStep())
                {
                    case Step::next:    break;
                    case Step::leave:   --depth; break;
                    case Step::descend:
                        if (++depth > GuardedXml::maxNesting)
                            return problem = Problem::nestsTooDeep;
                        break;
                }
            }

            finished = ! outOfData;
            return problem;
        }

        /** The parser's search for the end of a construct; one that fails has scanned
            the rest of the text, and the parser may fail the same way once for every
            open level. */
        const char* find (const char* target)
        {
            const auto* found = target[1] == 0 ? std::strchr (input, target[0]) : std::strstr (input, target);

            if (found == nullptr && (rescanned += textEnd - input) > maxRescan)
                problem = Problem::unsafeMarkup;

            return found;
        }

        juce::juce_wchar readNextChar() noexcept
        {
            const auto c = charAt (input);

            if (c == 0)
                outOfData = true;
            else
                input = afterChar (input);

            return c;
        }

        enum class Skip { none, skipped, unterminated };

        /** A comment or processing instruction at input, stepped over as the parser
            does both between elements and within text; one without its end leaves
            the parser out of data. */
        Skip skipCommentOrInstruction()
        {
            const auto skipPast = [this] (int start, const char* end)
            {
                plain = plain && ! inContent;
                input += start;
                const auto* found = find (end);

                if (found == nullptr)
                {
                    outOfData = true;
                    return Skip::unterminated;
                }

                input = found + std::strlen (end);
                return Skip::skipped;
            };

            if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                return skipPast (4, "-->");

            if (input[1] == '?')
                return skipPast (2, "?>");

            return Skip::none;
        }

        void skipWhitespace() noexcept
        {
            for (;;)
            {
                const auto c = *input;

                // Markup or text, as most calls find at once.
                if ((c > ' ' && c < 0x7f) || c == 0)
                {
                    return;
                }
                else if (c == ' ' || (c >= '\t' && c <= '\r'))
                {
                    ++input;
                }
                else if (juce::CharacterFunctions::isWhitespace (charAt (input)))
                {
                    // White space to the framework's parser (by the locale), markup to others.
                    plain = false;
                    input = afterChar (input);
                }
                else
                {
                    return;
                }
            }
        }

        void skipNextWhiteSpace()
        {
            for (;;)
            {
                skipWhitespace();

                if (*input == 0)
                {
                    outOfData = true;
                    break;
                }

                if (*input == '<' && skipCommentOrInstruction() == Skip::skipped)
                    continue;

                break;
            }
        }

        bool parseDTD()
        {
            if (std::strncmp (input, "<!DOCTYPE", 9) != 0)
                return true;

            input += 9;
            char quote = 0;

            for (int n = 1; n > 0; ++input)
            {
                const auto c = *input;

                if (c == 0)
                {
                    outOfData = true;
                    return false;
                }

                if (c == '<')
                {
                    ++n;
                    plain = false;
                }
                else if (c == '>')
                {
                    // Other parsers read past a '>' in quotes; this one does not.
                    if (--n == 0 && quote != 0)
                        plain = false;
                }
                else if (c == '[')
                {
                    hasInternalSubset = true;
                    plain = false;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = quote == 0 ? c : (quote == c ? 0 : quote);
                }
            }

            return true;
        }

        void readQuotedString()
        {
            const auto quote = readNextChar();

            while (! outOfData && problem == Problem::none)
            {
                const auto* before = input;
                const auto c = readNextChar();

                if (c == quote)
                    break;

                input = before;

                if (c == '&')
                {
                    readEntity (false);
                    continue;
                }

                for (;;)
                {
                    const auto character = *input;

                    if (character == quote)
                    {
                        ++input;
                        return;
                    }

                    if (character == '&')
                        break;

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    // The framework's parser keeps a CR in a value; other parsers make it a line feed.
                    plain = plain && character != '\r';
                    ++input;
                }
            }
        }

        /** inText: in an element's text, where the parser parses an expansion that
            starts with '<' as markup, and where a reference without its ';' makes it
            scan the rest of the text once more for each '&' that follows. */
        void readEntity (bool inText)
        {
            ++input;
            const juce::CharPointer_UTF8 here (input);
            int predefined = 0;

            if (startsWithIgnoringCase (here, "amp;"))        predefined = 4;
            else if (startsWithIgnoringCase (here, "quot;"))  predefined = 5;
            else if (startsWithIgnoringCase (here, "apos;"))  predefined = 5;
            else if (startsWithIgnoringCase (here, "lt;"))    predefined = 3;
            else if (startsWithIgnoringCase (here, "gt;"))    predefined = 3;

            if (predefined > 0)
            {
                // The parser takes these in any case, other parsers only in lower case.
                plain = plain && (std::strncmp (input, "amp;", 4) == 0 || std::strncmp (input, "quot;", 5) == 0
                                  || std::strncmp (input, "apos;", 5) == 0 || std::strncmp (input, "lt;", 3) == 0
                                  || std::strncmp (input, "gt;", 3) == 0);
                input = afterChars (input, predefined);
                return;
            }

            plain = false;

            if (*input == '#')
                readCharacterReference();
            else if (lastSemicolon == nullptr || input > lastSemicolon)
            {
                if (inText)
                    problem = Problem::unsafeMarkup;

                outOfData = true;
            }
            else
            {
                const auto* closingSemiColon = std::strchr (input, ';');
                namedReferenceSeen = true;

                // Not an entity the document could declare: the parser would read the name as markup.
                if (inText && *input == '<' && closingSemiColon - input > 1)
                    problem = Problem::unsafeMarkup;

                input = closingSemiColon + 1;
            }
        }

        void readCharacterReference()
        {
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;

                for (int numChars = 0; input[0] != ';'; ++input)
                {
                    if (juce::CharacterFunctions::getHexDigitValue (charAt (input)) < 0 || ++numChars > 8)
                    {
                        // The parser steps over the character that stopped it, even the text's end.
                        if (input[0] == 0)
                        {
                            problem = Problem::unsafeMarkup;
                            return;
                        }

                        break;
                    }
                }

                input = afterChar (input);
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                for (int numChars = 0;; input = afterChar (input))
                {
                    const auto firstChar = input[0];

                    if (firstChar == 0)
                        return;

                    if (firstChar == ';' || ++numChars > 12)
                        break;
                }

                input = afterChar (input);
            }
        }

        static constexpr juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

        static bool isIdentifierChar (juce::juce_wchar c) noexcept
        {
            return ((int) c < (int) juce::numElementsInArray (legalChars) * 32)
                       ? ((legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0)
                       : (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.');
        }

        /** isIdentifierChar of each ASCII byte, looked up once for every byte of a name. */
        static constexpr auto identifierBytes = []
        {
            std::array<bool, 128> table {};

            for (size_t c = 0; c < table.size(); ++c)
                table[c] = (legalChars[c >> 5] & (juce::uint32) (1u << (c & 31))) != 0;

            return table;
        }();

        const char* findEndOfToken (const char* p) noexcept
        {
            for (;;)
            {
                if (isAscii (*p))
                {
                    if (! identifierBytes[(size_t) *p])
                        return p;

                    ++p;
                    continue;
                }

                // Other parsers take other characters into names.
                plain = false;

                if (! isIdentifierChar (charAt (p)))
                    return p;

                p = afterChar (p);
            }
        }

        /** An element's tag and attributes; withChildren when its content follows. */
        Element readNextElement()
        {
            skipNextWhiteSpace();
            return readElementHere();
        }

        /** readNextElement once the white space before the element is skipped. */
        Element readElementHere()
        {
            if (outOfData || *input != '<')
                return Element::none;

            ++input;
            auto* endOfToken = findEndOfToken (input);

            if (endOfToken == input)
            {
                plain = false;
                skipNextWhiteSpace();
                endOfToken = findEndOfToken (input);

                if (endOfToken == input)
                    return Element::none;
            }

            input = endOfToken;

            for (;;)
            {
                skipNextWhiteSpace();
                const auto c = charAt (input);

                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    return Element::done;
                }

                if (c == '>')
                {
                    ++input;
                    return Element::withChildren;
                }

                // From here on the parser makes do with broken markup.
                const auto broken = [this] { plain = false; return Element::done; };

                if (! isIdentifierChar (c))
                    return broken();

                input = findEndOfToken (input);
                skipNextWhiteSpace();

                if (readNextChar() != '=')
                    return broken();

                skipNextWhiteSpace();

                if (*input != '"' && *input != '\'')
                    return broken();

                readQuotedString();

                if (problem != Problem::none || outOfData)
                    return broken();
            }
        }

        /** One turn of the parser's loop over an element's content at this depth. */
        Step readChildElementsStep()
        {
            const auto* preWhitespaceInput = input;
            skipNextWhiteSpace();

            if (outOfData)
                return Step::leave;

            if (*input == '<')
            {
                const auto c1 = input[1];

                if (c1 == '/')
                {
                    if (const auto* closeTag = find (">"))
                        input = closeTag + 1;

                    return Step::leave;
                }

                if (c1 == '!' && std::strncmp (input + 2, "[CDATA[", 7) == 0)
                {
                    plain = false;
                    input += 9;

                    if (const auto* end = std::strstr (input, "]]>"))
                    {
                        input = end + 3;
                    }
                    else
                    {
                        input = textEnd;
                        outOfData = true;
                    }

                    return Step::next;
                }

                switch (readElementHere())
                {
                    case Element::none:          plain = false; return Step::leave;
                    case Element::done:          return Step::next;
                    case Element::withChildren:  return Step::descend;
                }
            }

            input = preWhitespaceInput;
            return readText() ? Step::next : Step::leave;
        }

        /** A run of text and references; false when the text ends in it. */
        bool readText()
        {
            for (;;)
            {
                const auto c = *input;

                if (c == '<')
                {
                    const auto skip = skipCommentOrInstruction();

                    if (skip == Skip::none)
                        return true;

                    if (skip == Skip::unterminated)
                        return false;

                    continue;
                }

                if (c == 0)
                {
                    outOfData = true;
                    return false;
                }

                if (c == '&')
                {
                    readEntity (true);

                    if (problem != Problem::none)
                        return false;

                    continue;
                }

                // A score's texts are short: a loop, not a library call, finds their end.
                while (*input != '<' && *input != '&' && *input != 0)
                    ++input;
            }
        }

        /** What failed searches may scan in all: the size of a whole file. */
        static constexpr juce::int64 maxRescan = 64 * 1024 * 1024;
        juce::int64 rescanned = 0;

        const char* input;
        const char* const textEnd;
        const char* lastSemicolon = nullptr;
        bool outOfData = false, inContent = false, finished = false;
        Problem problem = Problem::none;
    };

    bool declaresEntities (const char* text)
    {
        // The parser finds a declaration by this token in any case, even one that a
        // comment holds; refused wherever it stands. Its case-blind comparison can
        // match non-ASCII letters too, so that is left to the framework.
        for (auto* p = std::strchr (text, '!'); p != nullptr; p = std::strchr (p + 1, '!'))
            if (p > text && p[-1] == '<' && juce::CharPointer_UTF8 (p + 1).compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("entity"), 6) == 0)
                return true;

        return false;
    }

    struct Inspection
    {
        Problem problem = Problem::none;
        bool plain = false;
        size_t numBytes = 0;
    };

    Inspection inspect (const char* bytes, GuardedXml::Limits limits)
    {
        const auto numBytes = std::strlen (bytes);

        if ((juce::int64) numBytes > limits.maxBytes)
            return { Problem::tooLarge };

        if (declaresEntities (bytes))
            return { Problem::declaresEntities };

        if (! limits.allowDoctype && std::strstr (bytes, "<!DOCTYPE") != nullptr)
            return { Problem::hasDoctype };

        ParserWalk walk (bytes, numBytes);
        const auto problem = walk.run();

        if (problem != Problem::none)
            return { problem };

        // The parser looks every other named reference up among the tokens of the
        // document type's brackets, all of them for each reference.
        if (walk.hasInternalSubset && walk.namedReferenceSeen)
            return { Problem::unsafeMarkup };

        return { Problem::none, walk.plain, numBytes };
    }

    /** The framework's tree as pugixml nodes; its text elements become CDATA, kept
        whatever they hold, as the framework kept them. */
    void copyInto (pugi::xml_node target, const juce::XmlElement& source)
    {
        for (int i = 0; i < source.getNumAttributes(); ++i)
            target.append_attribute (source.getAttributeName (i).toRawUTF8()).set_value (source.getAttributeValue (i).toRawUTF8());

        for (auto* child : source.getChildIterator())
        {
            if (child->isTextElement())
                target.append_child (pugi::node_cdata).set_value (child->getText().toRawUTF8());
            else
                copyInto (target.append_child (child->getTagName().toRawUTF8()), *child);
        }
    }

    /** pugixml's tree of a plain text, parsed in place in bytes (the text and a zero
        byte), which the tree then keeps; false, and no document, when pugixml refuses it. */
    bool readPlainInPlace (GuardedXml::ParsedTree& parsed, juce::MemoryBlock& bytes, size_t numBytes)
    {
        parsed.document = std::make_unique<pugi::xml_document>();

        // Escapes and line ends in text, as the framework's parser converts them; no
        // white-space conversion in attributes, which it does not do. An element's first
        // text is kept in the element, which saves a node for most of a score's elements.
        const auto result = parsed.document->load_buffer_inplace (bytes.getData(), numBytes,
                                                                  pugi::parse_escapes | pugi::parse_eol | pugi::parse_embed_pcdata,
                                                                  pugi::encoding_utf8);

        if (result.status == pugi::status_ok && parsed.document->document_element() != nullptr)
        {
            parsed.text = std::move (bytes);
            return true;
        }

        parsed.document.reset();
        return false;
    }

    /** The framework's tree of a text that the guard let through, as pugixml nodes. */
    void readWithFramework (GuardedXml::ParsedTree& parsed, const juce::String& text)
    {
        juce::XmlDocument document (text);

        if (const auto element = document.getDocumentElement())
        {
            parsed.document = std::make_unique<pugi::xml_document>();
            copyInto (parsed.document->append_child (element->getTagName().toRawUTF8()), *element);
        }
        else
        {
            parsed.problem = Problem::notXml;
            parsed.parserError = document.getLastParseError();
        }
    }
}

GuardedXml::Problem GuardedXml::check (const juce::String& text, Limits limits)
{
    return inspect (text.toRawUTF8(), limits).problem;
}

GuardedXml::Parsed GuardedXml::parse (const juce::String& text, Limits limits)
{
    Parsed parsed;
    parsed.problem = check (text, limits);

    if (parsed.problem != Problem::none)
        return parsed;

    juce::XmlDocument document (text);
    parsed.element = document.getDocumentElement();

    if (parsed.element == nullptr)
    {
        parsed.problem = Problem::notXml;
        parsed.parserError = document.getLastParseError();
    }

    return parsed;
}

GuardedXml::ParsedTree GuardedXml::parseTree (const juce::String& text, Limits limits)
{
    ParsedTree parsed;
    const auto* bytes = text.toRawUTF8();
    const auto inspection = inspect (bytes, limits);
    parsed.problem = inspection.problem;

    if (parsed.problem != Problem::none)
        return parsed;

    if (inspection.plain)
    {
        juce::MemoryBlock copy (bytes, inspection.numBytes + 1);

        if (readPlainInPlace (parsed, copy, inspection.numBytes))
            return parsed;
    }

    readWithFramework (parsed, text);
    return parsed;
}

GuardedXml::ParsedTree GuardedXml::parseTreeInPlace (juce::MemoryBlock utf8, Limits limits,
                                                     const std::function<juce::String()>& originalText)
{
    if (utf8.isEmpty() || static_cast<const char*> (utf8.getData())[utf8.getSize() - 1] != 0)
        utf8.append ("", 1);

    ParsedTree parsed;
    const auto* bytes = static_cast<const char*> (utf8.getData());
    const auto inspection = inspect (bytes, limits);
    parsed.problem = inspection.problem;

    if (parsed.problem != Problem::none)
        return parsed;

    if (! inspection.plain)
    {
        readWithFramework (parsed, juce::String::fromUTF8 (bytes, (int) inspection.numBytes));
        return parsed;
    }

    if (readPlainInPlace (parsed, utf8, inspection.numBytes))
        return parsed;

    // pugixml has changed the bytes as it went. The text given again is checked
    // again: it need not be the text that was checked.
    return parseTree (originalText(), limits);
}
