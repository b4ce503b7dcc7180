#include "GuardedXml.h"

#include <cstring>

namespace
{
    using Problem = GuardedXml::Problem;
    using Chars = juce::String::CharPointerType;

    /** The steps of the framework's XML parser (juce::XmlDocument, JUCE 8.0.6) over a
        text, moving through it exactly as the parser would but building nothing and
        without recursion, so that what the parser would do to the stack, and where it
        would expand or rescan, is known before it runs. Each member mirrors the
        parser's function of the same name; where the parser recurses, this counts. */
    class ParserWalk
    {
    public:
        explicit ParserWalk (const juce::String& text)
            : input (text.getCharPointer()),
              textEnd (text.getCharPointer().getAddress() + text.getNumBytesAsUTF8())
        {
            // The last ';': an entity reference after it finds none and is broken.
            for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
                if (*p == ';')
                    lastSemicolon = p.getAddress();
        }

        Problem run()
        {
            if (input.isEmpty())
                return Problem::none;

            skipNextWhiteSpace();

            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
            {
                const auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));

                if (headerEnd.isEmpty())
                    return Problem::none;

                input = headerEnd + 2;
                skipNextWhiteSpace();
            }

            if (! parseDTD())
                return Problem::none;

            // The document element, then the content loop of each level it opens.
            if (readNextElement() != Element::withChildren)
                return problem;

            for (int depth = 1; depth > 0 && problem == Problem::none;)
            {
                switch (readChildElementsStep())
                {
                    case Step::next:    break;
                    case Step::leave:   --depth; break;
                    case Step::descend:
                        if (++depth > GuardedXml::maxNesting)
                            return Problem::nestsTooDeep;
                        break;
                }
            }

            return problem;
        }

        bool hasInternalSubset = false;   ///< the document type has brackets, which the parser tokenises
        bool namedReferenceSeen = false;  ///< a reference other than the five predefined and the numeric ones

    private:
        enum class Element { none, done, withChildren };
        enum class Step { next, leave, descend };

        /** The parser's search for the end of a construct; one that fails has scanned
            the rest of the text, and the parser may fail the same way once for every
            open level. */
        template <typename Target>
        int find (Target target)
        {
            const auto found = input.indexOf (target);

            if (found < 0 && (rescanned += textEnd - input.getAddress()) > maxRescan)
                problem = Problem::unsafeMarkup;

            return found;
        }

        juce::juce_wchar readNextChar() noexcept
        {
            const auto c = input.getAndAdvance();

            if (c == 0)
            {
                outOfData = true;
                --input;
            }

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
                input += start;
                const auto found = find (juce::CharPointer_ASCII (end));

                if (found < 0)
                {
                    outOfData = true;
                    return Skip::unterminated;
                }

                input += found + (int) std::strlen (end);
                return Skip::skipped;
            };

            if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                return skipPast (4, "-->");

            if (input[1] == '?')
                return skipPast (2, "?>");

            return Skip::none;
        }

        void skipNextWhiteSpace()
        {
            for (;;)
            {
                input.incrementToEndOfWhitespace();

                if (input.isEmpty())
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
            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) != 0)
                return true;

            input += 9;

            for (int n = 1; n > 0;)
            {
                const auto c = readNextChar();

                if (outOfData)
                    return false;

                if (c == '<')
                    ++n;
                else if (c == '>')
                    --n;
                else if (c == '[')
                    hasInternalSubset = true;
            }

            return true;
        }

        void readQuotedString()
        {
            const auto quote = readNextChar();

            while (! outOfData && problem == Problem::none)
            {
                const auto c = readNextChar();

                if (c == quote)
                    break;

                --input;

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

            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("amp;"), 4) == 0)        input += 4;
            else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("quot;"), 5) == 0)  input += 5;
            else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("apos;"), 5) == 0)  input += 5;
            else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("lt;"), 3) == 0)    input += 3;
            else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("gt;"), 3) == 0)    input += 3;
            else if (*input == '#')
                readCharacterReference();
            else if (lastSemicolon == nullptr || input.getAddress() > lastSemicolon)
            {
                if (inText)
                    problem = Problem::unsafeMarkup;

                outOfData = true;
            }
            else
            {
                const auto closingSemiColon = input.indexOf ((juce::juce_wchar) ';');
                namedReferenceSeen = true;

                // Not an entity the document could declare: the parser would read the name as markup.
                if (inText && *input == '<' && closingSemiColon > 1)
                    problem = Problem::unsafeMarkup;

                input += closingSemiColon + 1;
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
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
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

                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                for (int numChars = 0;; ++input)
                {
                    const auto firstChar = input[0];

                    if (firstChar == 0)
                        return;

                    if (firstChar == ';' || ++numChars > 12)
                        break;
                }

                ++input;
            }
        }

        static bool isIdentifierChar (juce::juce_wchar c) noexcept
        {
            static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

            return ((int) c < (int) juce::numElementsInArray (legalChars) * 32)
                       ? ((legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0)
                       : (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.');
        }

        static Chars findEndOfToken (Chars p) noexcept
        {
            while (isIdentifierChar (*p))
                ++p;

            return p;
        }

        /** An element's tag and attributes; withChildren when its content follows. */
        Element readNextElement()
        {
            skipNextWhiteSpace();

            if (outOfData || *input != '<')
                return Element::none;

            ++input;
            auto endOfToken = findEndOfToken (input);

            if (endOfToken == input)
            {
                skipNextWhiteSpace();
                endOfToken = findEndOfToken (input);

                if (endOfToken == input)
                    return Element::none;
            }

            input = endOfToken;

            for (;;)
            {
                skipNextWhiteSpace();
                const auto c = *input;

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

                if (! isIdentifierChar (c))
                    return Element::done;

                input = findEndOfToken (input);
                skipNextWhiteSpace();

                if (readNextChar() != '=')
                    return Element::done;

                skipNextWhiteSpace();

                if (*input != '"' && *input != '\'')
                    return Element::done;

                readQuotedString();

                if (problem != Problem::none)
                    return Element::done;
            }
        }

        /** One turn of the parser's loop over an element's content at this depth. */
        Step readChildElementsStep()
        {
            const auto preWhitespaceInput = input;
            skipNextWhiteSpace();

            if (outOfData)
                return Step::leave;

            if (*input == '<')
            {
                const auto c1 = input[1];

                if (c1 == '/')
                {
                    const auto closeTag = find ((juce::juce_wchar) '>');

                    if (closeTag >= 0)
                        input += closeTag + 1;

                    return Step::leave;
                }

                if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    input += 9;

                    for (;; ++input)
                    {
                        const auto c0 = *input;

                        if (c0 == 0)
                        {
                            outOfData = true;
                            break;
                        }

                        if (c0 == ']' && input[1] == ']' && input[2] == '>')
                        {
                            input += 3;
                            break;
                        }
                    }

                    return Step::next;
                }

                switch (readNextElement())
                {
                    case Element::none:          return Step::leave;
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

                for (;; ++input)
                {
                    const auto nextChar = *input;

                    if (nextChar == '<' || nextChar == '&')
                        break;

                    if (nextChar == 0)
                    {
                        outOfData = true;
                        return false;
                    }
                }
            }
        }

        /** What failed searches may scan in all: the size of a whole file. */
        static constexpr juce::int64 maxRescan = 64 * 1024 * 1024;
        juce::int64 rescanned = 0;

        Chars input;
        const char* const textEnd;
        const char* lastSemicolon = nullptr;
        bool outOfData = false;
        Problem problem = Problem::none;
    };

    bool declaresEntities (const juce::String& text)
    {
        // The parser finds a declaration by this token in any case, even one that a
        // comment holds; refused wherever it stands.
        return text.containsIgnoreCase ("<!entity");
    }
}

GuardedXml::Problem GuardedXml::check (const juce::String& text, Limits limits)
{
    if ((juce::int64) text.getNumBytesAsUTF8() > limits.maxBytes)
        return Problem::tooLarge;

    if (declaresEntities (text))
        return Problem::declaresEntities;

    if (! limits.allowDoctype && text.contains ("<!DOCTYPE"))
        return Problem::hasDoctype;

    ParserWalk walk (text);
    const auto problem = walk.run();

    if (problem != Problem::none)
        return problem;

    // The parser looks every other named reference up among the tokens of the
    // document type's brackets, all of them for each reference.
    if (walk.hasInternalSubset && walk.namedReferenceSeen)
        return Problem::unsafeMarkup;

    return Problem::none;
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
