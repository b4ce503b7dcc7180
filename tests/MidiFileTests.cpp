/*
 * Checks that chords and texts survive the way out to a MIDI file and back, and that broken or
 * foreign files are refused with a message. Exported tracks are flattened into lines of tick and
 * event by two describe overloads, one fed by the framework's reader and one by mido's JSON, so
 * both can be held against the same expected list. The import tests build their files through the
 * framework, mido or byte by byte, then compare the notes and the error. The closing tests cover
 * what MIDI and MusicXML share: text clean-up, noise, size limits and extensions.
 */
#include "TestHelpers.h"
#include "exchange/Interchange.h"
#include "exchange/MidiFileExport.h"
#include "exchange/MidiFileImport.h"
#include "exchange/MusicXmlExport.h"
#include "interchange/ExternalTools.h"

#include <cstring>
#include <filesystem>

namespace
{
    const juce::File python ("/usr/bin/python3");   // Debian's, where python3-mido installs

    TransportSnapshot transportAt (double bpm, int numerator, int denominator)
    {
        TransportSnapshot t;
        t.bpm = bpm;
        t.timeSigNumerator = numerator;
        t.timeSigDenominator = denominator;
        return t;
    }

    /** A song with everything the export treats apart: text notes, readable chords,
        one the model cannot read, "N.C.", a slash chord, out of order. */
    const std::vector<Note> song {
        { 8.0, "Chorus", false },
        { 0.0, "C", true },
        { 2.5, "Am7", true },
        { 0.0, "Intro", false },
        { 4.0, "Xyz?", true },
        { 6.0, "F/A", true },
        { 10.0, "N.C.", true },
        { 12.0, "Bb", true },
        { 5.0, "", false },   // an empty text is not written
    };

    /** What the export of song in 3/4 at 90 BPM holds, one line per event in file order. */
    const std::vector<std::vector<std::string>> songEvents {
        {
            "0 tempo 666667",
            "0 time 3/4 clocks 24 32nds 8",   // a click a quarter, as the standard has it
            "0 marker Intro",
            "7680 marker Chorus",
        },
        {
            "0 name Chords",
            "0 text C",
            "0 on 48", "0 on 60", "0 on 64", "0 on 67",
            "2400 off 48", "2400 off 60", "2400 off 64", "2400 off 67",
            "2400 text Am7",
            "2400 on 57", "2400 on 69", "2400 on 72", "2400 on 76", "2400 on 79",
            "3840 off 57", "3840 off 69", "3840 off 72", "3840 off 76", "3840 off 79",
            "3840 text Xyz?",
            "5760 text F/A",
            "5760 on 57", "5760 on 65", "5760 on 69", "5760 on 72",
            "9600 off 57", "9600 off 65", "9600 off 69", "9600 off 72",
            "9600 text N.C.",
            "11520 text Bb",
            "11520 on 58", "11520 on 70", "11520 on 74", "11520 on 77",
            "14400 off 58", "14400 off 70", "14400 off 74", "14400 off 77",   // the last chord lasts a bar of 3/4
        },
    };

    std::string line (double tick, const juce::String& what)
    {
        // Ticks arrive as doubles from both readers and are rounded, so 2400.0 prints as 2400 and
        // the lines compare as plain strings.
        return (juce::String (juce::roundToInt (tick)) + " " + what).toStdString();
    }

    /** The events of a track as the framework reads them back; note velocities and channels are checked here too. */
    std::vector<std::string> describe (const juce::MidiMessageSequence& track)
    {
        std::vector<std::string> lines;

        for (const auto* event : track)
        {
            const auto& m = event->message;
            // Time stamps stay in ticks, as neither readWithFramework nor the tests convert them
            // to seconds.
            const auto tick = m.getTimeStamp();

            // The framework counts a note-on of velocity 0 as a note-off, and numbers channels
            // from 1. A wrong velocity or channel is added to the line as words, so the comparison
            // fails and shows which key it was; 80 is the velocity expected.
            if (m.isNoteOn())
                lines.push_back (line (tick, "on " + juce::String (m.getNoteNumber())
                                                 + (m.getVelocity() == 80 && m.getChannel() == 1 ? "" : " wrong velocity or channel")));
            else if (m.isNoteOff())
                lines.push_back (line (tick, "off " + juce::String (m.getNoteNumber()) + (m.getChannel() == 1 ? "" : " wrong channel")));
            else if (m.isTempoMetaEvent())
                lines.push_back (line (tick, "tempo " + juce::String (juce::roundToInt (m.getTempoSecondsPerQuarterNote() * 1.0e6))));
            else if (m.isTimeSignatureMetaEvent())
            {
                int numerator = 0, denominator = 0;
                m.getTimeSignatureInfo (numerator, denominator);
                // getTimeSignatureInfo gives the numerator and denominator only, so the other two
                // bytes, MIDI clocks per click and 32nds per quarter, are read from the raw data,
                // and only where the event has its full four bytes.
                const auto* data = m.getMetaEventData();
                lines.push_back (line (tick, "time " + juce::String (numerator) + "/" + juce::String (denominator)
                                                 + (m.getMetaEventLength() == 4 ? " clocks " + juce::String (data[2]) + " 32nds " + juce::String (data[3])
                                                                                : juce::String (" of length ") + juce::String (m.getMetaEventLength()))));
            }
            else if (m.isTrackNameEvent())
                lines.push_back (line (tick, "name " + m.getTextFromTextMetaEvent()));
            else if (m.isTextMetaEvent() && m.getMetaEventType() == 6)
                lines.push_back (line (tick, "marker " + m.getTextFromTextMetaEvent()));
            else if (m.isTextMetaEvent() && m.getMetaEventType() == 1)
                lines.push_back (line (tick, "text " + m.getTextFromTextMetaEvent()));
            else if (! m.isEndOfTrackMetaEvent())
                lines.push_back (line (tick, "unexpected " + juce::String::toHexString (m.getRawData(), m.getRawDataSize())));
        }

        return lines;
    }

    /** The same lines from mido's JSON dump of one track. */
    std::vector<std::string> describe (const juce::var& track)
    {
        std::vector<std::string> lines;

        for (const auto& event : *track.getArray())
        {
            const auto type = event["type"].toString();
            // Used as an absolute tick: nothing here adds up deltas, so the dump has to hold times
            // counted from the start of the track.
            const auto tick = (double) event["time"];

            // mido numbers channels from 0, so the framework's channel 1 is 0 here. A note_on of
            // velocity 0 stays an "on" line in this overload and is marked wrong.
            if (type == "note_on")
                lines.push_back (line (tick, "on " + event["note"].toString()
                                                 + ((int) event["velocity"] == 80 && (int) event["channel"] == 0 ? "" : " wrong velocity or channel")));
            else if (type == "note_off")
                lines.push_back (line (tick, "off " + event["note"].toString() + ((int) event["channel"] == 0 ? "" : " wrong channel")));
            else if (type == "set_tempo")
                lines.push_back (line (tick, "tempo " + event["tempo"].toString()));
            else if (type == "time_signature")
                lines.push_back (line (tick, "time " + event["numerator"].toString() + "/" + event["denominator"].toString()
                                                 + " clocks " + event["clocks_per_click"].toString()
                                                 + " 32nds " + event["notated_32nd_notes_per_beat"].toString()));
            else if (type == "track_name")
                lines.push_back (line (tick, "name " + event["name"].toString()));
            else if (type == "marker" || type == "text")
                lines.push_back (line (tick, type + " " + event["text"].toString()));
            else if (type != "end_of_track")
                lines.push_back (line (tick, "unexpected " + type));
        }

        return lines;
    }

    juce::MidiFile readWithFramework (const juce::File& file, int& fileType)
    {
        juce::MidiFile midi;
        juce::FileInputStream in (file);
        // With false the framework adds no note-offs for keys left sounding, so a missing release
        // stays missing in the lines compared.
        EXPECT_TRUE (midi.readFrom (in, false, &fileType)) << file.getFullPathName();
        return midi;
    }

    /** Runs one of the mido scripts; an empty result after a reported failure. */
    juce::String runMidoScript (const char* script, const juce::File& file)
    {
        // ADD_FAILURE marks the test failed without leaving the function; gtest's fatal macros do
        // not compile in a function that returns a value. The caller's own ASSERT then ends the
        // test.
        if (! python.existsAsFile())
        {
            ADD_FAILURE() << "Debian's python3 is missing at /usr/bin/python3; tools/setup.sh installs python3 and python3-mido";
            return {};
        }

        const auto run = ExternalTools::run ({ python.getFullPathName(),
                                               ExternalTools::scriptFolder().getChildFile (script).getFullPathName(),
                                               file.getFullPathName() });

        if (! run.started || run.exitCode != 0)
        {
            ADD_FAILURE() << script << " failed (exit " << run.exitCode << "): " << run.output;
            return {};
        }

        return run.output;
    }

    std::vector<Note> importedNotes (const juce::File& file)
    {
        const auto result = MidiFileImport::importFile (file);
        EXPECT_EQ (result.error, "");
        return result.notes;
    }

    juce::MemoryBlock bytesOf (std::initializer_list<juce::uint8> bytes)
    {
        return { std::data (bytes), bytes.size() };
    }

    /** A type-0 file with one track of the given events, all at tick 0, as the framework writes it. */
    juce::MemoryBlock fileWithEvents (std::initializer_list<juce::MidiMessage> events, int ticksPerQuarter = 96)
    {
        juce::MidiMessageSequence track;

        // addEvent keeps each message's own time stamp, 0 unless the caller set one, and lets
        // events of equal time stand in the order given.
        for (const auto& e : events)
            track.addEvent (e);

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (ticksPerQuarter);
        midi.addTrack (track);
        juce::MemoryOutputStream out;
        midi.writeTo (out, 0);
        return out.getMemoryBlock();
    }

    // Lays out a meta event by hand: 0xff, the type, the length, the text bytes. textMetaEvent
    // takes a juce::String and could not carry bytes that are not UTF-8. The length is a single
    // byte, so the text must stay under 128 bytes, where a variable-length number needs no second
    // one.
    juce::MidiMessage rawMeta (int type, const std::string& bytes)
    {
        juce::MemoryBlock data;
        data.append ("\xff", 1);
        const auto typeByte = (char) type, length = (char) bytes.size();
        data.append (&typeByte, 1);
        data.append (&length, 1);
        data.append (bytes.data(), bytes.size());
        return juce::MidiMessage (data.getData(), (int) data.getSize());
    }
}

//==============================================================================
TEST (MidiFileExport, ChordKeysAreCloseFromMiddleCWithTheBassAnOctaveLower)
{
    struct Case { const char* chord; std::vector<int> keys; };

    // The root lands in 60 to 71 and the other tones climb from it within one octave; the bass
    // lies in 48 to 59. For Bb7b9 the root is 70, the ninth, 13 semitones up, folds down to 71,
    // and the bass is 58. C/E keeps C's upper keys and puts E, 52, below.
    const Case cases[] = {
        { "C",       { 48, 60, 64, 67 } },
        { "Am7",     { 57, 69, 72, 76, 79 } },
        { "B",       { 59, 71, 75, 78 } },                 // tones above the octave of middle C stay close
        { "C/E",     { 52, 60, 64, 67 } },                 // the slash note is the bass
        { "F#m7b5",  { 54, 66, 69, 72, 76 } },
        { "Bb7b9",   { 58, 70, 71, 74, 77, 80 } },
        { "N.C.",    {} },
    };

    for (const auto& c : cases)
    {
        const auto symbol = ChordSymbol::parse (c.chord);
        // "N.C." parses to a symbol too, one without keys, so this holds for it as well and guards
        // the dereference below.
        ASSERT_TRUE (symbol.has_value()) << c.chord;
        EXPECT_EQ (MidiFileExport::chordKeys (*symbol), c.keys) << c.chord;
    }
}

TEST (MidiFileExport, FrameworkReadsTypeOneAt960TicksWithEveryEvent)
{
    ExternalTools::ScratchFolder scratch;
    const auto file = scratch.file ("song.mid");
    // Position times 960 gives the tick: Am7 at 2.5 starts at 2400 and is released at 3840, where
    // Xyz? stands, although that one strikes nothing. Bb is last and gets a bar, three quarters or
    // 2880 ticks, ending at 14400.
    ASSERT_TRUE (MidiFileExport::exportFile (song, transportAt (90.0, 3, 4), file).wasOk());

    // -1 is no MIDI file type, so a read that sets nothing fails the check for type 1.
    int fileType = -1;
    const auto midi = readWithFramework (file, fileType);
    EXPECT_EQ (fileType, 1);
    EXPECT_EQ (midi.getTimeFormat(), 960);
    ASSERT_EQ (midi.getNumTracks(), 2);

    for (int track = 0; track < 2; ++track)
        EXPECT_EQ (describe (*midi.getTrack (track)), songEvents[(size_t) track]) << "track " << track + 1;
}

// A second reader is needed for the order: the framework sorts note-offs ahead of note-ons at the
// same tick while reading, which would hide a file that has them the other way round.
TEST (MidiFileExport, MidoReadsTheSameEventsInTheSameOrder)
{
    ExternalTools::ScratchFolder scratch;
    const auto file = scratch.file ("song.mid");
    ASSERT_TRUE (MidiFileExport::exportFile (song, transportAt (90.0, 3, 4), file).wasOk());

    // The empty string runMidoScript returns on failure parses to no object, so the next line ends
    // the test there.
    const auto dump = juce::JSON::parse (runMidoScript ("midi_dump.py", file));
    ASSERT_TRUE (dump.isObject());
    EXPECT_EQ ((int) dump["type"], 1);
    EXPECT_EQ ((int) dump["ticks_per_beat"], 960);
    ASSERT_EQ (dump["tracks"].size(), 2);

    // mido keeps the file's order, so at each tick the keys that end are released before the next are struck.
    for (int track = 0; track < 2; ++track)
        EXPECT_EQ (describe (dump["tracks"][track]), songEvents[(size_t) track]) << "track " << track + 1;
}

TEST (MidiFileExport, LastChordLastsABarOfTheSignatureAndTheTempoIsTheTransports)
{
    struct Case { double bpm; int numerator, denominator; const char* tempo; const char* time; int endTick; };

    // The tempo is 60,000,000 divided by the BPM, rounded: 140 gives 428571. A bar is numerator
    // times 4 / denominator quarters of 960 ticks, so 7/8 adds 3.5 quarters, 3360, to the chord's
    // start at 3840. A file stores the denominator as a power of two, so 3 cannot be written, and
    // at 0 BPM a quarter has no finite length.
    const Case cases[] = {
        { 120.0, 4, 4, "0 tempo 500000", "0 time 4/4 clocks 24 32nds 8", 3840 + 3840 },
        { 100.0, 6, 8, "0 tempo 600000", "0 time 6/8 clocks 24 32nds 8", 3840 + 2880 },
        { 60.0,  7, 8, "0 tempo 1000000", "0 time 7/8 clocks 24 32nds 8", 3840 + 3360 },
        { 75.0,  2, 2, "0 tempo 800000", "0 time 2/2 clocks 24 32nds 8", 3840 + 3840 },
        { 140.0, 1, 4, "0 tempo 428571", "0 time 1/4 clocks 24 32nds 8", 3840 + 960 },
        { 0.0,   5, 3, "0 tempo 500000", "0 time 4/4 clocks 24 32nds 8", 3840 + 3840 },   // what no file can carry: 120 BPM in 4/4
    };

    for (const auto& c : cases)
    {
        const auto midi = MidiFileExport::midiFile ({ { 4.0, "Dm", true } }, transportAt (c.bpm, c.numerator, c.denominator));
        const auto conductor = describe (*midi.getTrack (0));
        const auto chords = describe (*midi.getTrack (1));
        const auto label = std::to_string (c.numerator) + "/" + std::to_string (c.denominator);

        EXPECT_EQ (conductor, (std::vector<std::string> { c.tempo, c.time })) << label;
        ASSERT_FALSE (chords.empty()) << label;
        EXPECT_EQ (chords.back(), std::to_string (c.endTick) + " off 69") << label;   // the fifth, A, is Dm's highest key
    }
}

TEST (MidiFileExport, AChordAtTheSamePositionAsTheNextStaysSilent)
{
    // C would last from 0 to the next chord, also at 0, so it leaves its text and no keys. Dm
    // sounds until G at 960, and G as the last chord gets a 4/4 bar: 960 + 3840 = 4800.
    const auto midi = MidiFileExport::midiFile ({ { 0.0, "C", true }, { 0.0, "Dm", true }, { 1.0, "G", true } },
                                                transportAt (120.0, 4, 4));

    const std::vector<std::string> expected {
        "0 name Chords", "0 text C", "0 text Dm",
        "0 on 50", "0 on 62", "0 on 65", "0 on 69",
        "960 off 50", "960 off 62", "960 off 65", "960 off 69",
        "960 text G",
        "960 on 55", "960 on 67", "960 on 71", "960 on 74",
        "4800 off 55", "4800 off 67", "4800 off 71", "4800 off 74",
    };
    EXPECT_EQ (describe (*midi.getTrack (1)), expected);
}

TEST (MidiFileExport, FailuresNameTheFileAndWriteNothing)
{
    ExternalTools::ScratchFolder scratch;
    // An ordinary file where a folder is needed: song.mid below it cannot be created, whatever
    // rights the test runs with.
    const auto plainFile = scratch.file ("plain");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));

    struct Case { std::vector<Note> notes; juce::File file; const char* reason; };

    // 100000.5 is half a quarter past the largest position accepted. NaN needs a check of its own,
    // as asking whether it is greater than a limit gives false and would let it by.
    const Case cases[] = {
        { { { 1.0, "C", true } }, plainFile.getChildFile ("song.mid"), "could not be written" },
        { { { 100000.5, "Far away", false } }, scratch.file ("far.mid"), "beyond the 100000" },
        { { { std::numeric_limits<double>::quiet_NaN(), "Lost", false } }, scratch.file ("lost.mid"), "no valid position" },
    };

    for (const auto& c : cases)
    {
        const auto result = MidiFileExport::exportFile (c.notes, transportAt (120.0, 4, 4), c.file);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.file.getFullPathName())) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
        EXPECT_FALSE (c.file.exists()) << c.file.getFullPathName();
    }
}

//==============================================================================
TEST (MidiFileImport, ReadsAFileThatMidoWrote)
{
    ExternalTools::ScratchFolder scratch;
    const auto file = scratch.file ("mido.mid");
    runMidoScript ("midi_write.py", file);
    ASSERT_TRUE (file.existsAsFile());

    // 480 ticks per beat; lyrics and track names left out, markers and cue points always text.
    const std::vector<Note> expected {
        { 0.0,  "Intro", false },
        { 0.0,  "Am7", true },
        { 1.5,  "D7/F#", true },
        { 2.5,  "take it slow", false },
        { 3.0,  "N.C.", true },
        { 4.5,  "Bbmaj7", true },
        { 12.0, "Verse one", false },
        { 15.0, "Guitar in", false },
        { 24.0, juce::String::fromUTF8 ("Refrain \xc3\xbc" "ber alles"), false },
    };
    // Vectors compare in order, so this also holds the import to notes sorted by position, with
    // the text ahead of the chord at 0.
    EXPECT_EQ (importedNotes (file), expected);
}

TEST (MidiFileImport, ReadsOurExportBack)
{
    ExternalTools::ScratchFolder scratch;
    const auto file = scratch.file ("song.mid");
    // song is out of order and holds an empty text; the notes come back sorted and without it. Its
    // positions fall on whole ticks, 2.5 being tick 2400 at 960 to the quarter, so they return
    // exactly.
    ASSERT_TRUE (MidiFileExport::exportFile (song, transportAt (90.0, 3, 4), file).wasOk());

    // The chord the model cannot read comes back as the text note it is to any reader.
    const std::vector<Note> expected {
        { 0.0, "Intro", false }, { 0.0, "C", true }, { 2.5, "Am7", true }, { 4.0, "Xyz?", false },
        { 6.0, "F/A", true }, { 8.0, "Chorus", false }, { 10.0, "N.C.", true }, { 12.0, "Bb", true },
    };
    EXPECT_EQ (importedNotes (file), expected);
}

TEST (MidiFileImport, TextEncodingsAndTicksPerQuarter)
{
    struct Case { juce::MidiMessage event; int ticksPerQuarter; double tick; Note expected; };

    // The position is the tick over the ticks per quarter: 48 / 96 = 0.5, 720 / 480 = 1.5. Type 1
    // is plain text and may turn out to be a chord, while 6 and 7, marker and cue point, stay
    // text. White space is trimmed at the ends, and the line break inside becomes one space.
    const Case cases[] = {
        { rawMeta (6, "Caf\xc3\xa9"), 96, 48.0, { 0.5, juce::String::fromUTF8 ("Caf\xc3\xa9"), false } },
        { rawMeta (6, "Caf\xe9"), 96, 96.0, { 1.0, juce::String::fromUTF8 ("Caf\xc3\xa9"), false } },   // one byte to a character
        { rawMeta (1, " G7\t"), 480, 720.0, { 1.5, "G7", true } },
        { rawMeta (1, "Chorus\r\nx2"), 24, 6.0, { 0.25, "Chorus x2", false } },
        { rawMeta (7, "Am"), 960, 1920.0, { 2.0, "Am", false } },                                     // a cue point is never a chord
    };

    for (const auto& c : cases)
    {
        auto event = c.event;
        event.setTimeStamp (c.tick);
        const auto result = MidiFileImport::importBytes (fileWithEvents ({ event }, c.ticksPerQuarter), "The file test.mid");
        EXPECT_EQ (result.error, "");
        EXPECT_EQ (result.notes, std::vector<Note> { c.expected }) << c.expected.text;
    }
}

TEST (MidiFileImport, IgnoresLyricsTrackNamesAndOtherEvents)
{
    const auto bytes = fileWithEvents ({ juce::MidiMessage::textMetaEvent (5, "Am"),
                                         juce::MidiMessage::textMetaEvent (3, "Dm"),
                                         juce::MidiMessage::textMetaEvent (2, "(c) Someone"),
                                         juce::MidiMessage::textMetaEvent (4, "Piano"),
                                         juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                                         juce::MidiMessage::tempoMetaEvent (500000) });
    const auto result = MidiFileImport::importBytes (bytes, "The file test.mid");
    EXPECT_EQ (result.error, "");
    EXPECT_TRUE (result.notes.empty());
}

TEST (MidiFileImport, RefusesWhatIsNotAMidiFileInBeats)
{
    ExternalTools::ScratchFolder scratch;

    // The array ends in a zero byte, which the - 1 below keeps out of the file.
    static constexpr char notMidi[] = "not a midi file";
    auto ours = fileWithEvents ({ juce::MidiMessage::textMetaEvent (6, "Intro") });
    // The last three bytes are the end-of-track event, so the track chunk now promises three bytes
    // more than follow.
    const juce::MemoryBlock truncated (ours.getData(), ours.getSize() - 3);
    // A header in SMPTE frames: -25 frames a second, 40 ticks a frame.
    const auto smpte = bytesOf ({ 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0xe7, 0x28,
                                  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xff, 0x2f, 0 });

    struct Case { const char* name; juce::MemoryBlock bytes; const char* reason; };

    const Case cases[] = {
        { "words.mid", juce::MemoryBlock (std::data (notMidi), std::size (notMidi) - 1), "is not a MIDI file" },
        { "empty.midi", {}, "is not a MIDI file" },
        { "cut.mid", truncated, "is not a MIDI file, or a broken one" },
        { "frames.mid", smpte, "SMPTE frames" },
    };

    for (const auto& c : cases)
    {
        const auto file = scratch.file (c.name);
        // The framework deletes a file that is replaced with no data.
        ASSERT_TRUE (c.bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const auto result = Interchange::importFile (file);
        EXPECT_TRUE (result.error.contains (file.getFullPathName())) << result.error;
        EXPECT_TRUE (result.error.contains (c.reason)) << result.error;
        EXPECT_TRUE (result.notes.empty()) << c.name;
    }
}

TEST (MidiFileImport, RefusesSizesThatLie)
{
    // A type-0 header at 96 ticks a quarter, and one chunk of these bytes that says it holds length.
    const auto fileOf = [] (std::vector<juce::uint8> track, juce::uint32 length)
    {
        // MIDI sizes are big-endian, so the length goes in from its highest byte down; it is
        // written as given, true or not.
        std::vector<juce::uint8> bytes { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k',
                                         (juce::uint8) (length >> 24), (juce::uint8) (length >> 16),
                                         (juce::uint8) (length >> 8), (juce::uint8) length };
        bytes.insert (bytes.end(), track.begin(), track.end());
        return juce::MemoryBlock (bytes.data(), bytes.size());
    };
    const auto exact = [&fileOf] (std::vector<juce::uint8> track) { return fileOf (track, (juce::uint32) track.size()); };
    // Nine bytes: delta 0, a marker, length 5, the text. There is no end-of-track event, and the
    // last check of this test shows that the import does without one.
    const std::vector<juce::uint8> intro { 0, 0xff, 6, 5, 'I', 'n', 't', 'r', 'o' };
    const auto countingTracks = [&exact, &intro] (juce::uint16 count)
    {
        // Patches the finished header in place; the track count sits in bytes 10 and 11, high byte
        // first. Whatever the count says, the file still holds one track.
        auto bytes = exact (intro);
        auto* header = static_cast<juce::uint8*> (bytes.getData());
        header[9] = 1; // type 1, which may have many tracks
        header[10] = (juce::uint8) (count >> 8);
        header[11] = (juce::uint8) count;
        return bytes;
    };

    struct Case { const char* name; juce::MemoryBlock bytes; const char* reason; };

    // beyond.mid promises 100 bytes where 9 follow; a length near 2^32, as in huge.mid, would wrap
    // when added to a 32-bit offset. In a variable-length number seven bits of each byte count and
    // the top bit says that more follow: 0x7f claims 127 bytes with five left, ff ff ff 7f is the
    // most that four bytes can say, 268435455, and 81 80 80 80 05 runs to a fifth.
    const Case cases[] = {
        { "beyond.mid", fileOf (intro, 100), "is not a MIDI file, or a broken one." },
        { "huge.mid", fileOf (intro, 0xfffffff0u), "is not a MIDI file, or a broken one." },
        // The framework cuts these short and reads on.
        { "meta.mid", exact ({ 0, 0xff, 6, 0x7f, 'I', 'n', 't', 'r', 'o' }), "a meta event claims more bytes than its track holds." },
        { "meta-far.mid", exact ({ 0, 0xff, 6, 0xff, 0xff, 0xff, 0x7f, 'I', 'n', 't', 'r', 'o' }), "a meta event claims more bytes" },
        { "meta-length.mid", exact ({ 0, 0xff, 6, 0x81, 0x80, 0x80, 0x80, 0x05, 'I', 'n', 't', 'r', 'o' }),
          "a variable-length number takes more than four bytes." },
        { "delta.mid", exact ({ 0, 0xff, 6, 1, 'A', 0x81, 0x80, 0x80, 0x80, 0x00, 0xff, 6, 1, 'B' }),
          "a variable-length number takes more than four bytes." },
        // A count read as signed would be -1 tracks, and the one there mere bytes after the last.
        { "tracks.mid", countingTracks (65535), "is not a MIDI file, or a broken one." },
        { "two-tracks.mid", countingTracks (2), "is not a MIDI file, or a broken one." },
    };

    ExternalTools::ScratchFolder scratch;

    for (const auto& c : cases)
    {
        const auto file = scratch.file (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto result = Interchange::importFile (file);
        // The text before the first " is " must be the file's name as Interchange writes it, so
        // these messages have to begin with the name and that verb.
        EXPECT_EQ (result.error.upToFirstOccurrenceOf (" is ", false, false), Interchange::fileNamed (file)) << result.error;
        EXPECT_TRUE (result.error.contains (c.reason)) << result.error;
        EXPECT_TRUE (result.notes.empty()) << c.name;
    }

    // Told the truth, the same bytes read.
    EXPECT_EQ (MidiFileImport::importBytes (exact (intro), "x").notes, (std::vector<Note> { { 0.0, "Intro", false } }));
}

TEST (MidiFileImport, ReadsAFileWithBytesAfterItsLastTrack)
{
    const auto exported = fileWithEvents ({ juce::MidiMessage::textMetaEvent (6, "Intro"), juce::MidiMessage::textMetaEvent (1, "Am7") });
    const auto extraTrack = [] (const char* text)
    {
        // The explicit sizes keep the zero bytes, at which a C string would end. The chunk's
        // length is 4 for delta, 0xff, type and text length, plus the text: 9 for "Extra".
        std::string chunk ("MTrk\0\0\0", 7);
        chunk += (char) (4 + std::strlen (text));
        chunk += std::string ("\0\xff\x06", 3) + (char) std::strlen (text) + text;
        return chunk;
    };

    // What other writers and tools leave after the tracks: padding, a cut-off chunk, one more than the header counts.
    for (const auto& tail : { std::string (1, '\0'), std::string (128, '\0'), std::string ("\r\n"), std::string ("MTrk\0\0", 6),
                              std::string ("MTrk\xff\xff\xff\xff", 8), extraTrack ("Extra") })
    {
        auto bytes = exported;
        bytes.append (tail.data(), tail.size());
        // "Extra" must not turn up among the notes: the header counts one track, and the import
        // takes no more than that.
        const auto result = MidiFileImport::importBytes (bytes, "The file test.mid");
        EXPECT_EQ (result.error, "") << tail.size() << " bytes after the track";
        EXPECT_EQ (result.notes, (std::vector<Note> { { 0.0, "Intro", false }, { 0.0, "Am7", true } })) << tail.size() << " bytes after the track";
    }
}

TEST (InterchangeFiles, ExportsLeaveOutWhatXmlCannotHoldAndALabelDoesNotShow)
{
    struct Case { const char* text; bool chord; const char* expected; };

    // Control characters vanish, while tab, line breaks and NEL become a space, a run of them just
    // one, with none at the ends. The literal of Am7 is split because the hex escape would
    // otherwise swallow the 7; with the control character gone it still has to read as a chord.
    const Case cases[] = {
        { "Verse\x01 one", false, "Verse one" },
        { "\x1b[1mSolo\x1b[0m", false, "[1mSolo[0m" },                  // a terminal's colour codes lose only their escapes
        { "Intro\tpart\r\n2", false, "Intro part 2" },                    // tab and line breaks part words, as on the lane
        { "\nCoda\n\n", false, "Coda" },
        { "x\x7fy\xc2\x80z\xc2\x85w", false, "xyz w" },                       // DEL and C1 controls; NEL parts words
        { "x\xef\xbf\xbfy\xef\xbf\xbe", false, "xy" },                        // not characters at all
        { "Caf\xc3\xa9 \xe2\x99\xad & <b>", false, "Caf\xc3\xa9 \xe2\x99\xad & <b>" },
        { "Am\x02" "7", true, "Am7" },
        { "\x01\x02\x03", true, nullptr },                                  // nothing left: not written
    };

    std::vector<Note> notes, expected;

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // The row number is the position, so a row that is not written leaves a gap and the others
        // keep theirs.
        const auto ppq = (double) i;
        notes.push_back ({ ppq, juce::String::fromUTF8 (cases[i].text), cases[i].chord });

        if (cases[i].expected != nullptr)
            expected.push_back ({ ppq, juce::String::fromUTF8 (cases[i].expected), cases[i].chord });
    }

    // XML 1.0 holds tab, line feed, carriage return and everything from a space up but surrogates, U+FFFE and U+FFFF.
    const auto isXmlCharacter = [] (juce::juce_wchar c)
    {
        return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0xd800) || (c >= 0xe000 && c < 0xfffe) || c >= 0x10000;
    };

    ExternalTools::ScratchFolder scratch;
    const auto xmlFile = scratch.file ("texts.musicxml"), midiFile = scratch.file ("texts.mid");
    ASSERT_TRUE (MusicXmlExport::exportFile (notes, transportAt (120.0, 4, 4), xmlFile).wasOk());
    ASSERT_TRUE (MidiFileExport::exportFile (notes, transportAt (120.0, 4, 4), midiFile).wasOk());

    const auto xml = xmlFile.loadFileAsString();

    for (auto p = xml.getCharPointer(); ! p.isEmpty(); ++p)
        EXPECT_TRUE (isXmlCharacter (*p)) << "a raw character " << (int) *p;

    // An escape such as &#9; hides its character from the loop above, so the number is read and
    // held to the same rule. getIntValue gives 0 for a hexadecimal reference, which fails the rule
    // too.
    for (int at = xml.indexOf ("&#"); at >= 0; at = xml.indexOf (at + 1, "&#"))
        EXPECT_TRUE (isXmlCharacter ((juce::juce_wchar) xml.substring (at + 2).getIntValue())) << xml.substring (at, at + 8);

    for (const auto& file : { xmlFile, midiFile })
    {
        const auto result = Interchange::importFile (file);
        EXPECT_EQ (result.error, "");
        EXPECT_EQ (result.notes, expected) << file.getFileName();
    }
}

TEST (InterchangeFiles, RandomBytesWithASongFilesExtensionAreRefused)
{
    ExternalTools::ScratchFolder scratch;
    // A fixed seed gives the same noise on each run, so a failure can be repeated; the generator
    // goes on from file to file instead of starting again.
    juce::Random rng (7);

    for (const auto* name : { "noise.mid", "noise.midi", "noise.musicxml", "noise.xml", "noise.mxl" })
    {
        // No signature, a MIDI header of two tracks, a zip's.
        for (const auto& prefix : { std::string(), std::string ("MThd\0\0\0\6\0\1\0\2\0\140", 14), std::string ("PK\3\4") })
        {
            // The size is passed along because the MIDI header holds zero bytes. That header is a
            // whole one, so the refusal has to come from what follows it.
            juce::MemoryBlock bytes (prefix.data(), prefix.size());
            juce::MemoryBlock noise (4096);
            rng.fillBitsRandomly (noise.getData(), noise.getSize());
            bytes.append (noise.getData(), noise.getSize());

            const auto file = scratch.file (name);
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            const auto result = Interchange::importFile (file);
            EXPECT_TRUE (result.error.startsWith (Interchange::fileNamed (file) + " ")) << result.error;
            EXPECT_TRUE (result.notes.empty()) << name;
        }
    }
}

TEST (InterchangeFiles, RefusesMissingHugeAndUnknownFiles)
{
    ExternalTools::ScratchFolder scratch;
    const auto huge = scratch.file ("huge.mid");
    const auto justBelow = scratch.file ("below.musicxml");
    ASSERT_TRUE (huge.create().wasOk() && justBelow.create().wasOk());
    // Sparse files: the size is what counts, not the content.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) Interchange::maxFileBytes + 1);
    // One byte over the limit is refused for its size, while a file of exactly the limit passes
    // that check and gets as far as the parser.
    std::filesystem::resize_file (justBelow.getFullPathName().toStdString(), (std::uintmax_t) Interchange::maxFileBytes);

    struct Case { juce::File file; const char* reason; };

    // notes.txt does not exist either, yet its extension is what is reported: the kind of file is
    // decided before the file is looked for.
    const Case cases[] = {
        { huge, "larger than 64 MiB" },
        { justBelow, "is not a MusicXML file" },   // read, and found to be no XML
        { scratch.file ("gone.mxl"), "does not exist" },
        { scratch.file ("notes.txt"), "neither a MusicXML" },
    };

    for (const auto& c : cases)
    {
        const auto result = Interchange::importFile (c.file);
        EXPECT_TRUE (result.error.contains (c.file.getFullPathName())) << result.error;
        EXPECT_TRUE (result.error.contains (c.reason)) << result.error;
    }
}

TEST (InterchangeFiles, CanImportByExtension)
{
    struct Case { const char* name; bool accepted; };

    // The last extension counts, in upper or lower case: a.MIDI passes, a.mid.txt does not, and
    // "mid" without a dot has none. The test creates no files, so the name alone decides.
    const Case cases[] = {
        { "a.mid", true }, { "a.MIDI", true }, { "a.musicxml", true }, { "a.xml", true }, { "a.Mxl", true },
        { "a.txt", false }, { "a.mp3", false }, { "mid", false }, { "a.mid.txt", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Interchange::canImport (juce::File ("/tmp").getChildFile (c.name)), c.accepted) << c.name;
}
