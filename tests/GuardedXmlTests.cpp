/*
 * Checks that a MusicXML text reads as the same tree through the framework's XML parser and
 * through GuardedXml's parseTree and parseTreeInPlace. The overloads of describe flatten each tree
 * to one string, so comparing parsers comes down to comparing strings, and treesOf makes the three
 * strings for one text. Some tests feed it fixed oddities of markup, a score with random splices,
 * and references whose reading depends on the locale. The others cover refusals, the second
 * reading that parseTreeInPlace may need, and the notes MusicXmlImport finally makes.
 */
#include "TestHelpers.h"
#include "exchange/GuardedXml.h"
#include "exchange/MusicXmlImport.h"

#include <clocale>
#include <gtest/gtest.h>

namespace
{
    // The second value lets a document type through; the refusal test below passes false there and
    // expects hasDoctype.
    constexpr GuardedXml::Limits scoreLimits { 64 * 1024 * 1024, true };

    /** A tree as one line: tags, every attribute in order, texts in brackets. */
    void describe (const juce::XmlElement& element, juce::String& out)
    {
        // A text element has no tag name or children of its own, so it has to be dealt with before
        // the tag is written.
        if (element.isTextElement())
        {
            out << "[" << element.getText() << "]";
            return;
        }

        out << "<" << element.getTagName();

        for (int i = 0; i < element.getNumAttributes(); ++i)
            out << " " << element.getAttributeName (i) << "=\"" << element.getAttributeValue (i) << "\"";

        out << ">";

        for (auto* child : element.getChildIterator())
            describe (*child, out);

        // The end tag needs no name: one is written for each start tag, so the nesting can still
        // be told from the string.
        out << "</>";
    }

    // An empty text counts as blank too, since the loop then finds nothing to reject.
    bool isBlank (const char* text)
    {
        for (auto p = juce::CharPointer_UTF8 (text); ! p.isEmpty(); ++p)
            if (! p.isWhitespace())
                return false;

        return true;
    }

    /** The same for pugixml's tree, read as GuardedXml::parseTree describes it. */
    void describe (pugi::xml_node node, juce::String& out)
    {
        out << "<" << juce::String::fromUTF8 (node.name());

        for (auto attribute : node.attributes())
            out << " " << juce::String::fromUTF8 (attribute.name()) << "=\"" << juce::String::fromUTF8 (attribute.value()) << "\"";

        out << ">";

        // pugixml can keep an element's first text in the element node itself instead of in a
        // child. It is written before the children so that it stands where it stood in the markup.
        if (! isBlank (node.value()))
            out << "[" << juce::String::fromUTF8 (node.value()) << "]";

        for (auto child : node.children())
        {
            // Blank plain text is left out, but a CDATA section is written even when it holds only
            // spaces, as in the case <![CDATA[   ]]> below. Comments and processing instructions
            // match neither branch, so they leave no trace in the string.
            if (child.type() == pugi::node_element)
                describe (child, out);
            else if (child.type() == pugi::node_cdata || (child.type() == pugi::node_pcdata && ! isBlank (child.value())))
                out << "[" << juce::String::fromUTF8 (child.value()) << "]";
        }

        out << "</>";
    }

    // The words "no document" are the ones treesOf uses for the framework's parser, so a text that
    // neither can read still compares equal. Every other missing document becomes "refused", which
    // the framework's side never yields; a text the guard unexpectedly turns away therefore fails
    // the comparison.
    juce::String describe (const GuardedXml::ParsedTree& parsed)
    {
        juce::String tree;

        if (parsed.document != nullptr)
            describe (parsed.document->document_element(), tree);
        else
            tree = parsed.problem == GuardedXml::Problem::notXml ? "no document" : "refused";

        return tree;
    }

    struct Trees
    {
        juce::String framework, tree, inPlace;
    };

    /** What the framework's parser makes of a text the guard lets through, what
        parseTree makes of it, and parseTreeInPlace of its bytes (without a zero byte,
        given again as the text). */
    Trees treesOf (const juce::String& text)
    {
        juce::String framework;

        if (const auto element = juce::XmlDocument (text).getDocumentElement())
            describe (*element, framework);
        else
            framework = "no document";

        // The byte count leaves out the terminating zero, so the block ends at the last character
        // of the text.
        juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        // The block is handed over and its bytes may be changed while parsing. The callback
        // therefore answers from the string, which has its own characters.
        const auto inPlace = GuardedXml::parseTreeInPlace (std::move (bytes), scoreLimits, [&text] { return text; });
        return { framework, describe (GuardedXml::parseTree (text, scoreLimits)), describe (inPlace) };
    }

    // Wraps the content in the one measure of the one part, so a case spells out only what it is
    // about.
    juce::String score (const juce::String& content)
    {
        return "<?xml version=\"1.0\"?>\n<score-partwise version=\"4.0\"><part id=\"P1\"><measure>" + content
               + "</measure></part></score-partwise>\n";
    }
}

// The tree must be the framework parser's, to the character, whichever parser reads
// the text: each case is markup where parsers are known to part ways.
TEST (GuardedXml, TreeIsTheFrameworkParsersTree)
{
    // Malformed texts belong here as well: what counts is that all three strings match, be it a
    // partial tree or "no document". Bytes beyond ASCII are written as hex escapes, and a literal
    // is split where the next letter would be taken as another hex digit, as with \x1c followed by
    // b.
    const char* const cases[] = {
        "<a b=\"1\" c='2'>x<d/>y<e f=\"&lt;&amp;&gt;&quot;&apos;\">z &lt; w</e></a>",
        "<a>\r\nline\rtwo\r\n</a>",
        "<a b=\"one\rtwo\r\nthree\">t</a>",
        "<a b=\"tab\there\nline\">t</a>",
        "<a>&AMP; &Lt; &#65;&#x42;&#x1F600; &#12345678901234;</a>",
        "<a b=\"&Quot;&#67;\">t</a>",
        "<a>one<!-- c -->two <?pi x?> three</a>",
        "<a>  <!-- c -->  </a>",
        "<a> x <!-- c -->  </a>",
        "<a><![CDATA[ <b> & ]]><![CDATA[   ]]></a>",
        "<a b=\"1\" b=\"2\"><c/></a>",
        "<a>\xe3\x80\x80</a>",
        "<a>\x1c</a>",
        "<a> \xe3\x80\x80x</a>",
        "<caf\xc3\xa9 n\xc3\xa4me=\"1\"><x\xe2\x98\x85/></caf\xc3\xa9>",
        "<a\x1c" "b=\"1\"></a>",
        "<a\fb=\"1\"\v>t</a\f>",
        "<!DOCTYPE a PUBLIC \"x\" \"y.dtd\"><a>t</a>",
        "<!DOCTYPE a \"x>y\"><a>t</a>",
        "<!DOCTYPE a \"><b>x</b>\"><c>t</c>",
        "<!DOCTYPE a <b>><a>t</a>",
        "<!-- before --><?pi?><a>t</a><!-- after --><b/>",
        "<a>t</a>trailing <b>",
        "<a><b>unclosed</a>",
        "<a><b></c></a>",
        "<a b=1>t</a>",
        "<a b>t</a>",
        "<a b=\"1\"c=\"2\">t</a>",
        "< a>t</a>",
        "<a/ >",
        "<a/>",
        "<a>t",
        "\xef\xbb\xbf<a>t</a>",
        "text before<a>t</a>",
        "<a>x > y ]]> z</a>",
        "<1a>t</1a>",
        "<a><b>1</b>\n  <b>2</b>\n</a>",
        "<a>&unknown;</a>",
        "<a>&#x;&#;&#xZ;</a>",
        "<HARMONY><Root>C</Root></HARMONY>",
    };

    for (const auto* text : cases)
    {
        const auto trees = treesOf (juce::String::fromUTF8 (text));
        EXPECT_EQ (trees.tree, trees.framework) << text;
        EXPECT_EQ (trees.inPlace, trees.framework) << text;
    }
}

// The same over many texts made from a score by splicing in markup where parsers
// differ, at places chosen by a fixed seed: whatever the guard lets through reads
// as the framework parser's tree.
TEST (GuardedXml, SplicedScoresReadAsTheFrameworkReadsThem)
{
    const juce::String base = score ("<attributes><divisions>2</divisions></attributes>"
                                     "<harmony><root><root-step>C</root-step></root><kind text=\"m7\">minor-seventh</kind></harmony>"
                                     "<direction><direction-type><words font-style=\"italic\">Verse one</words></direction-type></direction>"
                                     "<note><pitch><step>E</step><octave>4</octave></pitch><duration>2</duration></note>");

    // Several pieces are halves, such as <b> without its end or </measure> closing too early, so
    // that many variants are not well-formed and show how each parser recovers.
    const char* const pieces[] = { "&AMP;", "&amp;", "&#x41;", "&#66;", "&lt;", "\r\n", "\r", "\n", " ", "\t", "\f", "\v", "<!--c-->",
                                   "<?p x?>", "<![CDATA[q]]>", "\"", "'", "<", ">", "/", "=", "&", ";", "\xc3\xa9",
                                   "\xc5\xbf", "\xe3\x80\x80", "\x1c", "<b>", "</b>", "<b/>", "</measure>", "x=\"1\"",
                                   "]]>", "-->", "?>", "<!DOCTYPE a>", "&unknown;" };

    // The fixed seed gives the same variants on every run, so a failing one comes up again.
    juce::Random random (20261230);
    // Counts the variants that were really compared, as the loop skips refused ones and could
    // otherwise pass without comparing anything.
    int compared = 0;

    for (int variant = 0; variant < 4000; ++variant)
    {
        auto text = base;

        // Makes one to three splices: nextInt (3) gives 0 to 2, and with a start value of 2 the
        // condition lets 1 and 0 through and stops at -1. A later splice can land inside an
        // earlier one.
        for (int splices = 1 + random.nextInt (3); --splices >= 0;)
        {
            // The + 1 makes the end of the text a possible place too.
            const auto at = random.nextInt (text.length() + 1);
            text = text.substring (0, at) + juce::String::fromUTF8 (pieces[random.nextInt ((int) std::size (pieces))]) + text.substring (at);
        }

        // A refused text would come back as "refused" from both entry points and could not match
        // the framework's tree.
        if (GuardedXml::check (text, scoreLimits) != GuardedXml::Problem::none)
            continue;

        ++compared;
        const auto trees = treesOf (text);
        // Stops at the first difference, unlike the fixed cases above, where every text is worth
        // reporting.
        ASSERT_EQ (trees.tree, trees.framework) << text;
        ASSERT_EQ (trees.inPlace, trees.framework) << text;
    }

    // Nearly every splice leaves a text the guard lets through.
    EXPECT_GT (compared, 2000);
}

// The guard still refuses before either parser runs, whichever would read the text.
TEST (GuardedXml, TreeIsRefusedForWhatTheGuardRefuses)
{
    struct Case { juce::String text; GuardedXml::Problem problem; };

    // An entity declaration is refused in any letter case and even inside a comment. The last row
    // is refused for &x; together with the document type's brackets; without a document type,
    // &unknown; is let through among the tree cases above.
    const Case cases[] = {
        { "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", GuardedXml::Problem::declaresEntities },
        { "<a><!-- <!EnTiTy --></a>", GuardedXml::Problem::declaresEntities },
        { "<a>" + juce::String::repeatedString ("<b>", 300) + "</a>", GuardedXml::Problem::nestsTooDeep },
        { "<a>&<b>;</a>", GuardedXml::Problem::unsafeMarkup },
        { "<a>&amp", GuardedXml::Problem::unsafeMarkup },
        { "<a>&#x", GuardedXml::Problem::unsafeMarkup },
        { "<!DOCTYPE a [ <!ATTLIST a b CDATA \"c\"> ]><a>&x;</a>", GuardedXml::Problem::unsafeMarkup },
    };

    for (const auto& c : cases)
    {
        const auto parsed = GuardedXml::parseTree (c.text, scoreLimits);
        EXPECT_EQ (parsed.problem, c.problem) << c.text;
        EXPECT_EQ (parsed.document, nullptr) << c.text;
        // check has to name the same problem as parseTree, since callers may ask it alone, as the
        // splicing test does.
        EXPECT_EQ (GuardedXml::check (c.text, scoreLimits), c.problem) << c.text;
    }

    // The text <a/> has four bytes against a limit of three. On the next line the 16 bytes are
    // well within 100, so only the flag can be the cause of the refusal.
    EXPECT_EQ (GuardedXml::parseTree ("<a/>", { 3, true }).problem, GuardedXml::Problem::tooLarge);
    EXPECT_EQ (GuardedXml::parseTree ("<!DOCTYPE a><a/>", { 100, false }).problem, GuardedXml::Problem::hasDoctype);

    for (const auto& c : cases)
    {
        // The + 1 takes in the terminating zero, so parseTreeInPlace is also tried on a block that
        // ends in one; treesOf gives it blocks without.
        juce::MemoryBlock bytes (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8() + 1);
        const auto parsed = GuardedXml::parseTreeInPlace (std::move (bytes), scoreLimits, [&c] { return c.text; });
        EXPECT_EQ (parsed.problem, c.problem) << c.text;
        EXPECT_EQ (parsed.document, nullptr) << c.text;
    }
}

// The parser takes the five predefined references in any case, and in a UTF-8 locale
// also with a letter beyond ASCII that upper-cases to one of theirs ('\u017f' is 'S'):
// such a reference is no named one, which a document type's brackets would refuse.
TEST (GuardedXml, ReferencesAreTakenAsTheParserTakesThemInEveryLocale)
{
    struct Case { const char* text; bool refusedInC, refusedInUtf8; };

    // The second and third rows change with the locale because the long s matches the s of apos
    // only in the UTF-8 one; in "C" the reference is an unknown name beside brackets. The fifth
    // row has no document type, so its unknown references pass in both.
    const Case cases[] = {
        { "<!DOCTYPE a [ ]><a b=\"&QUOT;&Apos;\">&AmP; &lT; &Gt; &amp;</a>", false, false },
        { "<!DOCTYPE a [ ]><a>&apo\xc5\xbf;</a>", true, false },
        { "<!DOCTYPE a [ ]><a b=\"&apo\xc5\xbf;\">t</a>", true, false },
        { "<!DOCTYPE a [ ]><a>&amq; &quo; &ap;</a>", true, true },
        { "<a>&AMP&amp; &q\xc3\xbcot; &\xc5\xbft;</a>", false, false },
        { "<a>&am\xc3\xa9; &apos</a>", true, true },
    };

    // Asks for the current locale without changing it. The name is copied because the returned
    // storage may be overwritten by the next setlocale call.
    const juce::String before (std::setlocale (LC_ALL, nullptr));

    for (const auto* locale : { "C", "C.UTF-8" })
    {
        // A system without this locale returns null and keeps the locale it had, so the cases for
        // it are skipped there.
        if (std::setlocale (LC_ALL, locale) == nullptr)
            continue;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (locale) + " " + juce::String::fromUTF8 (c.text));
            const auto trees = treesOf (juce::String::fromUTF8 (c.text));
            // The framework's tree is made in the same locale as the other two, so all three read
            // the letters alike.
            const auto expected = (juce::String (locale) == "C" ? c.refusedInC : c.refusedInUtf8) ? juce::String ("refused")
                                                                                                   : trees.framework;
            EXPECT_EQ (trees.tree, expected);
            EXPECT_EQ (trees.inPlace, expected);
        }
    }

    // The locale belongs to the whole process and would carry over into later tests. The checks
    // above do not return early, so this is reached even when one fails.
    std::setlocale (LC_ALL, before.toRawUTF8());
}

// A text that pugixml refuses once it has changed its bytes is read as it is given
// again, and checked again: a file may have changed since it was checked.
TEST (GuardedXml, TextGivenAgainIsCheckedAgain)
{
    // The end tag </c> does not match <b>, which pugixml reports as an error; the framework's
    // parser still makes a tree of it, as the first row expects.
    const juce::String refusedByPugixml = "<a><b>t</c></a>";

    struct Case { juce::String givenAgain; GuardedXml::Problem problem; const char* tree; };

    // The first row gives the same text again and tests the second reading by itself. In the
    // others the text has changed in between, and the expected problem is that of the new text,
    // though the first bytes had passed.
    const Case cases[] = {
        { refusedByPugixml, GuardedXml::Problem::none, "<a><b>[t]</></>" },
        { "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", GuardedXml::Problem::declaresEntities, "refused" },
        { "<a>" + juce::String::repeatedString ("<b>", 300) + "</a>", GuardedXml::Problem::nestsTooDeep, "refused" },
        { "<a>&<b>;</a>", GuardedXml::Problem::unsafeMarkup, "refused" },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock bytes (refusedByPugixml.toRawUTF8(), refusedByPugixml.getNumBytesAsUTF8());
        const auto parsed = GuardedXml::parseTreeInPlace (std::move (bytes), scoreLimits, [&c] { return c.givenAgain; });
        EXPECT_EQ (parsed.problem, c.problem) << c.givenAgain;
        EXPECT_EQ (describe (parsed), c.tree) << c.givenAgain;
    }
}

// The score's items do not depend on which parser read it: a plain score and the
// same score with a comment in it (which the framework's parser reads) give the same.
TEST (GuardedXml, ScoreItemsAreTheSameThroughEitherParser)
{
    struct Case { const char* name; juce::String content; std::vector<Note> expected; };

    // In the first case a duration of 4 at 2 divisions is two quarters, so G7 falls at 2.0. In the
    // second the line end becomes a single space. In the last the note of duration 2 moves the
    // position to 2.0, and the chord note's 5 does not move it further, or F would land at 7.0.
    const Case cases[] = {
        { "names in any case",
          "<Attributes><DIVISIONS>2</DIVISIONS></Attributes><HARMONY><root><root-step>D</root-step></root><kind>minor</kind></HARMONY>"
          "<Note><Duration>4</Duration></Note><harmony><ROOT><Root-Step>G</Root-Step></ROOT><kind>dominant</kind></harmony>",
          { { 0.0, "Dm", true }, { 2.0, "G7", true } } },
        { "line ends and references in words",
          "<direction><direction-type><words>Fish\r\n&amp; chips</words></direction-type></direction>",
          { { 0.0, "Fish & chips", false } } },
        { "the first of two equal attributes",
          "<harmony><root><root-step>C</root-step></root><kind text=\"maj7\" text=\"x\">major-seventh</kind></harmony>",
          { { 0.0, "Cmaj7", true } } },
        { "a duration after its note's other children, a chord note after",
          "<note><pitch><step>C</step></pitch><type>half</type><duration>2</duration></note>"
          "<note><duration>5</duration><chord/></note><harmony><root><root-step>F</root-step></root><kind>major</kind></harmony>",
          { { 2.0, "F", true } } },
    };

    for (const auto& c : cases)
    {
        const auto plain = MusicXmlImport::importScoreText (score (c.content), "The file a.musicxml");
        const auto withComment = MusicXmlImport::importScoreText (score ("<!-- the framework's parser -->" + c.content),
                                                                  "The file a.musicxml");
        // The notes mean nothing if the import failed, so the test ends here with the import's own
        // message.
        ASSERT_FALSE (plain.failed()) << c.name << ": " << plain.error;
        // Both imports are held against the same expected notes rather than against each other, so
        // an error common to both parsers would show as well.
        EXPECT_EQ (plain.notes, c.expected) << c.name;
        EXPECT_EQ (withComment.notes, c.expected) << c.name;
    }
}
