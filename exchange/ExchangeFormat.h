#pragma once

#include "plugin/Note.h"

#include <vector>

/** The notes text file as plain functions of numbers and strings: the labels it
    carries, its note lines, the whole export text and the reading of a file back
    into notes. The editor's export and import wire these to its transport, the
    processor and the file system. */
namespace ExchangeFormat
{
    /** Marks a chord symbol in a note line. */
    inline constexpr const char* chordPrefix = "CHORD ";

    /** "Bar N Beat M" of a position, counting whole beats from position 0 in the given signature. */
    juce::String barBeatLabel (double ppq, int numerator, int denominator);

    /** "m:ss.t", or "h:mm:ss.t" from one hour on; negative times read as 0. */
    juce::String timeLabel (double seconds);

    /** Reads a note line of either form, "[time] text (Bar N Beat M)" or "Bar N Beat M - text".
        On true, ppq holds the position in the given signature and text the note's text,
        chord prefix included. False for any other line, for an empty text, and for a
        position that is not a finite number. */
    bool parseImportLine (const juce::String& line, int numerator, int denominator,
                          double& ppq, juce::String& text);

    /** The first line of an export, with the date and time as the caller formats them. */
    juce::String exportHeader (const juce::String& dateTime, double bpm, int numerator, int denominator);

    /** The line of one note: its clock time at the given tempo, its text and its bar and beat. */
    juce::String noteLine (const Note& note, double bpm, int numerator, int denominator);

    /** The whole file: the header, an empty line, then a line for each note with a text,
        in order of position. Lines are separated by "\n"; there is no final line end. */
    juce::String exportText (std::vector<Note> notes, const juce::String& dateTime,
                             double bpm, int numerator, int denominator);

    /** The text of an import file's bytes: UTF-8 (with or without its byte-order
        mark) and UTF-16 with one as the framework reads them, anything else one
        byte to a character in the Windows-1252 code page. The framework would take some single-byte
        text for UTF-8 and then read past its end. */
    juce::String decodeFileText (const juce::MemoryBlock& bytes);

    /** The notes of a file's text, in file order; any line ending is accepted. */
    std::vector<Note> importNotes (const juce::String& content, int numerator, int denominator);
}
