/*
 * Checks that chord symbols survive MusicXML exchange: through our own export and import, through
 * MuseScore 3 in both directions, and against an independent chord library run in Node. Small
 * hand-written cases pin down the exact harmony elements, while one shared table of symbols feeds
 * the larger round trips. A table symbol becomes a chord note on its own bar, travels through a
 * file in a scratch folder, and is compared by position with the row it came from. The MuseScore
 * tests edit or read the .mscx tree directly, so the helpers translate between note names and
 * MuseScore's pitch numbers. A missing external program is a test failure, not a skip.
 */
#include "TestHelpers.h"
#include "exchange/MusicXmlExport.h"
#include "exchange/MusicXmlImport.h"
#include "interchange/ExternalTools.h"
#include "music/ChordSymbol.h"

#include <functional>

namespace
{
    /** A chord symbol as musicians write it, and where MuseScore 3's own chord naming
        cannot keep it as typed, what it shows instead: in the .mscx it makes of our
        export, and in our import of the MusicXML it writes of a score with that name.
        nullptr: as typed. */
    struct TableSymbol
    {
        const char* typed;
        // Independent of the next field: "C6/9" is stored as "C69" yet still reads back from
        // MuseScore's MusicXML as "C6/9", while "C-7" is stored as typed but comes back as "Cm7".
        const char* museScoreStores;
        const char* museScoreWrites;
    };

    // Row order is significant, because row i is bar i in the scores and entry i in the library's
    // answer, and the tests pair results with rows by that index alone. A new row is picked up by
    // all four tests that use the table, so it must be a symbol ChordSymbol::parse accepts, and
    // the Node library must know it too.
    const TableSymbol table[] = {
        { "C", nullptr, nullptr },              { "Dm", nullptr, nullptr },             { "G7", nullptr, nullptr },
        { "F#m7b5", nullptr, nullptr },         { "Ebmaj7", nullptr, nullptr },         { "Am7", nullptr, nullptr },
        { "Bdim", nullptr, nullptr },           { "Bdim7", nullptr, nullptr },          { "Caug", nullptr, nullptr },
        { "C+", nullptr, nullptr },             { "C6", nullptr, nullptr },             { "Am6", nullptr, nullptr },
        { "C6/9", "C69", nullptr },           { "Cm6/9", "Cm69", nullptr },          { "Csus4", nullptr, nullptr },
        { "Dsus2", nullptr, nullptr },          { "G7sus4", nullptr, nullptr },         { "C9sus4", nullptr, nullptr },
        { "C7sus2", nullptr, nullptr },         { "Csus4add9", nullptr, nullptr },      { "Cadd9", nullptr, nullptr },
        { "Cmadd9", nullptr, nullptr },         { "Dm(add9)", nullptr, nullptr },       { "C9", nullptr, nullptr },
        { "Cm9", nullptr, nullptr },            { "Fmaj9", nullptr, nullptr },          { "C11", nullptr, nullptr },
        { "Cm11", nullptr, nullptr },           { "A13", nullptr, nullptr },            { "Cmaj13", nullptr, nullptr },
        { "F13#11", nullptr, nullptr },         { "Cmaj7#11", nullptr, nullptr },       { "C7b9", nullptr, nullptr },
        { "A7#9", nullptr, nullptr },           { "Bb7b9", nullptr, nullptr },          { "C7b9#9", nullptr, nullptr },
        { "D7(b9)", nullptr, nullptr },         { "C7(#11)", nullptr, nullptr },        { "G7(b9#11)", nullptr, nullptr },
        { "G7(b9,#11)", "G7(b9#11)", "G7(b9#11)" },     { "Bb7b5", nullptr, nullptr },          { "E7#5", nullptr, nullptr },
        { "G7alt", "G7b5#5b9#9", nullptr },          { "C+maj7", "Cmaj7#5", "C+" },         { "Cmaj7sus4", nullptr, nullptr },
        { "Ebmaj7sus4", nullptr, nullptr },     { "Cm(maj7)", nullptr, nullptr },       { "AmMaj7", nullptr, nullptr },
        { "C7no3", nullptr, nullptr },          { "Cno5", nullptr, nullptr },           { "E5", nullptr, nullptr },
        { "C-7", nullptr, "Cm7" },            { "C/E", nullptr, nullptr },            { "Am7/G", nullptr, nullptr },
        { "D/F#", nullptr, nullptr },           { "F#m7b5/C", nullptr, nullptr },       { "Bb/D", nullptr, nullptr },
    };

    // Places row i at beat 4 * i, which under fourFour() gives one chord per bar. The position
    // uses the size before the new note is added, so the first chord lands on beat 0, the second
    // on 4 and the third on 8.
    std::vector<Note> tableInBars()
    {
        std::vector<Note> notes;

        for (const auto& s : table)
            notes.push_back ({ 4.0 * (double) notes.size(), s.typed, true });

        return notes;
    }

    // Four beats to the bar must agree with the spacing of 4.0 between the notes the tests build;
    // another metre would break the one chord per bar layout.
    TransportSnapshot fourFour()
    {
        TransportSnapshot t;
        t.bpm = 120.0;
        t.timeSigNumerator = 4;
        t.timeSigDenominator = 4;
        return t;
    }

    /** MuseScore's tonal pitch class (F = 13, C = 14, G = 15, ...) and a note name. */
    juce::String nameOfTpc (int tpc)
    {
        // The numbers run along the line of fifths, so seven steps keep the letter and add one
        // accidental. For 20, fromF is 7, sharps is 1 and the index is 0, giving "F#".
        const auto fromF = tpc - 13;
        // Integer division truncates towards zero, so negative distances are rounded down by hand
        // to keep the letter index within 0 to 6. For 12, fromF is -1, sharps is -(7 / 7) = -1 and
        // the index is -1 + 7 = 6, giving "Bb"; plain -1 / 7 would be 0 and index before the
        // string.
        const auto sharps = fromF >= 0 ? fromF / 7 : -((6 - fromF) / 7);
        return juce::String::charToString ((juce::juce_wchar) "FCGDAEB"[fromF - 7 * sharps])
               + juce::String::repeatedString (sharps < 0 ? "b" : "#", std::abs (sharps));
    }

    // The inverse of nameOfTpc. "Eb" has letter index 5 and one flat, so 13 + 5 - 7 = 11; "F#"
    // gives 13 + 0 + 7 = 20. The name must start with an upper-case letter from A to G, with only
    // accidentals after it.
    int tpcOfName (const juce::String& name)
    {
        const auto letter = juce::String ("FCGDAEB").indexOfChar (name[0]);
        return 13 + letter + 7 * (name.retainCharacters ("#").length() - name.substring (1).retainCharacters ("b").length());
    }

    // Returns an empty File after recording the failure, so a caller has to test for that before
    // using the path.
    juce::File museScore()
    {
        const auto mscore = ExternalTools::findOnPath ("mscore3");

        if (mscore == juce::File())
            ADD_FAILURE() << "mscore3 is not on PATH; tools/setup.sh installs Debian's musescore3";

        return mscore;
    }

    /** Converts a score headless with MuseScore 3; false, with a failure, when it wrote nothing. */
    bool convert (const juce::File& mscore, const juce::File& from, const juce::File& to)
    {
        // MuseScore picks the output format from the extension of the target, so this one call
        // makes both .mscx and .musicxml. The offscreen platform lets Qt start without a display.
        const auto run = ExternalTools::run ({ "env", "QT_QPA_PLATFORM=offscreen", mscore.getFullPathName(),
                                               "-o", to.getFullPathName(), from.getFullPathName() });
        // These two checks only record failures and let the function go on. The return value
        // depends solely on the file existing, so callers can still inspect a result when
        // MuseScore complained.
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_FALSE (run.output.contains ("Error")) << run.output;   // it checks MusicXML against the schema

        if (! to.existsAsFile())
            ADD_FAILURE() << "MuseScore wrote nothing: " << run.output;

        return to.existsAsFile();
    }

    /** The notes exported and converted by MuseScore 3 into its own format; nothing, with a failure, when that fails. */
    std::unique_ptr<juce::XmlElement> museScoreScoreOf (const std::vector<Note>& notes, const ExternalTools::ScratchFolder& scratch)
    {
        const auto mscore = museScore();
        const auto exported = scratch.file ("export.musicxml"), converted = scratch.file ("export.mscx");
        const auto written = MusicXmlExport::exportFile (notes, fourFour(), exported);
        // Non-fatal on purpose of the return type: GoogleTest's ASSERT macros need a function
        // returning void, so failures are recorded here and the caller is told through a null
        // result.
        EXPECT_TRUE (written.wasOk()) << written.getErrorMessage();

        // The order matters: the short circuit starts MuseScore only when it was found and the
        // export has been written.
        if (mscore == juce::File() || ! written.wasOk() || ! convert (mscore, exported, converted))
            return {};

        // A file that exists but does not parse yields a null pointer and a recorded failure, so
        // callers handle it by the same null test as a failed conversion.
        auto mscx = juce::parseXML (converted);
        EXPECT_NE (mscx, nullptr);
        return mscx;
    }

    /** Every <Harmony> of the first staff of a .mscx document, in order. */
    std::vector<juce::XmlElement*> harmoniesOf (juce::XmlElement& mscx)
    {
        // The pointers refer to elements owned by the document passed in. They stay valid only
        // while that document lives and the elements are not removed, and writing through them
        // changes the document itself.
        std::vector<juce::XmlElement*> found;
        auto* score = mscx.getChildByName ("Score");
        // Looks only at direct children of Score, so a Staff element nested deeper, such as inside
        // a part description, is not taken for the music.
        auto* staff = score != nullptr ? score->getChildByName ("Staff") : nullptr;

        // Harmonies sit at varying depth below measures and voices, so the search is recursive and
        // depth first, which keeps document order. It is a std::function because the lambda has to
        // call itself by name.
        const std::function<void (juce::XmlElement&)> walk = [&] (juce::XmlElement& e)
        {
            for (auto* child : e.getChildIterator())
            {
                if (child->hasTagName ("Harmony"))
                    found.push_back (child);
                else
                    walk (*child);
            }
        };

        if (staff != nullptr)
            walk (*staff);

        return found;
    }

    /** The chord a MuseScore <Harmony> shows: root, stored name and bass. */
    juce::String shownChord (const juce::XmlElement& harmony)
    {
        // A harmony without a root shows its name alone, which is how "Chorus" comes out without a
        // note letter in front. Testing for the child first is essential, since a missing text
        // would read as 0 and be turned into a bogus note name.
        auto shown = harmony.getChildByName ("root") != nullptr ? nameOfTpc (harmony.getChildElementAllSubText ("root", {}).getIntValue())
                                                                : juce::String();
        shown << harmony.getChildElementAllSubText ("name", {});

        if (harmony.getChildByName ("base") != nullptr)
            shown << "/" << nameOfTpc (harmony.getChildElementAllSubText ("base", {}).getIntValue());

        return shown;
    }

    /** A symbol of the table as root, name and bass of a MuseScore <Harmony>. */
    void setHarmony (juce::XmlElement& harmony, const juce::String& typed)
    {
        const auto chord = ChordSymbol::parse (typed);
        ASSERT_TRUE (chord.has_value()) << typed;
        harmony.deleteAllChildElements();

        // The parser decides whether a slash introduces a bass, because the slash in "C6/9"
        // belongs to the quality. Only for a true slash bass is the text after the last "/" taken.
        const auto bassText = chord->hasSlashBass ? typed.fromLastOccurrenceOf ("/", false, false) : juce::String();
        // The root is what remains once quality, bass and slash are taken off the end. "F#m7b5/C"
        // has 8 characters, minus 4 for "m7b5" and 2 for "/C", which leaves "F#". This relies on
        // quality holding the characters exactly as typed.
        const auto rootText = typed.substring (0, typed.length() - chord->quality.length() - (bassText.isEmpty() ? 0 : bassText.length() + 1));
        harmony.createNewChildElement ("root")->addTextElement (juce::String (tpcOfName (rootText)));
        harmony.createNewChildElement ("name")->addTextElement (chord->quality);

        if (bassText.isNotEmpty())
            harmony.createNewChildElement ("base")->addTextElement (juce::String (tpcOfName (bassText)));
    }
}

//==============================================================================
TEST (MusicXmlHarmonyExport, KindAndDegreesThatNameTheSymbolAsTyped)
{
    struct Case { const char* chord; const char* expected; };

    // Kind (with its attributes) and degrees as value, alter and type.
    const Case cases[] = {
        { "Csus4add9",  "suspended-fourth 9/0/add" },
        { "C9sus4",     "suspended-fourth 7/0/add 9/0/add" },
        { "Cmaj7sus4",  "major-seventh 3/0/subtract 4/0/add" },
        { "C+maj7",     "major-seventh 5/1/alter" },
        { "C7alt",      "dominant 5/-1/alter 5/1/add 9/-1/add 9/1/add" },
        { "C7no3",      "dominant 3/0/subtract" },
        { "Cno5",       "major 5/0/subtract" },
        { "C6/9",       "major-sixth 9/0/add" },
        { "C7(b9)",     "dominant[parentheses-degrees=yes] 9/-1/add" },
        { "C7(b9,#11)", "dominant[parentheses-degrees=yes] 9/-1/add 11/1/add" },
        { "Dm(add9)",   "minor[parentheses-degrees=yes] 9/0/add" },
        { "C11",        "dominant-11th" },
        { "Fadd11",     "major 11/0/add" },
        { "Cm(maj7)",   "major-minor" },
    };

    for (const auto& c : cases)
    {
        const auto harmony = MusicXmlExport::harmonyElement (c.chord);
        auto* kind = harmony->getChildByName ("kind");
        ASSERT_NE (kind, nullptr) << c.chord;

        // Flattens the element into one comparable string with the kind first and the degrees in
        // document order, so a change of degree order fails too. "C7no3" becomes "dominant
        // 3/0/subtract".
        juce::StringArray parts { kind->getAllSubText() };

        if (kind->hasAttribute ("parentheses-degrees"))
            parts.set (0, parts[0] + "[parentheses-degrees=" + kind->getStringAttribute ("parentheses-degrees") + "]");

        for (auto* degree : harmony->getChildWithTagNameIterator ("degree"))
            parts.add (degree->getChildElementAllSubText ("degree-value", {}) + "/" + degree->getChildElementAllSubText ("degree-alter", {})
                       + "/" + degree->getChildElementAllSubText ("degree-type", {}));

        EXPECT_EQ (parts.joinIntoString (" "), c.expected) << c.chord;
        // Whatever the kind and degrees say, the text attribute must carry the quality as typed,
        // which is what lets a reader restore the spelling. The parse result is dereferenced
        // directly, so a case added here must be a symbol the model can parse.
        EXPECT_EQ (kind->getStringAttribute ("text"), ChordSymbol::parse (c.chord)->quality) << c.chord;
    }
}

TEST (MusicXmlHarmonyExport, TextTheModelCannotReadHasNoRootBeforeIt)
{
    // "H7" and "Cfoo" look like chords but are not ones the model reads; "Cfoo" in particular must
    // not be split into a root C and a leftover.
    for (const auto* text : { "Chorus", "H7", "Cfoo", "Xyz" })
    {
        const auto harmony = MusicXmlExport::harmonyElement (text);
        EXPECT_EQ (harmony->getChildByName ("root"), nullptr) << text;
        ASSERT_NE (harmony->getFirstChildElement(), nullptr) << text;
        // MusicXML wants a root or a function ahead of the kind, so an empty function fills that
        // place without claiming any note.
        EXPECT_TRUE (harmony->getFirstChildElement()->hasTagName ("function")) << text;
        EXPECT_EQ (harmony->getFirstChildElement()->getAllSubText(), "") << text;
        EXPECT_EQ (harmony->getChildElementAllSubText ("kind", {}), "other") << text;
        EXPECT_EQ (harmony->getChildByName ("kind")->getStringAttribute ("text"), text) << text;
        EXPECT_EQ (MusicXmlImport::chordText (*harmony), text) << text;
    }

    // Without even a function, as some programs write it, the text is still the chord's; a kind alone names nothing.
    EXPECT_EQ (MusicXmlImport::chordText (*juce::parseXML ("<harmony><kind text=\" Chorus \">other</kind></harmony>")), "Chorus");
    // Here the kind is a real chord type, so "m" is a quality lacking its root and must not be
    // passed off as free text the way "Chorus" is.
    EXPECT_EQ (MusicXmlImport::chordText (*juce::parseXML ("<harmony><kind text=\"m\">minor</kind></harmony>")), "");
}

TEST (MusicXmlHarmonyImport, CommonSpellingsReadAsMusiciansWriteThem)
{
    struct Case { const char* kind; juce::String rest; const char* expected; };

    // The alter value of an added seventh counts from the minor seventh of a dominant chord: 7
    // with alter 1 is a major seventh and gives "maj7sus4", while 7 with alter 0 gives "7sus4".
    const auto degree = [] (int value, int alter, const char* type)
    {
        return "<degree><degree-value>" + juce::String (value) + "</degree-value><degree-alter>" + juce::String (alter)
               + "</degree-alter><degree-type>" + type + "</degree-type></degree>";
    };

    // The kind's text decides the spelling only when it agrees with the kind: "-7" is kept for a
    // minor seventh, but "9" on a dominant is dropped in favour of "Eb7". Without a usable text
    // the name is built from kind and degrees. For inversions, Ebm7 is Eb, Gb, Bb, Db, so the
    // third inversion puts Db in the bass; inversion 0 leaves the root there and adds no slash.
    const Case cases[] = {
        { "<kind text=\"sus4\">suspended-fourth</kind>", degree (7, 1, "add"), "Ebmaj7sus4" },
        { "<kind>suspended-fourth</kind>", degree (7, 1, "add") + degree (9, 0, "add"), "Ebmaj9sus4" },
        { "<kind>augmented</kind>", degree (7, 1, "add"), "Eb+maj7" },
        { "<kind>major</kind>", degree (7, 1, "add"), "Ebmaj7" },
        { "<kind>minor</kind>", degree (7, 1, "add"), "Ebm(maj7)" },
        { "<kind>dominant</kind>", degree (3, 0, "subtract"), "Eb7no3" },
        { "<kind>major</kind>", degree (5, 0, "subtract"), "Ebno5" },
        { "<kind text=\"maj7\">major-seventh</kind>", degree (3, 0, "subtract") + degree (4, 0, "add"), "Ebmaj7sus4" },
        { "<kind text=\"6\">major-sixth</kind>", degree (9, 0, "add"), "Eb6/9" },
        { "<kind>minor-sixth</kind>", degree (9, 0, "add"), "Ebm6/9" },
        { "<kind text=\"7\">dominant</kind>", degree (5, -1, "alter") + degree (5, 1, "add") + degree (9, -1, "add") + degree (9, 1, "add"), "Eb7alt" },
        { "<kind text=\"7\" parentheses-degrees=\"yes\">dominant</kind>", degree (9, -1, "add") + degree (11, 1, "add"), "Eb7(b9#11)" },
        { "<kind text=\"mMaj7\">major-minor</kind>", {}, "EbmMaj7" },
        { "<kind text=\"mmaj7\" parentheses-degrees=\"yes\">major-minor</kind>", {}, "Ebm(maj7)" },
        { "<kind use-symbols=\"yes\">augmented</kind>", {}, "Eb+" },
        { "<kind text=\"-7\">minor-seventh</kind>", {}, "Eb-7" },
        { "<kind text=\"7sus4\">suspended-fourth</kind>", degree (7, 0, "add"), "Eb7sus4" },
        { "<kind text=\"9\">dominant</kind>", {}, "Eb7" },                       // a text that is another chord is not it
        { "<kind text=\"/G\">major</kind>", {}, "Eb" },                          // nor one with a bass of its own
        // The n-th chord tone above the root is the bass of the n-th inversion.
        { "<kind>major</kind>", "<inversion>1</inversion>", "Eb/G" },
        { "<kind>minor-seventh</kind>", "<inversion>3</inversion>", "Ebm7/Db" },
        { "<kind>diminished-seventh</kind>", "<inversion>3</inversion>", "Ebdim7/C" },
        { "<kind>major</kind>", "<inversion>0</inversion>", "Eb" },
        { "<kind>major</kind>", "<inversion>7</inversion>", "Eb" },                // no such chord tone
    };

    for (const auto& c : cases)
    {
        // All cases share the root Eb, an E altered by -1, so the expected names also show that
        // the alteration reaches the root and the bass.
        const auto element = juce::parseXML ("<harmony><root><root-step>E</root-step><root-alter>-1</root-alter></root>"
                                             + juce::String (c.kind) + c.rest + "</harmony>");
        ASSERT_NE (element, nullptr) << c.kind;
        const auto symbol = MusicXmlImport::chordText (*element);
        EXPECT_EQ (symbol, c.expected) << c.kind << c.rest;

        // What it reads is a chord the model knows, so it transposes and sounds.
        EXPECT_TRUE (ChordSymbol::parse (symbol).has_value()) << symbol;
        // Moving by 2 has to change the root's name, so an unchanged string would mean the symbol
        // was not transposed at all.
        EXPECT_NE (ChordSymbol::transpose (symbol, 2), symbol) << symbol;
    }

    // A root without a root-alter counts as natural, and the bass is spelled as a third above A,
    // so C# and not Db.
    const auto cWithInversion = juce::parseXML ("<harmony><root><root-step>A</root-step></root><kind>major</kind><inversion>1</inversion></harmony>");
    EXPECT_EQ (MusicXmlImport::chordText (*cWithInversion), "A/C#");
}

TEST (MusicXmlHarmonyExport, EverySymbolOfTheTableReadsBackThroughOurImportAsTyped)
{
    ExternalTools::ScratchFolder scratch;
    const auto file = scratch.file ("table.musicxml");
    const auto notes = tableInBars();
    const auto written = MusicXmlExport::exportFile (notes, fourFour(), file);
    ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();

    const auto result = MusicXmlImport::importFile (file);
    EXPECT_EQ (result.error, "");
    // Compares whole notes, not just their text, so position and the chord flag must survive as
    // well. No alternative spellings are allowed here, unlike in the MuseScore tests.
    EXPECT_EQ (result.notes, notes);
}

TEST (MusicXmlHarmonyExport, MuseScoreStoresEverySymbolAsTyped)
{
    ExternalTools::ScratchFolder scratch;
    auto notes = tableInBars();
    // Appended after the table so that index i still means row i for the chords before it.
    notes.push_back ({ 4.0 * (double) notes.size(), "Chorus", true });   // text the model cannot read: no root shown
    const auto mscx = museScoreScoreOf (notes, scratch);

    if (mscx == nullptr)
        return;

    const auto harmonies = harmoniesOf (*mscx);
    // Fatal because the loop below indexes both sequences together; one lost or extra harmony
    // would shift every later comparison.
    ASSERT_EQ (harmonies.size(), std::size (table) + 1);

    for (size_t i = 0; i < std::size (table); ++i)
    {
        const auto& s = table[i];
        EXPECT_EQ (shownChord (*harmonies[i]), s.museScoreStores != nullptr ? s.museScoreStores : s.typed) << s.typed;
    }

    EXPECT_EQ (shownChord (*harmonies.back()), "Chorus");
}

TEST (MusicXmlHarmonyImport, WhatMuseScoreWritesReadsAsTyped)
{
    ExternalTools::ScratchFolder scratch;
    const auto typed = scratch.file ("typed.mscx"), written = scratch.file ("typed.musicxml");

    // A score of MuseScore's own with one chord a bar, each then named as the table types it.
    std::vector<Note> bars;

    // Each bar starts as a plain "C" only to obtain a valid .mscx with a harmony in every bar. The
    // names under test are put in afterwards, so our exporter's kinds and degrees for them play no
    // part in what MuseScore writes.
    for (size_t i = 0; i < std::size (table); ++i)
        bars.push_back ({ 4.0 * (double) i, "C", true });

    const auto mscx = museScoreScoreOf (bars, scratch);

    if (mscx == nullptr)
        return;

    const auto harmonies = harmoniesOf (*mscx);
    ASSERT_EQ (harmonies.size(), std::size (table));

    // Edits the tree that mscx owns, so the writeTo below saves the renamed chords. The names must
    // all be set before that call.
    for (size_t i = 0; i < harmonies.size(); ++i)
        setHarmony (*harmonies[i], table[i].typed);

    ASSERT_TRUE (mscx->writeTo (typed));

    // The second conversion goes the other way, from the edited .mscx to MusicXML. convert has
    // already recorded the failure when it returns false, so leaving quietly is enough.
    if (! convert (museScore(), typed, written))
        return;

    const auto result = MusicXmlImport::importFile (written);
    EXPECT_EQ (result.error, "");
    ASSERT_EQ (result.notes.size(), std::size (table));

    for (size_t i = 0; i < result.notes.size(); ++i)
    {
        const auto& s = table[i];
        // Falls back to the typed symbol unless the row names a difference: "C+maj7" is expected
        // as "C+", because that is what our import makes of MuseScore's file.
        EXPECT_EQ (result.notes[i].text, s.museScoreWrites != nullptr ? s.museScoreWrites : s.typed) << s.typed;
        EXPECT_TRUE (result.notes[i].chord) << s.typed;
    }
}

TEST (ChordSymbolAgainstALibrary, TheTableHasTheTonesOfTheNpmChordParser)
{
    const auto node = ExternalTools::findOnPath ("node");
    ASSERT_NE (node, juce::File()) << "node is not on PATH; tools/setup.sh installs it";

    ExternalTools::ScratchFolder scratch;
    const auto symbolsFile = scratch.file ("symbols.json");
    juce::Array<juce::var> symbols;

    for (const auto& s : table)
        symbols.add (juce::String (s.typed));

    // The symbols travel in a JSON file, in table order, and only the file's path goes on the
    // command line.
    ASSERT_TRUE (symbolsFile.replaceWithText (juce::JSON::toString (symbols, true)));
    const auto run = ExternalTools::run ({ node.getFullPathName(), ExternalTools::scriptFolder().getChildFile ("chord_tones.js").getFullPathName(),
                                           symbolsFile.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The whole output of the script is parsed as one JSON array, so anything else it printed
    // would break the parse.
    const auto library = juce::JSON::parse (run.output);
    ASSERT_TRUE (library.isArray()) << run.output;
    ASSERT_EQ (library.size(), (int) std::size (table));

    for (int i = 0; i < library.size(); ++i)
    {
        const auto& theirs = library[i];
        const auto typed = theirs["symbol"].toString();
        // Confirms that the answer is for the same row, since the size check alone would not
        // notice a changed order.
        ASSERT_EQ (typed, table[i].typed);
        // Must come before the tones are read, because the array pointer below is dereferenced
        // without a further test.
        ASSERT_FALSE (theirs.hasProperty ("error")) << typed << ": " << theirs["error"].toString();

        const auto ours = ChordSymbol::parse (typed);
        ASSERT_TRUE (ours.has_value()) << typed;

        std::vector<int> ourTones, theirTones;

        // Reduces each tone to a pitch class. A root of 9 with intervals 0, 3, 7 and 10 gives 9,
        // 0, 4 and 7, which sort to 0, 4, 7, 9.
        for (const auto interval : ours->intervals)
            ourTones.push_back ((ours->root + interval) % 12);

        for (const auto& tone : *theirs["tones"].getArray())
            theirTones.push_back ((int) tone);

        // Only our side is sorted, so the script has to deliver its tones in ascending order.
        // Repeated tones are not merged, so they count in the comparison.
        std::sort (ourTones.begin(), ourTones.end());
        EXPECT_EQ (ourTones, theirTones) << typed;
        // Root and bass are compared separately because the tones cannot tell them apart: C6 and
        // Am7 both consist of C, E, G and A.
        EXPECT_EQ (ours->root, (int) theirs["root"]) << typed;
        EXPECT_EQ (ours->bass, (int) theirs["bass"]) << typed;
    }
}
