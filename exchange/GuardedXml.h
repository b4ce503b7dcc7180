#pragma once

#include <juce_core/juce_core.h>
#include <pugixml.hpp>

#include <functional>
#include <memory>

/** Parses XML from outside the plug-in (a score, an archive's container, the state a
    host hands back) with the framework's parser, once the text has been found safe
    for it. That parser expands the entities a document declares, recursively and
    without limit, recurses once for every level of nesting, and scans the rest of
    the text again for some broken markup; each of these can crash or hang the host
    with a few hundred bytes. A text that would reach one of them is refused before
    the parser sees it. Only the five predefined entities and numeric character
    references are ever expanded. */
class GuardedXml
{
public:
    /** Far deeper than any score or saved state nests its elements (MusicXML needs about ten). */
    static constexpr int maxNesting = 256;

    enum class Problem
    {
        none,
        tooLarge,           ///< more than the size limit, in UTF-8 bytes
        declaresEntities,   ///< the text declares entities of its own
        hasDoctype,         ///< a document type declaration where none is allowed
        nestsTooDeep,       ///< elements nest deeper than maxNesting
        unsafeMarkup,       ///< broken markup that the parser would expand or scan without end
        notXml              ///< the parser found no document; parserError says why
    };

    struct Parsed
    {
        std::unique_ptr<juce::XmlElement> element;
        Problem problem = Problem::none;
        juce::String parserError;   ///< the parser's reason, for notXml; may be empty
    };

    /** What a text must respect: its size, and whether a document type declaration
        (without entity declarations) is allowed, as MusicXML files have one. */
    struct Limits
    {
        juce::int64 maxBytes;
        bool allowDoctype;
    };

    struct ParsedTree
    {
        juce::MemoryBlock text;                         ///< the bytes pugixml parsed in place, which the document points into
        std::unique_ptr<pugi::xml_document> document;   ///< holds the document element, unless refused
        Problem problem = Problem::none;
        juce::String parserError;
    };

    /** The document element of text, or the reason it is refused. */
    static Parsed parse (const juce::String& text, Limits limits);

    /** The same tree as parse, as pugixml nodes, after the same checks. A text made
        only of markup that both parsers read alike is read by pugixml, many times
        faster; anything else by the framework's parser. The framework's text
        elements are CDATA nodes, PCDATA nodes, or an element's value (its first
        text, before its children); PCDATA and values that are all white space, as
        the framework counts it, are the text elements it would have left out. */
    static ParsedTree parseTree (const juce::String& text, Limits limits);

    /** parseTree of the UTF-8 text in utf8, up to its first zero byte (one is added
        if it has none). pugixml parses the bytes where they are, so that a large file
        is not copied, and the tree keeps them. It changes them as it goes, so when it
        refuses the text, parseTree reads originalText(), the same text given again
        (from the file, say), and checks it again, as it may have changed since. */
    static ParsedTree parseTreeInPlace (juce::MemoryBlock utf8, Limits limits,
                                        const std::function<juce::String()>& originalText);

    /** Problem::none, or why parse would refuse the text without running the
        framework's parser. */
    static Problem check (const juce::String& text, Limits limits);
};
