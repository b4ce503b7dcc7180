/*
 * Checks the ChordPro text written for a list of notes and a transport, from small pieces up to
 * whole files. The pieces are the environment chosen for a section name and the text of one bar.
 * After them, a layout made by ChartDetails is turned into text and compared line by line. One
 * song is also written to a scratch file, which a node script and chordii then read, so the
 * expected text and both readers describe the same chart.
 */
#include "interchange/ExternalTools.h"

#include "exchange/ChordProExport.h"

#include <gtest/gtest.h>

namespace
{
    // Positions count quarter notes, so in three-four a bar starts at 0, 3, 6 and so on.
    Note chord (double ppq, const char* text) { return { ppq, text, true }; }
    Note section (double ppq, const char* text) { return { ppq, text, false }; }

    /** A song with a bar before its first section, every kind of section, a split bar, a repeat and a three-four bar grid. */
    std::vector<Note> song()
    {
        // A section stands before the chord at the same position. The bar at 6 has no chord of its
        // own and comes out as a repeat of C, the bar at 21 is split between C and G, and E7 at
        // 31.5 lies one and a half beats into its bar.
        return { chord (0, "N.C."),
                 section (3, "Intro"), chord (3, "C"), chord (9, "G/B"),
                 section (12, "Verse 1"), chord (12, "Am"), chord (15, "F"), chord (21, "C"), chord (22, "G"),
                 section (24, "Chorus"), chord (24, "F"), chord (27, "C"),
                 section (30, "Bridge"), chord (30, "Dm7"), chord (31.5, "E7"),
                 section (33, "Outro"), chord (33, "Am") };
    }

    TransportSnapshot threeFour()
    {
        TransportSnapshot transport;
        transport.bpm = 84.0;
        transport.timeSigNumerator = 3;
        return transport;
    }

    /** The song as "Night Bus" in Am, written as a file for the readers. */
    juce::File writtenSong (const ExternalTools::ScratchFolder& scratch)
    {
        const auto file = scratch.file ("song.cho");
        ChartDetails details;
        details.title = "Night Bus";
        details.keyName = "Am";
        const auto written = ChordProExport::exportFile (song(), threeFour(), file, details);
        // An ASSERT needs a function that returns void, so a failed write is recorded here and the
        // file is still returned.
        EXPECT_TRUE (written.wasOk()) << written.getErrorMessage();
        return file;
    }

    juce::String exportedText (const std::vector<Note>& notes, const TransportSnapshot& transport, const ChartDetails& details)
    {
        juce::String problem;
        const auto chart = details.layOut (notes, transport, problem);
        // layOut() puts its reason in problem, which becomes the failure message. Without a chart
        // the helper returns an empty string, so nothing is dereferenced.
        EXPECT_TRUE (chart) << problem;
        return chart ? ChordProExport::text (*chart, details, transport) : juce::String();
    }
}

TEST (ChordProExport, SectionNamesChooseTheirEnvironment)
{
    struct Case { const char* name; const char* environment; };

    // In these cases the word has to start the name and must not run on into more letters:
    // "Verse2" and "VERSE:" count, "Verses end" and "Pre-Chorus" do not. Capitals make no
    // difference. Names with an empty environment, such as "Intro", appear as a comment directive
    // in the whole file.
    const Case cases[] = {
        { "Verse", "verse" }, { "verse 2", "verse" }, { "VERSE:", "verse" }, { "Verse2", "verse" },
        { "Chorus", "chorus" }, { "chorus x2", "chorus" }, { "Refrain", "chorus" }, { "Bridge", "bridge" },
        { "Pre-Chorus", "" }, { "Intro", "" }, { "Outro", "" }, { "Solo", "" }, { "Verses end", "" }, { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChordProExport::environmentFor (c.name), c.environment) << c.name;
}

TEST (ChordProExport, BarsAsBeatsWithTheirChords)
{
    using Bar = ChartLayout::Bar;
    struct Case { const char* what; Bar bar; int beats; const char* text; };

    // The number beside each chord is its beat within the bar, counted from zero.
    const auto bar = [] (std::vector<ChartLayout::Chord> chords) { Bar b; b.chords = std::move (chords); return b; };
    Bar repeat, empty;
    repeat.repeat = true;
    empty.empty = true;

    // A chord goes to its beat rounded down: 1.5 gives beat 1, the second slot, while 0.5 gives
    // beat 0 and joins the chord already there without a space. Beats that have no chord become
    // dots.
    const Case cases[] = {
        { "a repeat", repeat, 4, "%" },
        { "an empty bar", empty, 4, ". . . ." },
        { "one chord", bar ({ { "C", 0.0 } }), 4, "[C] . . ." },
        { "a split bar", bar ({ { "C", 0.0 }, { "F", 2.0 } }), 4, "[C] . [F] ." },
        { "a chord between beats goes with the beat before", bar ({ { "C", 0.0 }, { "D", 1.5 } }), 4, "[C] [D] . ." },
        { "two chords in one beat", bar ({ { "C", 0.0 }, { "D", 0.5 } }), 4, "[C][D] . . ." },
        { "three-four", bar ({ { "G7", 0.0 } }), 3, "[G7] . ." },
        { "brackets in a chord cannot end it", bar ({ { "C[x]", 0.0 } }), 2, "[C(x)] ." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChordProExport::barText (c.bar, c.beats), c.text) << c.what;
}

TEST (ChordProExport, TheWholeFile)
{
    ChartDetails details;
    details.title = "Night {Bus}";
    details.keyName = "A minor";

    // The bar before the first section follows the header directly, with no blank line and no
    // directive of its own.
    EXPECT_EQ (exportedText (song(), threeFour(), details),
               "{title: Night (Bus)}\n"
               "{key: Am}\n"
               "{tempo: 84}\n"
               "{time: 3/4}\n"
               "| [N.C.] . . |\n"
               "\n"
               "{comment: Intro}\n"
               "| [C] . . | % | [G/B] . . |\n"
               "\n"
               "{start_of_verse: Verse 1}\n"
               "| [Am] . . | [F] . . | % | [C] [G] . |\n"
               "{end_of_verse}\n"
               "\n"
               "{start_of_chorus: Chorus}\n"
               "| [F] . . | [C] . . |\n"
               "{end_of_chorus}\n"
               "\n"
               "{start_of_bridge: Bridge}\n"
               "| [Dm7] [E7] . |\n"
               "{end_of_bridge}\n"
               "\n"
               "{comment: Outro}\n"
               "| [Am] . . |\n");

    // Chart apps read the key as a chord names it.
    details.keyName = "Eb major";
    EXPECT_TRUE (exportedText ({ chord (0, "Eb") }, {}, details).contains ("\n{key: Eb}\n"));

    details.keyName = {};
    details.chordText = [] (const Note& n) { return "x" + n.text; };
    // An empty key name leaves out the key line, and chordText decides what is written in the
    // brackets. The default transport gives 120 and 4/4.
    const auto plain = exportedText ({ chord (0, "C") }, {}, details);
    EXPECT_EQ (plain, "{title: Night (Bus)}\n{tempo: 120}\n{time: 4/4}\n| [xC] . . . |\n");
}

TEST (ChordProExport, NoNameOrChordBreaksALineOrADirective)
{
    ChartDetails details;
    details.title = "A\n{new_song}";
    // The second section starts at 4 without a chord. The chord held from the first bar is named
    // again there instead of "%", so a section does not open with a repeat of a bar outside it.
    const auto text = exportedText ({ section (0, "Verse\n{start_of_chorus}"), chord (0, "C]\n[D"), section (4, "Solo}\r\n{title: x") },
                                    {}, details);

    // A line break becomes one space, "\r\n" included, and braces and square brackets become
    // parentheses. The chord "C]\n[D" therefore ends up as "C) (D" inside one pair of brackets.
    EXPECT_EQ (text, "{title: A (new_song)}\n{tempo: 120}\n{time: 4/4}\n"
                     "\n{start_of_verse: Verse (start_of_chorus)}\n| [C) (D] . . . |\n{end_of_verse}\n"
                     "\n{comment: Solo) (title: x}\n| [C) (D] . . . |\n");
}

TEST (ChordProExport, ChordsheetjsReadsTheSectionsAndChordsInOrder)
{
    const auto node = ExternalTools::findOnPath ("node");
    ASSERT_NE (node, juce::File()) << "node is not on PATH; tools/setup.sh installs it";

    ExternalTools::ScratchFolder scratch;
    const auto file = writtenSong (scratch);

    const auto run = ExternalTools::run ({ node.getFullPathName(), ExternalTools::scriptFolder().getChildFile ("chordpro_read.js").getFullPathName(),
                                           file.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Repeat bars add no chord, so the verse's bars Am, F, % and C G read as "Am F C G". The
    // unnamed opening part leaves a space after "none". Splitting and joining the lines evens out
    // their endings.
    EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()).joinIntoString ("\n"),
               "meta title Night Bus\n"
               "meta key Am\n"
               "meta tempo 84\n"
               "meta time 3/4\n"
               "section none \n"
               "chords N.C.\n"
               "section none Intro\n"
               "chords C G/B\n"
               "section verse Verse 1\n"
               "chords Am F C G\n"
               "section chorus Chorus\n"
               "chords F C\n"
               "section bridge Bridge\n"
               "chords Dm7 E7\n"
               "section none Outro\n"
               "chords Am");
}

TEST (ChordProExport, ChordiiRendersItWithoutAnError)
{
    const auto chordii = ExternalTools::findOnPath ("chordii");
    ASSERT_NE (chordii, juce::File()) << "chordii is not on PATH; tools/setup.sh installs Debian's chordii";

    ExternalTools::ScratchFolder scratch;
    const auto file = writtenSong (scratch), postscript = scratch.file ("song.ps");

    const auto run = ExternalTools::run ({ chordii.getFullPathName(), "-o", postscript.getFullPathName(), file.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.containsIgnoreCase ("error")) << run.output;

    // chordii 4.5 predates ChordPro 6: it passes over these directives with a warning and keeps the bars.
    const juce::StringArray newerDirectives { "key", "tempo", "time", "start_of_verse", "end_of_verse",
                                              "start_of_bridge", "end_of_bridge" };

    for (const auto& line : juce::StringArray::fromLines (run.output))
    {
        // A warning with no name in square brackets yields an empty string, which is not in the
        // list, so it fails just like a warning about the title or the chorus.
        const auto directive = line.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);
        EXPECT_TRUE (! line.contains ("WARNING") || newerDirectives.contains (directive)) << line;
    }

    // PostScript puts strings in parentheses. Searching with them keeps "(C)" from matching inside
    // "(N.C.)" and "(G)" from matching the start of "(G/B)".
    const auto output = postscript.loadFileAsString();
    ASSERT_TRUE (output.startsWith ("%!PS")) << output.substring (0, 100);

    // Each chord name is shown above its bar.
    for (const auto* name : { "(N.C.)", "(C)", "(G/B)", "(Am)", "(F)", "(G)", "(Dm7)", "(E7)" })
        EXPECT_TRUE (output.contains (name)) << name;
}

TEST (ChordProExport, AFailedWriteNamesTheFile)
{
    const auto file = juce::File ("/nonexistent-folder/song.cho");
    const auto result = ChordProExport::exportFile (song(), {}, file, {});
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (file.getFullPathName())) << result.getErrorMessage();
}
