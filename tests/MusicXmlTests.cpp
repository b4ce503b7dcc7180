/*
 * Checks the MusicXML import and export with GoogleTest, from single chord elements up to whole
 * files and round trips through MuseScore 3. The small builders at the top nest as strings, note
 * inside measure inside part inside partwise, and the importer's notes or error text are compared
 * with a table. The export tests turn lists of Note into an element, bars or a file, and pass
 * files back to the importer or on to mscore3, which must be on PATH. Positions are in quarter
 * notes throughout, while durations and offsets in the XML count in divisions of a quarter.
 */
#include "TestHelpers.h"
#include "exchange/ExchangeFormat.h"
#include "exchange/Interchange.h"
#include "exchange/MusicXmlExport.h"
#include "exchange/MusicXmlImport.h"
#include "interchange/ExternalTools.h"

#include <map>

namespace
{
    // The importer opens its errors with the name its caller passes in, so the refusal tests check
    // that a message starts with this phrase.
    const juce::String testFile = "The file /songs/test.musicxml";

    // The part list declares P1 and P2 even where the parts passed in hold just one of them. A
    // part built for this score therefore needs one of these two ids, and P1 is the default.
    juce::String partwise (const juce::String& parts)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\"><part-list>"
               "<score-part id=\"P1\"><part-name>A</part-name></score-part>"
               "<score-part id=\"P2\"><part-name>B</part-name></score-part></part-list>" + parts + "</score-partwise>";
    }

    juce::String part (const juce::String& measures, const char* id = "P1")
    {
        return juce::String ("<part id=\"") + id + "\">" + measures + "</part>";
    }

    // The measure carries neither a number nor a time signature, so a score built from it gets its
    // bar lengths from the durations inside. A signature, where a test wants one, goes into the
    // content.
    juce::String measure (const juce::String& content)
    {
        return "<measure>" + content + "</measure>";
    }

    // The extra markup goes before the pitch, where MusicXML puts <grace/> and <chord/>. The
    // duration counts in divisions: note (4) lasts four quarters after divisions (1), but two
    // after divisions (2).
    juce::String note (int duration, const juce::String& extra = {})
    {
        return "<note>" + extra + "<pitch><step>C</step><octave>4</octave></pitch><duration>" + juce::String (duration) + "</duration></note>";
    }

    juce::String divisions (int d)
    {
        return "<attributes><divisions>" + juce::String (d) + "</divisions></attributes>";
    }

    /** A <harmony> with root "Bb" written as step B and alter -1. */
    juce::String harmony (const juce::String& root, const char* kind = "major", const juce::String& extra = {})
    {
        // The comparison is case-sensitive, so the root "B" stays a natural, while "Bb" gives step
        // B with alter -1 and "F#" gives step F with alter 1. A single accidental is all this
        // handles; the double flat in the chord table is written out by hand.
        const auto alter = root.endsWith ("b") ? "<root-alter>-1</root-alter>" : root.endsWith ("#") ? "<root-alter>1</root-alter>" : "";
        return "<harmony><root><root-step>" + root.substring (0, 1) + "</root-step>" + alter + "</root><kind>" + kind + "</kind>"
               + extra + "</harmony>";
    }

    // The extra markup follows the direction-type, which is where an <offset> belongs.
    juce::String words (const juce::String& text, const juce::String& extra = {})
    {
        return "<direction><direction-type><words>" + text + "</words></direction-type>" + extra + "</direction>";
    }

    // The error check does not end the test, so the caller still compares the notes and a failure
    // shows both the message and what was read.
    std::vector<Note> imported (const juce::String& xml)
    {
        const auto result = MusicXmlImport::importScoreText (xml, testFile);
        EXPECT_EQ (result.error, "");
        return result.notes;
    }

    // An empty string is a proper result, for a harmony that names no root. Markup that does not
    // parse therefore gets a text of its own, so that a slip in a test's XML can't pass for it.
    juce::String chordOf (const juce::String& harmonyXml)
    {
        const auto element = juce::parseXML (harmonyXml);
        return element != nullptr ? MusicXmlImport::chordText (*element) : "(not XML)";
    }

    TransportSnapshot transportIn (int numerator, int denominator, double bpm = 120.0)
    {
        TransportSnapshot t;
        t.bpm = bpm;
        t.timeSigNumerator = numerator;
        t.timeSigDenominator = denominator;
        return t;
    }

    juce::MemoryBlock zipOf (const std::vector<std::pair<juce::String, juce::String>>& entries)
    {
        // The builder takes ownership of the streams it is given. Each stream keeps its own copy
        // of the text (the last argument, true), so the entries need not outlive the call that
        // adds them.
        juce::ZipFile::Builder builder;

        for (const auto& [path, text] : entries)
            builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 9, path,
                              juce::Time (2024, 0, 1, 12, 0));   // zip dates start in 1980

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    juce::String container (const juce::String& scorePath)
    {
        return "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"" + scorePath
               + "\" media-type=\"application/vnd.recordare.musicxml+xml\"/></rootfiles></container>";
    }

    // The smallest score with something to import: one 4-quarter measure that yields a single
    // item, the chord "Dm" at 0.0. The tests of archives look for exactly that item. It is built
    // from the helpers above, so it has to stay below them.
    const juce::String smallScore = partwise (part (measure (divisions (1) + harmony ("D", "minor") + note (4))));

    /** What MuseScore made of the score: each chord and text at its position in quarter notes. */
    struct ScoreItem
    {
        double ppq;
        juce::String what;   ///< "chord <root pitch class> <name> [/ <bass pitch class>]" or "text <text>"

        // Positions are compared exactly, without a tolerance. That works for the tables of
        // expected items because their positions, such as 2.25 or 7.75, are sums of halves of a
        // quarter that a double holds exactly; positions off that grid are compared with
        // EXPECT_NEAR instead.
        bool operator== (const ScoreItem& o) const { return juce::exactlyEqual (ppq, o.ppq) && what == o.what; }
    };

    // GoogleTest finds this overload through the namespace of ScoreItem and uses it when a
    // comparison fails. Without it the items would be printed as raw bytes.
    void PrintTo (const ScoreItem& item, std::ostream* os) { *os << "{" << item.ppq << ", " << item.what.toStdString() << "}"; }

    /** MuseScore's tonal pitch class (C = 14, G = 15, F = 13, ...) as a pitch class. */
    int pitchClassOfTpc (int tpc) { return (((tpc - 14) * 7) % 12 + 12) % 12; }

    // The length of a MuseScore rest or chord in quarter notes. The caller passes the length of
    // the bar, since a rest of type "measure" has none of its own.
    double quartersOf (const juce::String& durationType, int dots, double measureLength)
    {
        static const std::map<juce::String, double> lengths {
            { "whole", 4.0 }, { "half", 2.0 }, { "quarter", 1.0 }, { "eighth", 0.5 }, { "16th", 0.25 },
            { "32nd", 0.125 }, { "64th", 0.0625 }, { "128th", 0.03125 }, { "256th", 0.015625 },
        };

        if (durationType == "measure")
            return measureLength;

        const auto found = lengths.find (durationType);

        // A type outside the table fails the test but adds no time, so the walk goes on and the
        // positions after it come out too early. Read this failure before any that follow it.
        if (found == lengths.end())
        {
            ADD_FAILURE() << "unexpected duration type " << durationType;
            return 0.0;
        }

        // Each dot adds half of what the one before it added: no dot gives a factor of 1, one dot
        // 1.5 and two dots 1.75. A dotted quarter is thus 1.5 quarters long.
        return found->second * (2.0 - std::pow (0.5, dots));
    }

    // The text is a fraction of a whole note, hence the 4: "3/8" becomes 1.5 quarters and "-1/8"
    // becomes -0.5. It needs its slash, since a divisor that is not there reads as 0.
    double fractionOf (const juce::String& text)
    {
        return text.upToFirstOccurrenceOf ("/", false, false).getDoubleValue()
               / text.fromFirstOccurrenceOf ("/", false, false).getDoubleValue() * 4.0;
    }

    /** Walks a MuseScore 3 .mscx file's first staff: measures, voices, rests and the chords and texts between them. */
    std::vector<ScoreItem> itemsOfMscx (const juce::File& mscx)
    {
        std::vector<ScoreItem> items;
        const auto document = juce::parseXML (mscx);
        auto* score = document != nullptr ? document->getChildByName ("Score") : nullptr;
        auto* staff = score != nullptr ? score->getChildByName ("Staff") : nullptr;

        // Covers a file that does not parse as well as one without a score or a staff, as both
        // pointers above pass a null on. The empty list then fails the caller's comparison too.
        if (staff == nullptr)
        {
            ADD_FAILURE() << "no staff in " << mscx.getFullPathName();
            return items;
        }

        // Both values live outside the loop over the measures: the start adds up from bar to bar,
        // and a signature stays in force until the next TimeSig. 4/4 holds until one is met.
        double measureStart = 0.0, signatureLength = 4.0;

        for (auto* measureElement : staff->getChildWithTagNameIterator ("Measure"))
        {
            double measureLength = -1.0;

            // Each voice starts again at the beginning of its measure, so the voices lie over one
            // another instead of following on.
            for (auto* voice : measureElement->getChildWithTagNameIterator ("voice"))
            {
                // A location moves back as well as on: the measure lasts as far as the voice reached.
                double tick = measureStart, reach = measureStart;

                for (auto* e : voice->getChildIterator())
                {
                    // The signature as a length in quarters: 6/8 gives 6 * 4 / 8 = 3. It has to be
                    // read before the rests of its bar, because a full-measure rest takes its
                    // length from here unless the measure has a "len" of its own.
                    if (e->hasTagName ("TimeSig"))
                        signatureLength = e->getChildElementAllSubText ("sigN", {}).getDoubleValue() * 4.0
                                          / e->getChildElementAllSubText ("sigD", {}).getDoubleValue();
                    else if (e->hasTagName ("Harmony"))
                    {
                        // The root is stored as a tonal pitch class, a place in the circle of
                        // fifths, and is turned into semitones above C: Bb is 12, so (12 - 14) * 7
                        // = -14, which wraps round to 10. A plain major chord has an empty name,
                        // so its text ends in a space, as in "chord 0 ".
                        auto what = "chord " + juce::String (pitchClassOfTpc (e->getChildElementAllSubText ("root", {}).getIntValue()))
                                    + " " + e->getChildElementAllSubText ("name", {});

                        if (e->getChildByName ("base") != nullptr)
                            what << " / " << pitchClassOfTpc (e->getChildElementAllSubText ("base", {}).getIntValue());

                        // A chord or text takes no time itself. It stands at the point that the
                        // rests and locations before it have reached.
                        items.push_back ({ tick, what });
                    }
                    else if (e->hasTagName ("StaffText") || e->hasTagName ("RehearsalMark") || e->hasTagName ("SystemText"))
                        items.push_back ({ tick, "text " + e->getChildElementAllSubText ("text", {}) });
                    else if (e->hasTagName ("Rest") || e->hasTagName ("Chord"))
                        tick += quartersOf (e->getChildElementAllSubText ("durationType", {}),
                                            e->getChildElementAllSubText ("dots", "0").getIntValue(),
                                            measureElement->hasAttribute ("len") ? fractionOf (measureElement->getStringAttribute ("len"))
                                                                                 : signatureLength);
                    else if (e->hasTagName ("location"))
                        tick += fractionOf (e->getChildElementAllSubText ("fractions", {}));

                    // Taken after each element, because a location with a negative fraction may
                    // move the position back. A voice that goes 4 quarters on and then 1 back has
                    // still filled 4.
                    reach = std::max (reach, tick);
                }

                measureLength = std::max (measureLength, reach - measureStart);
            }

            // A measure's own "len" decides where the next one starts, as in a pickup bar.
            // Otherwise the voice that reached furthest does.
            measureStart += measureElement->hasAttribute ("len") ? fractionOf (measureElement->getStringAttribute ("len"))
                                                                 : measureLength;
        }

        // The voices of a bar were read one after the other, so the list is not yet in order of
        // time. The sort has to be stable, as a chord and a text at the same position must keep
        // the order of the file to match the expected lists.
        std::stable_sort (items.begin(), items.end(), [] (const ScoreItem& a, const ScoreItem& b) { return a.ppq < b.ppq; });
        return items;
    }

    /** Exports the notes beside converted and has MuseScore 3, headless, convert them into it; false after a reported failure. */
    bool convertWithMuseScore (const std::vector<Note>& notes, const TransportSnapshot& transport, const juce::File& converted)
    {
        // An empty file stands for a program that was not found. This fails the test rather than
        // skipping it, so the tests through MuseScore can't drop out unnoticed.
        const auto mscore = ExternalTools::findOnPath ("mscore3");

        if (mscore == juce::File())
        {
            ADD_FAILURE() << "mscore3 is not on PATH; tools/setup.sh installs Debian's musescore3";
            return false;
        }

        // The export goes into the same folder as the result, so the caller must not name the
        // result export.musicxml.
        const auto exported = converted.getSiblingFile ("export.musicxml");
        const auto written = MusicXmlExport::exportFile (notes, transport, exported);
        EXPECT_TRUE (written.wasOk()) << written.getErrorMessage();

        // The variable is set through env for this one run, and Qt's offscreen platform lets
        // MuseScore work without a display. MuseScore chooses the format it writes by the
        // extension after -o: .mscx for its own, .musicxml for MusicXML.
        const auto run = ExternalTools::run ({ "env", "QT_QPA_PLATFORM=offscreen", mscore.getFullPathName(),
                                               "-o", converted.getFullPathName(), exported.getFullPathName() });
        // A bad exit code or the word "Error" in the output fails the test but does not stop here.
        // If a file was written all the same, the function returns true and the caller goes on to
        // compare its contents.
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_FALSE (run.output.contains ("Error")) << run.output;

        if (! converted.existsAsFile())
        {
            ADD_FAILURE() << "MuseScore wrote nothing: " << run.output;
            return false;
        }

        return true;
    }

    /** Exports the notes, converts the file with MuseScore 3 into its own format and reads back what it holds. */
    std::vector<ScoreItem> throughMuseScore (const std::vector<Note>& notes, const TransportSnapshot& transport)
    {
        // The folder object is declared first, so it lives until the converted file has been read.
        // A conversion that failed gives an empty list, which the callers compare with a list that
        // is not empty.
        ExternalTools::ScratchFolder scratch;
        const auto converted = scratch.file ("out.mscx");
        return convertWithMuseScore (notes, transport, converted) ? itemsOfMscx (converted) : std::vector<ScoreItem>();
    }

    /** Exports the notes, has MuseScore 3 read them and write them as MusicXML again, and imports that. */
    std::vector<Note> throughMuseScoreMusicXml (const std::vector<Note>& notes, const TransportSnapshot& transport)
    {
        ExternalTools::ScratchFolder scratch;
        const auto converted = scratch.file ("out.musicxml");

        // The empty result makes the caller's check of the size fail before it indexes into the
        // notes.
        if (! convertWithMuseScore (notes, transport, converted))
            return {};

        const auto result = MusicXmlImport::importFile (converted);
        EXPECT_EQ (result.error, "");
        return result.notes;
    }
}

//==============================================================================
TEST (MusicXmlImport, ChordsAreWrittenAsAMusicianWritesThem)
{
    // The harmony is a whole element as text, because some rows need markup that the builder above
    // can't write, such as a text attribute, a function or a second root.
    struct Case { juce::String harmony; const char* expected; };

    // The type is "add", "alter" or "subtract". The alter is written even when it is 0, unlike
    // that of a bass.
    const auto degree = [] (int value, int alter, const char* type)
    {
        return "<degree><degree-value>" + juce::String (value) + "</degree-value><degree-alter>" + juce::String (alter)
               + "</degree-alter><degree-type>" + type + "</degree-type></degree>";
    };
    // The alter is left out when it is 0, so the rows cover a bass with the element and one
    // without.
    const auto bass = [] (const char* step, int alter)
    {
        return "<bass><bass-step>" + juce::String (step) + "</bass-step>"
               + (alter != 0 ? "<bass-alter>" + juce::String (alter) + "</bass-alter>" : juce::String()) + "</bass>";
    };

    // A degree that follows the bare root goes in brackets, since "C#11" would read as a chord on
    // C sharp. With a suspended chord an added 7 moves in front of "sus", whether its alter is 0
    // or -1, and a 7 with a 9 becomes one "9" in either order: G9sus4. A 9 without the 7 stays
    // behind it, as in Gsus4add9. A text on the root step replaces the letter, so step B with the
    // text "H" gives H7.
    const Case cases[] = {
        { harmony ("F", "half-diminished"), "Fm7b5" },
        { harmony ("Bb", "dominant", degree (9, -1, "add")), "Bb7b9" },
        { harmony ("C", "major", degree (11, 1, "add")), "C(#11)" },   // not C#11
        { harmony ("D", "major", degree (9, -1, "add")), "D(b9)" },
        { harmony ("C", "minor-seventh", bass ("B", -1)), "Cm7/Bb" },
        { harmony ("F#", "minor"), "F#m" },
        { "<harmony><root><root-step>E</root-step><root-alter>-2</root-alter></root><kind>major</kind></harmony>", "Ebb" },
        { harmony ("C", "dominant", degree (11, 1, "add") + degree (13, -1, "add")), "C7#11b13" },
        { harmony ("C", "dominant", degree (5, -1, "alter")), "C7b5" },
        { harmony ("C", "dominant", degree (5, 1, "alter")), "C7#5" },
        { harmony ("C", "major", degree (9, 0, "add")), "Cadd9" },
        { harmony ("C", "dominant", degree (3, 0, "subtract")), "C7no3" },
        { harmony ("G", "suspended-fourth", degree (7, 0, "add")), "G7sus4" },
        { harmony ("G", "suspended-fourth", degree (9, 0, "add") + degree (7, 0, "add")), "G9sus4" },
        { harmony ("G", "suspended-fourth", degree (7, -1, "add") + degree (9, 0, "add") + degree (13, 0, "add")), "G9sus4add13" },
        { harmony ("G", "suspended-second", degree (7, 0, "add")), "G7sus2" },
        { harmony ("G", "suspended-fourth", degree (9, 0, "add")), "Gsus4add9" },
        { harmony ("E", "major", bass ("G", 1)), "E/G#" },
        { harmony ("C", "Tristan"), "C" },                                             // an unknown kind without text
        { "<harmony><root><root-step>C</root-step></root><kind text=\"7alt\">other</kind></harmony>", "C7alt" },
        { "<harmony><root><root-step text=\"\">C</root-step></root><kind text=\"N.C.\">none</kind></harmony>", "N.C." },
        { "<harmony><kind>none</kind></harmony>", "N.C." },
        { "<harmony><root><root-step text=\"H\">B</root-step></root><kind>dominant</kind></harmony>", "H7" },
        { "<harmony><function>V</function><kind>dominant</kind></harmony>", "V7" },
        { "<harmony><kind>major</kind></harmony>", "" },                                // names no root
        // A stacked second chord is not part of the first.
        { "<harmony><root><root-step>C</root-step></root><kind>major</kind><root><root-step>D</root-step></root><kind>minor</kind>"
          + bass ("E", 0) + "</harmony>", "C" },
        { "<harmony>\n  <root>\n    <root-step> A </root-step>\n  </root>\n  <kind text=\"-7\"> minor-seventh </kind>\n</harmony>", "A-7" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (chordOf (c.harmony), c.expected) << c.harmony;
}

TEST (MusicXmlImport, EveryKindHasItsWrittenForm)
{
    // The rows pair a kind with the chord expected on the root C. The kind "none" is the
    // exception: it drops the root and gives "N.C.".
    struct Case { const char* kind; const char* expected; };

    const Case cases[] = {
        { "major", "C" },              { "minor", "Cm" },             { "augmented", "Caug" },
        { "diminished", "Cdim" },      { "dominant", "C7" },          { "major-seventh", "Cmaj7" },
        { "minor-seventh", "Cm7" },    { "diminished-seventh", "Cdim7" }, { "augmented-seventh", "Caug7" },
        { "half-diminished", "Cm7b5" }, { "major-minor", "Cm(maj7)" }, { "major-sixth", "C6" },
        { "minor-sixth", "Cm6" },      { "dominant-ninth", "C9" },    { "major-ninth", "Cmaj9" },
        { "minor-ninth", "Cm9" },      { "dominant-11th", "C11" },    { "major-11th", "Cmaj11" },
        { "minor-11th", "Cm11" },      { "dominant-13th", "C13" },    { "major-13th", "Cmaj13" },
        { "minor-13th", "Cm13" },      { "suspended-second", "Csus2" }, { "suspended-fourth", "Csus4" },
        { "power", "C5" },             { "none", "N.C." },
    };

    for (const auto& c : cases)
    {
        // The text attribute counts only for kinds outside this list.
        EXPECT_EQ (chordOf ("<harmony><root><root-step>C</root-step></root><kind text=\"ignored\">" + juce::String (c.kind) + "</kind></harmony>"),
                   c.expected) << c.kind;
    }

    // The counterpart to the loop: "German" is not in the list, so its text attribute is put after
    // the root as it stands. The table of the test before shows the case without a text, where the
    // root is left alone.
    EXPECT_EQ (chordOf ("<harmony><root><root-step>C</root-step></root><kind text=\"Ger+6\">German</kind></harmony>"), "CGer+6");
}

TEST (MusicXmlImport, PositionsFollowDurationsBackupsForwardsAndOffsets)
{
    // The measures go into a single part. The expected notes are in order of position, and items
    // at the same position keep the order of the file.
    struct Case { const char* name; juce::String measures; std::vector<Note> expected; };

    // In the second row, two divisions to a quarter make the first bar 8 / 2 = 4 quarters long.
    // The next bar counts in thirds, so Am stands at 4 + 2 / 3 = 14 / 3 and the bar ends at 4 + 12
    // / 3 = 8. The bar holding just D has no length, so E is at 8 as well. In the fourth row,
    // going back 99 divisions stops at the bar's start, and the bar still lasts 4 quarters, the
    // furthest point reached. An offset, though, may cross the bar line: 4 - 2 / 4 = 3.5.
    const Case cases[] = {
        { "a pickup measure counts with its real length",
          measure (divisions (1) + "<attributes><time><beats>4</beats><beat-type>4</beat-type></time></attributes>" + note (1))
              + measure (harmony ("G") + note (4)) + measure (harmony ("C") + note (4)),
          { { 1.0, "G", true }, { 5.0, "C", true } } },
        { "divisions may change in any measure",
          measure (divisions (2) + note (8)) + measure (divisions (3) + note (2) + harmony ("A", "minor") + note (10))
              + measure (harmony ("D"))
              + measure (divisions (1) + harmony ("E")),
          { { 14.0 / 3.0, "Am", true }, { 8.0, "D", true }, { 8.0, "E", true } } },
        { "chord and grace notes do not move the time",
          measure (divisions (1) + note (1) + note (0, "<grace/>") + note (1, "<chord/>") + harmony ("F") + note (1)),
          { { 1.0, "F", true } } },
        { "backup and forward move the time; a measure is as long as the furthest point reached",
          measure (divisions (2) + note (8) + "<backup><duration>8</duration></backup>" + harmony ("C")
                   + note (4) + harmony ("G") + "<forward><duration>2</duration></forward>"
                   + "<backup><duration>99</duration></backup>" + words ("Back at the start"))
              + measure (harmony ("F") + note (2)),
          { { 0.0, "C", true }, { 0.0, "Back at the start", false }, { 2.0, "G", true }, { 4.0, "F", true } } },
        { "an offset in divisions shifts the item, never below the start",
          measure (divisions (4) + harmony ("C", "major", "<offset>2</offset>") + words ("Early", "<offset>-8</offset>") + note (16))
              + measure (words ("Before the bar", "<offset>-2</offset>") + note (16)),
          { { 0.0, "Early", false }, { 0.5, "C", true }, { 3.5, "Before the bar", false } } },
        { "rehearsal marks and words: white space collapsed, empty words left out, runs joined",
          measure (divisions (1)
                   + "<direction><direction-type><rehearsal>  B </rehearsal></direction-type></direction>"
                   + words ("  Verse\n\t  one ") + words ("   ")
                   + "<direction><direction-type><words>D.S. al </words><words font-style=\"italic\">Coda</words></direction-type>"
                     "<direction-type><dynamics><f/></dynamics></direction-type></direction>"
                   + note (2) + "<direction><direction-type><metronome><beat-unit>quarter</beat-unit>"
                                "<per-minute>90</per-minute></metronome></direction-type></direction>"),
          { { 0.0, "B", false }, { 0.0, "Verse one", false }, { 0.0, "D.S. al Coda", false } } },
        { "comments, CDATA and quoted markup are only text",
          measure ("<!-- <note><duration>9</duration></note> <<<< -->" + divisions (1)
                   + "<direction><direction-type><words font-family=\"a/>b\"><![CDATA[<Solo> & <a>]]></words></direction-type></direction>"
                   + note (1) + "<?app <not an element>?>" + harmony ("C")),
          { { 0.0, "<Solo> & <a>", false }, { 1.0, "C", true } } },
        { "decimal durations and divisions",
          measure ("<attributes><divisions>1.5</divisions></attributes><note><rest/><duration>0.75</duration></note>" + harmony ("B")),
          { { 0.5, "B", true } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (imported (partwise (part (c.measures))), c.expected) << c.name;
}

TEST (MusicXmlImport, AllPartsAreReadAndSharedItemsAddedOnce)
{
    // The second score part counts in different divisions; its copy of the chords and the section lands on the same positions.
    const auto first = part (measure (divisions (1) + words ("Intro") + harmony ("C") + note (2) + harmony ("G") + note (2))
                             + measure (harmony ("A", "minor") + note (4)));
    // With six divisions to a quarter the bass solo falls at 3 / 6 = 0.5 and G at 12 / 6 = 2,
    // where the first part has its G. The bar ends at 24 / 6 = 4, so both of this part's A minor
    // chords meet the single one of the first part.
    const auto second = part (measure (divisions (6) + words ("Intro") + harmony ("C") + note (3) + words ("Bass solo")
                                       + note (9) + harmony ("G") + note (12))
                              + measure (harmony ("A", "minor") + harmony ("A", "minor") + note (24)), "P2");

    // An item found in both parts appears once, but repeats within one part count: Am is there
    // once in P1 and twice in P2, and the result holds two, not one or three.
    const std::vector<Note> expected {
        { 0.0, "Intro", false }, { 0.0, "C", true }, { 0.5, "Bass solo", false }, { 2.0, "G", true },
        { 4.0, "Am", true }, { 4.0, "Am", true },   // twice within one part: both kept
    };
    EXPECT_EQ (imported (partwise (first + second)), expected);
}

TEST (MusicXmlImport, RefusesWhatIsNotAPartwiseScore)
{
    struct Case { juce::String text; const char* reason; };

    // The reason is a piece of the message, not the whole of it. The quotient of 999999999999999
    // and 0.000000001 is about 10 to the 24th quarters, far past any usable position. In the last
    // row the attribute holds "/>", so a scan that ended the tag there would take the 300 nested
    // elements for closed ones and miss the limit of 256.
    const Case cases[] = {
        { "", "is not a MusicXML file: it is empty" },
        { " \n ", "is not a MusicXML file: it is empty" },
        { "Just some words", "is not a MusicXML file" },
        { "<score-partwise><part id=\"P1\"><measure>", "is not a MusicXML file" },
        { "<?xml version=\"1.0\"?><svg width=\"10\"/>", "its root element is <svg>" },
        { "<score-timewise version=\"4.0\"/>", "timewise MusicXML score" },
        { partwise (part (measure ("<attributes><divisions>0.000000001</divisions></attributes>"
                                   "<note><duration>999999999999999</duration></note>"))),
          "too large or too fine" },
        // The parser would recurse once a level: nesting like this would overflow the stack.
        { "<score-partwise>" + juce::String::repeatedString ("<a>", 100000), "nest more than 256 levels" },
        { partwise (juce::String::repeatedString ("<a x=\"/>\">", 300) + juce::String::repeatedString ("</a>", 300)),
          "nest more than 256 levels" },
    };

    // A refusal has to give three things: the caller's name for the file at the start, the reason,
    // and no notes, not even those read before the trouble was met.
    for (const auto& c : cases)
    {
        const auto result = MusicXmlImport::importScoreText (c.text, testFile);
        EXPECT_TRUE (result.error.startsWith (testFile)) << result.error;
        EXPECT_TRUE (result.error.contains (c.reason)) << result.error;
        EXPECT_TRUE (result.notes.empty());
    }
}

TEST (MusicXmlImport, RefusesEntitiesAndMarkupThatTheParserCannotSurvive)
{
    // Puts the declarations into the internal subset, the square brackets of a document type. The
    // score text then follows it directly, with its own XML declaration left in.
    const auto doctype = [] (const juce::String& subset) { return "<!DOCTYPE score-partwise [" + subset + "]>"; };
    const auto score = [] (const juce::String& content) { return partwise (part (measure (words (content)))); };
    juce::String laughs = "<!ENTITY l0 \"ha\">";

    // Nine more entities, each made of ten references to the one before it. Written out, &l9;
    // would be 10 to the 9th copies of "ha", two billion characters from a text of well under a
    // kilobyte.
    for (int i = 1; i < 10; ++i)
        laughs << "<!ENTITY l" << i << " \"" << juce::String::repeatedString ("&l" + juce::String (i - 1) + ";", 10) << "\">";

    // The elements are never closed and go far beyond the 256 levels allowed. The rows hide them
    // where a simple count of tags might not look, such as inside a stray quote or the name of an
    // entity.
    const auto deep = juce::String::repeatedString ("<b>", 100000);
    struct Case { juce::String text; const char* reason; };

    // A declaration is enough for a refusal, whatever it holds and whether or not it is used. This
    // covers entities from outside, parameter entities and, in the sixth row, a lower-case one
    // inside a comment. The message about broken markup is for references that can't be resolved:
    // no semicolon, no end, or a name that nothing declares.
    const Case cases[] = {
        // The framework's parser expands these without end: a stack overflow, or gigabytes.
        // (Its parser looks a nested reference up at the name's place among the declaration's tokens.)
        { doctype ("<!ENTITY a \"x&a;\">") + score ("&a;"), "declares its own entities, which Quillane does not read." },
        { doctype ("<!ENTITY a \"x&b;\"><!ENTITY b \"xxxx&a;\">") + score ("&a;"), "declares its own entities" },
        { doctype (laughs) + score ("&l9;"), "declares its own entities" },
        { doctype ("<!ENTITY x SYSTEM \"file:///etc/passwd\">") + score ("&x;"), "declares its own entities" },
        { doctype ("<!ENTITY % p \"<!ENTITY q 'x'>\"> %p;") + score ("&q;"), "declares its own entities" },
        { "<!DOCTYPE score-partwise [<!-- <!entity a \"&a;\"> -->]>" + score ("&a;"), "declares its own entities" },
        // Markup that the parser reads otherwise than a count of tags would, nesting it deep.
        { partwise (part ("<measure x=b '>" + deep + "'>")), "nest more than 256 levels" },
        { partwise (part ("<measure></measure '>" + deep + "'>")), "nest more than 256 levels" },
        // An unknown entity whose name is markup, which the parser then parses.
        { partwise (part (measure ("&" + deep + ";"))), "broken markup" },
        // A hexadecimal reference at the text's end, which the parser steps past.
        { "<score-partwise>&#x", "broken markup" },
        // References without a ';', each of which makes the parser scan the rest of the text.
        { partwise (part (measure ("<words>" + juce::String::repeatedString ("&", 100000)))), "broken markup" },
        // Every named reference looked up among the tokens of the document type's brackets.
        { doctype (juce::String::repeatedString ("x ", 20000)) + score (juce::String::repeatedString ("&y;", 20000)),
          "broken markup" },
    };

    for (const auto& c : cases)
    {
        const auto result = MusicXmlImport::importScoreText (c.text, testFile);
        EXPECT_TRUE (result.error.startsWith (testFile + " ")) << result.error;
        EXPECT_TRUE (result.error.contains (c.reason)) << result.error;
        EXPECT_TRUE (result.notes.empty());
    }
}

TEST (MusicXmlImport, ReadsADocumentTypeWithoutEntitiesAndThePredefinedOnes)
{
    // All five entities that XML predefines, then the same letter twice, once as a decimal and
    // once as a hexadecimal reference: 233 is E9 in hexadecimal.
    const auto chorus = measure (divisions (1) + words ("Chorus &amp; &lt;coda&gt; &quot;x&quot; &apos;y&apos; &#233;&#xE9;")
                                 + harmony ("D", "minor") + note (4));
    const auto plain = partwise (part (chorus));
    // A document type has to come after the XML declaration, so the declaration is cut off here.
    // Each variant below can then put its own opening in front of the same score.
    const auto body = plain.fromFirstOccurrenceOf ("?>", false, false);
    const std::vector<Note> expected { { 0.0, juce::String::fromUTF8 ("Chorus & <coda> \"x\" 'y' \xc3\xa9\xc3\xa9"), false },
                                       { 0.0, "Dm", true } };

    // A document type that names a DTD, public or on the local disk, or that declares an element
    // but no entity, must not change the result. All four texts give the same two notes.
    for (const auto& text : { plain,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\""
                              " \"http://www.musicxml.org/dtds/partwise.dtd\">" + body,
                              "<!DOCTYPE score-partwise SYSTEM \"file:///etc/passwd\">" + body,
                              "<!DOCTYPE score-partwise [<!ELEMENT words (#PCDATA)>]>" + body })
    {
        const auto result = MusicXmlImport::importScoreText (text, testFile);
        EXPECT_EQ (result.error, "") << text;
        EXPECT_EQ (result.notes, expected) << text;
    }
}

TEST (MusicXmlImport, CompressedScoresAndContainersWithEntitiesAreRefused)
{
    const juce::String entities = "<!DOCTYPE x [<!ENTITY a \"&a;\">]>";
    // The declaration is cut off the small score so that the document type can stand first. The
    // entity is declared but the score never refers to it, and the declaration alone brings the
    // refusal.
    const auto withEntities = entities + smallScore.fromFirstOccurrenceOf ("?>", false, false);
    const juce::String containerWithEntities = entities + "<container><rootfiles><rootfile full-path=\"&a;\"/></rootfiles></container>";

    // The first archive has the entity in its score, the second in the container that points to
    // the score. Both give the same message, which names the archive and not the entry inside it.
    for (const auto& zip : { zipOf ({ { "META-INF/container.xml", container ("s.xml") }, { "s.xml", withEntities } }),
                             zipOf ({ { "META-INF/container.xml", containerWithEntities }, { "s.xml", smallScore } }) })
    {
        const auto result = MusicXmlImport::importCompressed (zip, "The file /songs/a.mxl");
        EXPECT_EQ (result.error, "The file /songs/a.mxl declares its own entities, which Quillane does not read.");
        EXPECT_TRUE (result.notes.empty());
    }
}

TEST (MusicXmlImport, CompressedScoresAreFoundThroughTheirContainer)
{
    // The bytes start with the signature of a zip entry, so the file is taken for an archive, but
    // no directory follows that could be read.
    static constexpr char brokenZip[] = "PK\x03\x04 and nothing more";
    struct Case { const char* name; juce::MemoryBlock bytes; const char* reason; };

    // A null reason marks a row that must import. The content decides, not the extension: an
    // archive named .xml and plain XML named .mxl both work. The path in the container may start
    // with a slash that the entry's name lacks, and entries it does not mention, such as
    // other.xml, are left alone. The last row takes one from the size to drop the literal's
    // closing zero.
    const Case cases[] = {
        { "song.mxl", zipOf ({ { "META-INF/container.xml", container ("song.musicxml") }, { "song.musicxml", smallScore } }), nullptr },
        { "nested.mxl", zipOf ({ { "mimetype", "application/vnd.recordare.musicxml" },
                                 { "META-INF/container.xml", container ("/scores/lead sheet.xml") },
                                 { "scores/lead sheet.xml", smallScore }, { "other.xml", "<svg/>" } }), nullptr },
        { "misnamed.xml", zipOf ({ { "META-INF/container.xml", container ("s.xml") }, { "s.xml", smallScore } }), nullptr },
        { "plain.mxl", juce::MemoryBlock (smallScore.toRawUTF8(), smallScore.getNumBytesAsUTF8()), nullptr },
        { "nocontainer.mxl", zipOf ({ { "song.musicxml", smallScore } }), "it has no META-INF/container.xml" },
        { "noscore.mxl", zipOf ({ { "META-INF/container.xml", "<container><rootfiles/></container>" } }), "names no score" },
        { "missing.mxl", zipOf ({ { "META-INF/container.xml", container ("gone.xml") } }), "it has no gone.xml" },
        { "wrongscore.mxl", zipOf ({ { "META-INF/container.xml", container ("a.xml") }, { "a.xml", "<opus/>" } }), "root element is <opus>" },
        { "broken.mxl", juce::MemoryBlock (std::data (brokenZip), std::size (brokenZip) - 1), "not a zip archive" },
    };

    ExternalTools::ScratchFolder scratch;

    for (const auto& c : cases)
    {
        const auto file = scratch.file (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // Goes through the general import by file, unlike the tests above that hand over a text or
        // a block, so choosing the format and reading the file are covered as well.
        const auto result = Interchange::importFile (file);

        if (c.reason == nullptr)
        {
            EXPECT_EQ (result.error, "") << c.name;
            EXPECT_EQ (result.notes, (std::vector<Note> { { 0.0, "Dm", true } })) << c.name;
        }
        else
        {
            EXPECT_TRUE (result.error.contains (file.getFullPathName())) << result.error;
            EXPECT_TRUE (result.error.contains (c.reason)) << result.error;
            EXPECT_TRUE (result.notes.empty()) << c.name;
        }
    }
}

// A file's bytes are parsed where they lie, yet each file imports as its text does,
// whatever its encoding, and also when pugixml refuses the text after it has changed
// the bytes (a misspelt end tag, which the framework's parser reads past).
TEST (MusicXmlImport, FilesImportAsTheirTextDoes)
{
    // The end tag of the kind is a parameter so that a row can misspell it. The score states no
    // divisions, which then count as one to a quarter: the words after note (4) stand at 4.0.
    const auto score = [] (const juce::String& kindEnd, const juce::String& word)
    {
        return partwise (part (measure ("<harmony><root><root-step>D</root-step></root><kind>minor" + kindEnd + "</harmony>"
                                        + note (4) + words (word))));
    };

    const auto utf8 = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    const auto cafe = juce::String::fromUTF8 ("Caf\xc3\xa9");
    const auto plain = score ("</kind>", cafe);

    juce::MemoryOutputStream utf16;
    // Written as UTF-16 with its byte-order mark and unchanged line ends. The XML declaration
    // inside still says UTF-8, so this row passes only if the mark outweighs the declaration.
    utf16.writeText (plain, true, true, nullptr);

    juce::MemoryBlock withMark ("\xef\xbb\xbf", 3);
    withMark.append (plain.toRawUTF8(), plain.getNumBytesAsUTF8());

    auto withZero = utf8 (plain);
    // The length is given because the literal starts with a zero byte, which would otherwise end
    // it: one zero and the eight characters of "<!ENTITY" make nine. The text ends at the zero, so
    // what follows must not lead to a refusal over entities.
    withZero.append ("\0<!ENTITY", 9);

    // The # holds the place of one byte, set afterwards in a std::string. A juce::String would
    // store the letter as two bytes of UTF-8. A lone E9 is not valid UTF-8, so the file must be
    // read as Windows-1252 in spite of its declaration.
    auto windows1252 = score ("</kind>", "Caf#").toStdString();
    windows1252[windows1252.find ('#')] = '\xe9';

    struct Case { const char* name; juce::MemoryBlock bytes; std::vector<Note> expected; };

    const std::vector<Note> items { { 0.0, "Dm", true }, { 4.0, cafe, false } };
    // The last two rows expect no notes. What they say about the error is checked against the
    // import of the same text, not against a fixed message.
    const Case cases[] = {
        { "UTF-8", utf8 (plain), items },
        { "UTF-8 with a byte-order mark", withMark, items },
        { "UTF-16 with a byte-order mark", utf16.getMemoryBlock(), items },
        { "Windows-1252", juce::MemoryBlock (windows1252.data(), windows1252.size()), items },
        { "misspelt end tag", utf8 (score ("</kid>", cafe)), items },
        { "a zero byte after the score", withZero, items },
        { "white space only", utf8 (" \r\n\t "), {} },
        { "a misspelt end tag at the root", utf8 ("<score-partwise><part><measure/></part></score-partwis>"), {} },
    };

    ExternalTools::ScratchFolder scratch;

    for (const auto& c : cases)
    {
        const auto file = scratch.file ("score.musicxml");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto result = Interchange::importFile (file);
        // The second route: the same bytes are decoded to text first and then imported. The file
        // is named by the same function that the file import is expected to use, so the two error
        // messages can be compared word for word.
        const auto asText = MusicXmlImport::importScoreText (ExchangeFormat::decodeFileText (c.bytes), Interchange::fileNamed (file));

        EXPECT_EQ (result.notes, c.expected) << c.name;
        EXPECT_EQ (result.notes, asText.notes) << c.name;
        EXPECT_EQ (result.error, asText.error) << c.name;
    }
}

TEST (MusicXmlImport, ArchivesThatInflateBeyondTheirSizesAreRefused)
{
    // 100 MB of zeros, a zip bomb of about 100 KB.
    juce::MemoryBlock zeros ((size_t) 100 << 20, true);
    juce::ZipFile::Builder builder;
    // The container's text is a temporary, so the stream has to copy it (true).
    builder.addEntry (new juce::MemoryInputStream (container ("s.xml").toRawUTF8(), container ("s.xml").getNumBytesAsUTF8(), true),
                      9, "META-INF/container.xml", juce::Time (2024, 0, 1, 12, 0));
    // The zeros are not copied (false), so the block has to live until writeToStream has read it.
    builder.addEntry (new juce::MemoryInputStream (zeros, false), 9, "s.xml", juce::Time (2024, 0, 1, 12, 0));
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    const auto bomb = out.getMemoryBlock();
    // Shows that the block really was compressed: 100 MiB went in and less than 1 MiB came out.
    // The size of the archive alone therefore says nothing about what it unpacks to.
    ASSERT_LT (bomb.getSize(), (size_t) 1 << 20);

    // The same, its directory saying the score is a thousand bytes long.
    auto lying = bomb;
    auto* bytes = static_cast<juce::uint8*> (lying.getData());
    bool found = false;

    // Looks for the entry in the zip's central directory, where a header has 46 fixed bytes and
    // then the name. The bound leaves room for both, so neither the signature nor the five letters
    // are read past the end.
    for (size_t i = 0; i + 46 + 5 <= lying.getSize(); ++i)
    {
        // The name has to match as well as the signature, since the container has a header of its
        // own in the directory. The uncompressed size is at byte 24 of the header, and the bytes
        // E8 03 00 00 are 1000.
        if (juce::ByteOrder::littleEndianInt (bytes + i) == 0x02014b50 && std::memcmp (bytes + i + 46, "s.xml", 5) == 0)
        {
            std::memcpy (bytes + i + 24, "\xe8\x03\0\0", 4);   // the uncompressed size, little-endian
            found = true;
        }
    }

    // Without this check a search that found nothing would leave a plain copy of the first
    // archive, and the second case would fail for a reason hard to see.
    ASSERT_TRUE (found);

    // The archive is held by reference to spare a copy; both blocks outlive the loop.
    struct Case { const juce::MemoryBlock& zip; const char* reason; };

    // The stated size is checked first and stops the honest archive at 64 MiB. The altered one
    // passes that check with its 1000 bytes and has to be caught while unpacking, hence the
    // different reason.
    for (const auto& c : { Case { bomb, "its s.xml is larger than 64 MiB." }, Case { lying, "its s.xml cannot be unpacked." } })
    {
        const auto result = MusicXmlImport::importCompressed (c.zip, "The file /songs/bomb.mxl");
        EXPECT_EQ (result.error, juce::String ("The file /songs/bomb.mxl is not a compressed MusicXML file: ") + c.reason);
        EXPECT_TRUE (result.notes.empty());
    }
}

//==============================================================================
TEST (MusicXmlExport, HarmonyElementsCarryRootKindBassAndDegrees)
{
    // The text attribute of a kind keeps what was written after the root, without the bass, so a
    // reader can show "7b9" as it was typed while the degrees spell it out. A chord that can't be
    // read becomes an empty function and the kind "other", with its whole name as the text, so
    // nothing of it is lost.
    struct Case { const char* chord; const char* expected; };

    // The element's children, flattened: tag and text, attributes in brackets.
    const Case cases[] = {
        { "C",        "root(root-step:C) kind[text=]:major" },
        { "Fm7b5",    "root(root-step:F) kind[text=m7b5]:half-diminished" },
        { "Bb7b9",    "root(root-step:B root-alter:-1) kind[text=7b9]:dominant degree(degree-value:9 degree-alter:-1 degree-type:add)" },
        { "Cm7/Bb",   "root(root-step:C) kind[text=m7]:minor-seventh bass(bass-step:B bass-alter:-1)" },
        { "F#m",      "root(root-step:F root-alter:1) kind[text=m]:minor" },
        { "Gb",       "root(root-step:G root-alter:-1) kind[text=]:major" },
        { "C7b5",     "root(root-step:C) kind[text=7b5]:dominant degree(degree-value:5 degree-alter:-1 degree-type:alter)" },
        { "G7sus4",   "root(root-step:G) kind[text=7sus4]:suspended-fourth degree(degree-value:7 degree-alter:0 degree-type:add)" },
        { "Cadd9",    "root(root-step:C) kind[text=add9]:major degree(degree-value:9 degree-alter:0 degree-type:add)" },
        { "Ebmaj7#11", "root(root-step:E root-alter:-1) kind[text=maj7#11]:major-seventh degree(degree-value:11 degree-alter:1 degree-type:add)" },
        { "A7#9",     "root(root-step:A) kind[text=7#9]:dominant degree(degree-value:9 degree-alter:1 degree-type:add)" },
        { "D/F#",     "root(root-step:D) kind[text=]:major bass(bass-step:F bass-alter:1)" },
        { "Cm(maj7)", "root(root-step:C) kind[text=m(maj7)]:major-minor" },
        { "N.C.",     "root(root-step[text=]:C) kind[text=N.C.]:none" },
        { "Cfoo",     "function kind[text=Cfoo]:other" },             // the model cannot read these
        { "H7",       "function kind[text=H7]:other" },
    };

    // A std::function rather than auto, because the lambda calls itself for the children and
    // captures itself by reference to do so. It must not be called after this variable is gone.
    const std::function<juce::String (const juce::XmlElement&)> flatten = [&flatten] (const juce::XmlElement& e)
    {
        juce::String s = e.getTagName();

        for (int i = 0; i < e.getNumAttributes(); ++i)
            s << "[" << e.getAttributeName (i) << "=" << e.getAttributeValue (i) << "]";

        // An element whose one child is text becomes "tag:text". Others list their children in
        // round brackets, and one without children is just its tag, as in "function".
        if (e.getNumChildElements() == 1 && e.getFirstChildElement()->isTextElement())
            return s + ":" + e.getAllSubText();

        juce::StringArray children;

        for (auto* child : e.getChildIterator())
            children.add (flatten (*child));

        return children.isEmpty() ? s : s + "(" + children.joinIntoString (" ") + ")";
    };

    for (const auto& c : cases)
    {
        const auto harmonyElement = MusicXmlExport::harmonyElement (c.chord);
        juce::StringArray children;

        // Starts from the children, so the harmony tag itself does not appear in the expected
        // strings.
        for (auto* child : harmonyElement->getChildIterator())
            children.add (flatten (*child));

        EXPECT_EQ (children.joinIntoString (" "), c.expected) << c.chord;
    }
}

TEST (MusicXmlExport, DivisionsHoldEveryPositionExactly)
{
    struct Case { std::vector<double> positions; int denominator; int expected; };

    // While the positions lie on 32nd notes, the smallest power of two that holds them is used:
    // 0.375 needs 8, as 0.375 * 8 = 3. The signature sets a lower bound of its denominator / 4, so
    // x/32 gives 8 even for a single item at 0. A position between the 32nds switches to 480,
    // where a third is exactly 160 and 2.0133 becomes 966.384, rounded to 966.
    const Case cases[] = {
        { { 0.0, 1.0, 7.0 }, 4, 1 },
        { { 0.0, 2.5 }, 4, 2 },
        { { 0.375, 12.0 }, 4, 8 },
        { { 3.0 }, 8, 2 },                 // a bar of eighths needs at least two divisions
        { { 0.0 }, 32, 8 },
        { { 0.125, 2.0 }, 4, 8 },           // a 32nd note
        { { 0.0625 }, 64, 16 },             // a 64th, which bars of 64ths need anyway
        { { 1.0 / 16.0 }, 4, 480 },         // between the 32nds: a notation program's ticks
        { { 1.0 / 3.0 }, 4, 480 },          // a triplet, exactly
        { { 2.0133 }, 4, 480 },             // a click anywhere, rounded to a tick
        { {}, 4, 1 },
    };

    for (const auto& c : cases)
    {
        std::vector<Note> notes;

        // Only the position matters here, so the notes share a dummy text.
        for (const auto p : c.positions)
            notes.push_back ({ p, "x", false });

        EXPECT_EQ (MusicXmlExport::divisionsFor (notes, c.denominator), c.expected) << c.positions.size() << " positions in x/" << c.denominator;
    }
}

TEST (MusicXmlExport, BarsOfTheSignatureUpToTheLastItemFilledWithRests)
{
    // In the third row there are two divisions to a quarter. The first bar runs a quarter and an
    // eighth to 1.5, then the chord, an eighth to reach 2.0 and a half rest to its end. With 480
    // divisions, 0.99 rounds to 475; the 32nd before it is at 420, so the rests add up to 240 +
    // 120 + 60 and the offset is 55. The last bar written is the one that holds the last item, and
    // an empty list still gives one bar.
    struct Case { std::vector<Note> notes; int numerator, denominator; std::vector<juce::String> bars; };

    // Each bar as its items (H for a harmony, W for words) and rests (type and divisions) in
    // order; a rest starts on a multiple of its own length, as a notation program writes it.
    const Case cases[] = {
        { {}, 4, 4, { "measure:4" } },
        { { { 0.0, "C", true } }, 4, 4, { "H measure:4" } },
        { { { 1.5, "C", true }, { 4.0, "Verse", false } }, 4, 4, { "quarter:2 eighth:1 H eighth:1 half:4", "W measure:8" } },
        { { { 7.0, "G", true } }, 3, 4, { "measure:3", "measure:3", "quarter:1 H quarter:1 quarter:1" } },
        { { { 0.0, "A", true }, { 0.0, "Intro", false }, { 2.0, "E", true } }, 6, 8, { "H W half:4 H quarter:2" } },
        { { { 5.0, "D", true } }, 5, 3, { "measure:4", "quarter:1 H quarter:1 half:2" } },   // no such signature: 4/4
        // Between the 32nds an item stands at the one before it, the rest of the way in its offset (480ths of a quarter).
        { { { 2.0133, "C", true } }, 4, 4, { "half:960 H+6 half:960" } },
        { { { 0.99, "Am", true }, { 1.0, "Verse", false }, { 1.03, "G", true } }, 4, 4,
          { "eighth:240 16th:120 32nd:60 H+55 32nd:60 W H+14 quarter:480 half:960" } },
        { { { 1.0 / 3.0, "D", true }, { 1.9, "Coda", false } }, 3, 4,
          { "16th:120 H+40 16th:120 eighth:240 eighth:240 16th:120 32nd:60 W+12 32nd:60 quarter:480" } },
        { { { 0.2, "C", true } }, 7, 64, { "32nd:60 H+36 32nd:60 32nd:60 64th:30" } },   // the 64th the bar itself needs
    };

    for (const auto& c : cases)
    {
        std::vector<Note> notes = c.notes;
        // The score is built directly here, not through exportFile, so the notes are prepared
        // first. That works on a copy, since the rows are const.
        ASSERT_EQ (Interchange::prepareForExport (notes), "");
        const auto score = MusicXmlExport::score (notes, transportIn (c.numerator, c.denominator));
        auto* part = score->getChildByName ("part");
        ASSERT_NE (part, nullptr);

        std::vector<juce::String> bars;

        for (auto* bar : part->getChildWithTagNameIterator ("measure"))
        {
            juce::StringArray pieces;

            for (auto* e : bar->getChildIterator())
            {
                // An item without an offset element gets no suffix, so "H" also says that the
                // element was left out and not written as 0.
                const auto offset = e->getChildByName ("offset") != nullptr ? "+" + e->getChildElementAllSubText ("offset", {}) : juce::String();

                // The three kinds of element that matter here. Others, such as the attributes and
                // a direction without words, add nothing to the bar's text. A rest without a type
                // or duration shows up as "?" and fails the comparison.
                if (e->hasTagName ("harmony"))
                    pieces.add ("H" + offset);
                else if (e->hasTagName ("direction") && e->getChildByName ("direction-type")->getChildByName ("words") != nullptr)
                    pieces.add ("W" + offset);
                else if (e->hasTagName ("note"))
                    pieces.add ((e->getChildByName ("rest")->getStringAttribute ("measure") == "yes" ? juce::String ("measure")
                                                                                                   : e->getChildElementAllSubText ("type", "?"))
                                + ":" + e->getChildElementAllSubText ("duration", "?"));
            }

            bars.push_back (pieces.joinIntoString (" "));
        }

        EXPECT_EQ (bars, c.bars) << c.numerator << "/" << c.denominator << ", " << c.notes.size() << " notes";
    }
}

TEST (MusicXmlExport, ReadsBackThroughOurImport)
{
    // The list is out of order on purpose, with the last item first. All positions are multiples
    // of an eighth of a quarter, so they come back exactly. "Xyz" and "Cfoo" check that unreadable
    // chords survive, and the last text holds an umlaut and characters that XML must escape. Its
    // literal is split because the c after \xbc would be read as part of the number.
    const std::vector<Note> notes {
        { 13.125, "Outro", false }, { 0.0, "Intro", false }, { 0.0, "C", true }, { 1.5, "Am7", true },
        { 2.25, "Fm7b5", true }, { 4.0, "Bb7b9", true }, { 6.0, "Cm7/Bb", true }, { 7.5, "G7sus4", true },
        { 8.0, "Ebmaj7#11", true }, { 9.0, "N.C.", true }, { 10.0, "Xyz", true }, { 11.0, "Cfoo", true },
        { 12.0, juce::String::fromUTF8 ("Br\xc3\xbc" "cke & <Solo>"), false },
    };

    ExternalTools::ScratchFolder scratch;
    const auto file = scratch.file ("song.musicxml");
    const auto written = MusicXmlExport::exportFile (notes, transportIn (6, 8, 96.0), file);
    ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();

    auto expected = notes;
    // The import returns its notes in order of position, so the original is sorted before
    // comparing. "Intro" and "C" are both at 0.0 and must keep their order on both sides.
    Interchange::sortByPosition (expected);
    const auto result = MusicXmlImport::importFile (file);
    EXPECT_EQ (result.error, "");
    EXPECT_EQ (result.notes, expected);
}

TEST (MusicXmlExport, FailuresNameTheFileAndWriteNothing)
{
    ExternalTools::ScratchFolder scratch;
    const auto plainFile = scratch.file ("plain");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));

    struct Case { std::vector<Note> notes; juce::File file; const char* reason; };

    // The first path has an ordinary file where a folder would have to be, so it can't be created.
    // The second has a place to go, but its position of 250000 quarters is past the limit of
    // 100000 named in the message.
    const Case cases[] = {
        { { { 1.0, "C", true } }, plainFile.getChildFile ("song.musicxml"), "could not be written" },
        { { { 250000.0, "Far away", true } }, scratch.file ("far.musicxml"), "beyond the 100000" },
    };

    for (const auto& c : cases)
    {
        const auto result = MusicXmlExport::exportFile (c.notes, transportIn (4, 4), c.file);
        EXPECT_TRUE (result.getErrorMessage().contains (c.file.getFullPathName())) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
        // A failed export must not leave a partial or empty file behind.
        EXPECT_FALSE (c.file.exists());
    }
}

TEST (MusicXmlExport, MuseScoreReadsEveryChordAtItsPosition)
{
    struct Case { int numerator, denominator; std::vector<Note> notes; std::vector<ScoreItem> expected; };

    // The names are those MuseScore shows after the root, so "Am7" becomes pitch class 9 and "m7".
    // "N.C." comes back on pitch class 0 because the export writes it with the root C. "D/F#" has
    // no name, hence the two spaces in "chord 2  / 6".
    const Case cases[] = {
        { 4, 4,
          { { 0.0, "C", true }, { 0.0, "Intro", false }, { 1.5, "Am7", true }, { 2.25, "Fm7b5", true }, { 4.0, "Bb7b9", true },
            { 6.0, "Cm7/Bb", true }, { 7.75, "G7sus4", true }, { 9.0, "N.C.", true }, { 12.0, "Verse", false },
            { 13.0, "F#m", true }, { 14.5, "D/F#", true }, { 16.0, "Ebmaj7", true } },
          { { 0.0, "chord 0 " }, { 0.0, "text Intro" }, { 1.5, "chord 9 m7" }, { 2.25, "chord 5 m7b5" }, { 4.0, "chord 10 7b9" },
            { 6.0, "chord 0 m7 / 10" }, { 7.75, "chord 7 7sus4" }, { 9.0, "chord 0 N.C." }, { 12.0, "text Verse" },
            { 13.0, "chord 6 m" }, { 14.5, "chord 2  / 6" }, { 16.0, "chord 3 maj7" } } },
        { 6, 8,
          { { 0.5, "Dm", true }, { 3.0, "G7", true }, { 4.5, "C", true }, { 7.0, "A7", true } },
          { { 0.5, "chord 2 m" }, { 3.0, "chord 7 7" }, { 4.5, "chord 0 " }, { 7.0, "chord 9 7" } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (throughMuseScore (c.notes, transportIn (c.numerator, c.denominator)), c.expected) << c.numerator << "/" << c.denominator;
}


TEST (MusicXmlExport, PositionsBetweenTheGridComeBackThroughOurImportWithReadableRests)
{
    // Already in order, since the results are compared by index below. Some positions lie on a
    // 32nd (17.75), some on one of the 480 ticks between them (10.0625, 25 / 3), and others on
    // neither (2.0133, 4.4 is 2112 ticks).
    const std::vector<Note> notes {
        { 0.0, "C", true }, { 2.0133, "Dm", true }, { 3.999, "G7", true }, { 4.4, "G", true }, { 6.99, "Am", true },
        { 25.0 / 3.0, "F", true }, { 10.0625, "E7", true }, { 11.97, "Verse", false }, { 11.97, "A7", true },
        { 13.0004, "Dm7", true }, { 17.75, "F", true }, { 23.876, "G7", true }, { 24.0, "C", true },
    };
    // The bars range from a 32nd times three to five quarters, so the same positions fall at quite
    // different places in them, and some items cross into bars that are shorter than a quarter.
    const std::pair<int, int> signatures[] = { { 4, 4 }, { 6, 8 }, { 7, 16 }, { 5, 4 }, { 3, 32 } };

    for (const auto& [numerator, denominator] : signatures)
    {
        const auto label = std::to_string (numerator) + "/" + std::to_string (denominator);
        ExternalTools::ScratchFolder scratch;
        const auto file = scratch.file ("song.musicxml");
        ASSERT_TRUE (MusicXmlExport::exportFile (notes, transportIn (numerator, denominator), file).wasOk()) << label;

        // Each bar's rests fill it and none is shorter than a 32nd note.
        const auto score = juce::parseXML (file);
        ASSERT_NE (score, nullptr) << label;
        const auto divisions = score->getChildByName ("part")->getChildByName ("measure")->getChildByName ("attributes")
                                    ->getChildElementAllSubText ("divisions", {}).getIntValue();
        // The positions between the 32nds bring in the fine divisions for all of these signatures.
        // The sums below rely on this one value from the first measure.
        ASSERT_EQ (divisions, 480) << label;

        for (auto* bar : score->getChildByName ("part")->getChildWithTagNameIterator ("measure"))
        {
            int filled = 0;

            for (auto* rest : bar->getChildWithTagNameIterator ("note"))
            {
                filled += rest->getChildElementAllSubText ("duration", {}).getIntValue();
                const auto type = rest->getChildElementAllSubText ("type", "measure");
                EXPECT_TRUE (type != "64th" && type != "128th" && type != "256th") << label << " bar " << bar->getStringAttribute ("number");
            }

            // The length of a bar in divisions: 7/16 gives 7 * 4 * 480 / 16 = 840 and 3/32 gives
            // 180. Multiplying first keeps the integer division exact.
            EXPECT_EQ (filled, numerator * 4 * divisions / denominator) << label << " bar " << bar->getStringAttribute ("number");
        }

        const auto result = MusicXmlImport::importFile (file);
        ASSERT_EQ (result.error, "") << label;
        // Ends the test when an item was lost or doubled, because the loop below indexes both
        // lists together.
        ASSERT_EQ (result.notes.size(), notes.size()) << label;

        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& back = result.notes[i];
            EXPECT_EQ (back.text, notes[i].text) << label;
            EXPECT_EQ (back.chord, notes[i].chord) << label;
            // Within what the divisions hold, and exact where they hold the position.
            EXPECT_LE (std::abs (back.ppq - notes[i].ppq), 0.5 / divisions + 1.0e-9) << label << " " << notes[i].text << " at " << notes[i].ppq;
            // A position comes back as the nearest tick, neither cut off nor moved further: 2.0133
            // * 480 = 966.384 returns as 966, which is 2.0125 quarters.
            EXPECT_DOUBLE_EQ (back.ppq * divisions, std::round (notes[i].ppq * divisions)) << label << " " << notes[i].text;
        }
    }
}

TEST (MusicXmlExport, MuseScoreMovesNoChordItCanHold)
{
    // A chord a click put anywhere, among chords on the beat: none may pull the later ones off it.
    const std::vector<Note> notes {
        { 0.0, "C", true }, { 2.0133, "Dm", true }, { 4.4, "G", true }, { 6.99, "Am", true }, { 25.0 / 3.0, "F", true },
        { 10.0625, "E7", true }, { 12.0, "C", true }, { 14.5, "G", true }, { 16.0, "Am", true }, { 17.75, "F", true },
        { 20.0, "C", true }, { 23.876, "G7", true }, { 24.0, "C", true }, { 31.5, "Fmaj7", true }, { 36.0, "C", true },
    };
    const auto transport = transportIn (4, 4);
    // A 32nd note is 480 / 8 = 60 ticks, the grid on which the exported rests stand.
    constexpr double ticks = 480.0, thirtySecond = ticks / 8.0;   // MuseScore's ticks to a quarter note

    // Its own score holds every chord to the tick: exactly where it lies on one, else at the nearest.
    const auto scored = throughMuseScore (notes, transport);
    // Has to hold before the loop, as a failed conversion returns an empty list.
    ASSERT_EQ (scored.size(), notes.size());

    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_NEAR (scored[i].ppq * ticks, std::round (notes[i].ppq * ticks), 1.0e-6) << notes[i].text << " at " << notes[i].ppq;

    // Its MusicXML keeps each chord that stands on a 32nd note exactly; it writes an offset only
    // in units of its rests, so a chord between them comes back between the 32nd before it and where it was.
    const auto written = throughMuseScoreMusicXml (notes, transport);
    ASSERT_EQ (written.size(), notes.size());

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto exactTick = std::round (notes[i].ppq * ticks);
        // The 32nd note at or before the chord. For 4.4 the exact tick is 2112 and this is 2100,
        // the lowest place at which the chord may come back.
        const auto readableTick = std::floor (exactTick / thirtySecond) * thirtySecond;
        const auto tick = written[i].ppq * ticks;
        EXPECT_EQ (written[i].text, notes[i].text);

        // The test is made on the rounded tick, not on the position: 23.876 rounds to 11460 = 191
        // * 60, so it counts as standing on a 32nd and has to return exactly. 10.0625 is tick 4830
        // and may come back anywhere from 4800 to 4830.
        if (juce::exactlyEqual (exactTick, readableTick))
            EXPECT_DOUBLE_EQ (tick, exactTick) << notes[i].text << " at " << notes[i].ppq;
        else
            EXPECT_TRUE (tick >= readableTick - 1.0e-6 && tick <= exactTick + 1.0e-6) << notes[i].text << " at " << notes[i].ppq << " came back at tick " << tick;
    }
}

TEST (MusicXmlExport, MuseScoreOpensAnExportWhoseTextsHeldControlCharacters)
{
    // A MIDI marker may bring them in; as character references they make the file no XML at all.
    const std::vector<Note> notes {
        { 0.0, "Intro\x01", false }, { 0.0, "C", true }, { 2.0, "Am\x1b" "7", true }, { 4.0, "Verse\tone", false },
        { 4.0, "F\x7f", true }, { 6.0, "G", true },
    };
    // The control characters are gone, except that the tab has become a space, and the chords
    // around them are still read as chords: "Am7" without its escape character is m7 on pitch
    // class 9. The last chord, which held none, shows that the file was read to its end.
    const std::vector<ScoreItem> expected {
        { 0.0, "text Intro" }, { 0.0, "chord 0 " }, { 2.0, "chord 9 m7" }, { 4.0, "text Verse one" }, { 4.0, "chord 5 " },
        { 6.0, "chord 7 " },
    };
    EXPECT_EQ (throughMuseScore (notes, transportIn (4, 4)), expected);
}
