// Three ways into the notes text format. Any text must import exactly the
// notes that a plain reading of its lines gives, each with a text and a finite
// position. Any file, whatever its bytes, must import through the editor into
// such notes. And any notes, exported and imported again, must come back with
// their kinds, trimmed texts and positions rounded to the beat.
#include "FuzzSupport.h"

#include "editor/QuillaneEditor.h"
#include "exchange/ExchangeFormat.h"
#include "plugin/SavedState.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unistd.h>

namespace
{
    /** An integer as the framework reads one, wrapping at 32 bits. */
    int readBar (const juce::String& piece)
    {
        // Reading stops at the first character that is not a digit, so "12," gives 12, and a piece
        // with no digits gives 0.
        const auto digits = piece.trimStart();
        const auto negative = digits.startsWithChar ('-');
        // Unsigned because overflow must wrap, which signed arithmetic leaves undefined:
        // "4294967297" gives 1.
        juce::uint32 value = 0;

        for (auto c : digits.substring (negative ? 1 : 0))
        {
            if (c < '0' || c > '9')
                break;

            value = value * 10u + (juce::uint32) (c - '0');
        }

        return (int) (negative ? ~value + 1u : value);
    }

    /** The note line rules read straight from the text, pieces and all. */
    bool readLine (const juce::String& line, int numerator, int denominator, double& ppq, juce::String& text)
    {
        const auto s = line.trim();
        juce::String position;

        if (s.startsWithChar ('['))
        {
            const auto close = s.indexOfChar (']');
            // The first bracket but the last "(Bar ", so a text that itself contains "(Bar " keeps
            // it. When "(Bar " is absent, open is -1 and fails the test against close.
            const auto open = s.lastIndexOf ("(Bar ");

            if (close < 0 || open <= close || ! s.endsWithChar (')'))
                return false;

            text = s.substring (close + 1, open).trim();
            position = s.substring (open + 1, s.length() - 1);
        }
        else if (s.startsWith ("Bar ") && s.contains (" - "))
        {
            // Splits at the first " - " only; later ones belong to the text.
            position = s.upToFirstOccurrenceOf (" - ", false, false);
            text = s.fromFirstOccurrenceOf (" - ", false, false).trim();
        }
        else
        {
            return false;
        }

        juce::StringArray pieces;
        // Two spaces in a row make an empty piece, which shifts the ones after it. Bar and beat
        // are taken by place, pieces 1 and 3, and the words around them are not checked.
        pieces.addTokens (position, " ", "");

        if (pieces.size() < 4)
            return false;

        // Widened before 1 is subtracted below, since the lowest 32-bit bar would overflow an int.
        const auto bar = (juce::int64) readBar (pieces[1]);
        const auto beatLength = 4.0 / (double) denominator;
        // In quarter notes, from one-based bar and beat: bar 3 beat 2 in 6/8 has a beat length of
        // 0.5 and gives 0.5 + 2 * 3 = 6.5. checkImport compares the result exactly, so even a
        // reordering of this sum that changes its rounding can make the check fail.
        ppq = (pieces[3].getDoubleValue() - 1.0) * beatLength + (double) (bar - 1) * ((double) numerator * beatLength);
        // A denominator of 0 makes the beat length infinite and the position infinite or NaN, so
        // the line is rejected here.
        return text.isNotEmpty() && std::isfinite (ppq);
    }

    // Expects a trimmed text. A lone "CHORD" then has no space after it and stays a text note, so
    // a chord made here is never empty.
    Note asImported (double ppq, const juce::String& lineText)
    {
        if (lineText.startsWith ("CHORD "))
            return { ppq, lineText.substring (6).trim(), true };

        return { ppq, lineText, false };
    }

    void checkImport (const juce::String& content, int numerator, int denominator)
    {
        std::vector<Note> expected;

        for (const auto& line : juce::StringArray::fromLines (content))
        {
            double ppq = 0.0, parsedPpq = 0.0;
            juce::String text, parsedText;
            const auto isNote = readLine (line, numerator, denominator, ppq, text);
            const auto parsed = ExchangeFormat::parseImportLine (line, numerator, denominator, parsedPpq, parsedText);

            Fuzz::require (parsed == isNote, "a line was taken for a note line, or missed as one");

            if (! isNote)
                continue;

            Fuzz::require (juce::exactlyEqual (parsedPpq, ppq) && parsedText == text, "a note line read to another note");
            expected.push_back (asImported (ppq, text));
        }

        const auto imported = ExchangeFormat::importNotes (content, numerator, denominator);
        // Compares order and duplicates too: the import must keep one note per note line, in file
        // order.
        Fuzz::require (imported == expected, "the file imported other notes than its lines hold");

        for (const auto& note : imported)
            Fuzz::require (note.text.isNotEmpty() && note.text == note.text.trim() && std::isfinite (note.ppq),
                           "an imported note without text, with untrimmed text or off any finite position");
    }

    // Text and kind break ties, so two lists holding the same notes sort alike. Positions must not
    // be NaN, which would break the ordering that std::sort relies on.
    auto ordered (std::vector<Note> notes)
    {
        // Equal positions come out of the export in no set order.
        std::sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b)
        {
            return std::make_tuple (a.ppq, a.text, a.chord) < std::make_tuple (b.ppq, b.text, b.chord);
        });
        return notes;
    }

    void checkRoundTrip (FuzzedDataProvider& in)
    {
        static const int denominators[] = { 1, 2, 4, 8, 16, 32 };
        const auto numerator = in.ConsumeIntegralInRange (1, 64);
        const auto denominator = in.ConsumeBool() ? in.PickValueInArray (denominators) : in.ConsumeIntegralInRange (1, 64);
        const auto bpm = Fuzz::consumeNastyDouble (in);
        const auto beatLength = 4.0 / (double) denominator;

        std::vector<Note> notes ((size_t) in.ConsumeIntegralInRange (0, 20)), expected;

        for (auto& note : notes)
        {
            // Half the choices lie on a grid of quarter-note steps from -2 to 100, the others
            // anywhere in a wide range. Negative positions exercise the clamp to 0 below.
            note.ppq = in.ConsumeBool() ? (double) in.ConsumeIntegralInRange (-8, 400) / 4.0
                                        : in.ConsumeFloatingPointInRange (-100.0, 1.0e6);
            // A note takes one line in the file, so a line break inside its text would split it.
            note.text = Fuzz::consumeText (in, 20).removeCharacters ("\r\n");
            note.chord = in.ConsumeBool();

            // Tested before the prefix is added, as an empty chord would otherwise become the text
            // "CHORD". The note stays in notes, so the export has to leave it out as well.
            if (note.text.isEmpty())
                continue;

            const auto lineText = ((note.chord ? "CHORD " : "") + note.text).trim();

            if (lineText.isEmpty())
                continue;

            const auto beatsPerBar = (juce::int64) (numerator >= 2 ? numerator : 1);
            // Counts whole beats from 0. In 6/8, position 3.3 is 6.6 beats, rounded to 7: bar 7 /
            // 6 + 1 = 2, beat 7 % 6 + 1 = 2, and so 0.5 + 3 = 3.5 below.
            const auto index = (juce::int64) std::llround (std::max (note.ppq, 0.0) / beatLength);
            const auto bar = index / beatsPerBar + 1, beat = index % beatsPerBar + 1;
            const auto ppq = (double) (beat - 1) * beatLength + (double) (bar - 1) * ((double) numerator * beatLength);
            // Goes through asImported because the file holds only the line's text: a plain note
            // reading "CHORD Am" comes back as a chord.
            expected.push_back (asImported (ppq, lineText));
        }

        const auto text = ExchangeFormat::exportText (notes, "1 Jan 2026 12:00", bpm, numerator, denominator);
        Fuzz::require (ordered (ExchangeFormat::importNotes (text, numerator, denominator)) == ordered (expected),
                       "exported notes did not come back as they were, rounded to the beat");
        checkImport (text, numerator, denominator);
    }

    /** Text as a careful reader decodes a file: UTF-8 when the bytes are valid
        UTF-8 by its rules, otherwise one character per byte. */
    juce::String decodeStrictly (const std::vector<char>& bytes)
    {
        // A zero byte rules out the UTF-8 reading even where the rest is valid; the loop below
        // then drops it.
        if (std::find (bytes.begin(), bytes.end(), 0) == bytes.end()
            && SavedState::isWellFormedUtf8 (bytes.data(), bytes.size()))
            return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

        juce::String text;

        for (auto b : bytes)
            if (b != 0)
                text += juce::String::charToString ((juce::juce_wchar) (uint8_t) b);

        return text;
    }

    /** The editor's own import of a file, with whatever bytes it holds. */
    void checkFileImport (const std::vector<char>& bytes, int numerator, int denominator)
    {
        // One file per process, overwritten for each input; the process id keeps fuzzers running
        // side by side from sharing it.
        static const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getChildFile ("quillane-fuzz-import-" + juce::String ((int) getpid()) + ".txt");
        file.replaceWithData (bytes.data(), bytes.size());

        QuillaneProcessor processor;
        processor.transport.timeSigNumerator = numerator;
        processor.transport.timeSigDenominator = denominator;
        QuillaneEditor editor (processor);
        // The signature was set on the processor, while readNotesFromFile uses the editor's
        // transport, so a timer tick runs between the two.
        editor.timerCallback();
        editor.readNotesFromFile (file);

        const auto notes = Fuzz::notesOf (processor);
        Fuzz::require (editor.notesView == notes, "the import left the editor's copy behind");

        for (const auto& note : notes)
            Fuzz::require (note.text.isNotEmpty() && note.text == note.text.trim() && std::isfinite (note.ppq),
                           "an imported note without text, with untrimmed text or off any finite position");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    // Modes 2 and 3 both lead to checkImport. The order of the reads from here on decides what an
    // input means, so changing it gives saved inputs another meaning.
    const auto mode = in.ConsumeIntegralInRange (0, 3);

    if (mode == 0)
    {
        checkRoundTrip (in);
        return 0;
    }

    // Zero, negative and extreme signatures are meant for the import paths only; checkRoundTrip
    // picks its own, from 1 to 64.
    static const int numerators[] = { 4, 3, 6, 1, 0, -3, 7, 2147483647, -2147483647 - 1 };
    static const int denominators[] = { 4, 8, 2, 1, 0, -4, 16, 3, 2147483647 };
    const auto numerator = in.ConsumeBool() ? in.PickValueInArray (numerators) : in.ConsumeIntegral<int>();
    const auto denominator = in.ConsumeBool() ? in.PickValueInArray (denominators) : in.ConsumeIntegral<int>();
    // Takes all that is left, so every other value must be read before it.
    const auto bytes = in.ConsumeRemainingBytes<char>();

    if (mode == 1)
        checkFileImport (bytes, numerator, denominator);
    else
        checkImport (decodeStrictly (bytes), numerator, denominator);

    return 0;
}
