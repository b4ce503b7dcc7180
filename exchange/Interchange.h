#pragma once

#include "plugin/Note.h"
#include "plugin/TransportSnapshot.h"

#include <vector>

/** What the MusicXML and MIDI file readers hand back: the items found, in position
    order, or a message for the user that names the file and what is wrong with it. */
struct ImportResult
{
    std::vector<Note> notes;
    juce::String error;   ///< empty on success; then notes may still be empty (a file without items)

    bool failed() const noexcept { return error.isNotEmpty(); }
};

/** The pieces the file formats share: the size limit, reading a file whole, the
    choice of reader by extension, and the clean-up of the items found. */
namespace Interchange
{
    /** Bigger files are refused rather than read into memory. */
    inline constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

    /** Exports refuse items beyond this position (about 14 hours at 120 BPM): past it
        a notation program would get tens of thousands of empty bars, and not far past
        it a MIDI file's delta times (28 bits at 960 ticks a quarter) run out. */
    inline constexpr double maxExportPpq = 100000.0;

    /** The files importFile reads, as a file chooser's patterns. */
    inline constexpr const char* importPatterns = "*.musicxml;*.xml;*.mxl;*.mid;*.midi";

    /** True for the extensions importFile reads: .musicxml, .xml, .mxl, .mid and .midi, in any case. */
    bool canImport (const juce::File& file);

    /** Reads a MusicXML (plain or compressed) or MIDI file, chosen by its extension. */
    ImportResult importFile (const juce::File& file);

    /** The bytes of a file that exists and is not over maxFileBytes; otherwise an
        error naming the file. */
    juce::String readWholeFile (const juce::File& file, juce::MemoryBlock& bytes);

    /** Reads a stream that should hold size bytes, at most maxFileBytes: false when it
        holds fewer or more. bytes then holds what was read, one byte more at most. */
    bool readExactly (juce::InputStream& in, juce::int64 size, juce::MemoryBlock& bytes);

    /** "The file <path>" at the head of every message, so the user sees which one failed. */
    juce::String fileNamed (const juce::File& file);

    /** The text trimmed and every run of white space, line breaks included, made one
        space: a lane label and a line of the text export hold one line. */
    juce::String collapseWhiteSpace (const juce::String& text);

    /** The text as an export writes it: without the characters that XML 1.0 cannot
        hold or a label does not show (C0 and C1 controls, DEL, unpaired surrogates,
        U+FFFE, U+FFFF), which a MIDI marker may carry. A tab or line break parts two
        words with a space, as it does on the lane. */
    juce::String writableText (const juce::String& text);

    /** Sorts by position, keeping the file order of items at the same position. */
    void sortByPosition (std::vector<Note>& notes);

    /** Makes the notes what an export writes: texts made writable, without empty
        texts, negative positions as 0, in position order. Returns why they cannot be
        written (a position that is not a number or lies beyond maxExportPpq), or an
        empty string. */
    juce::String prepareForExport (std::vector<Note>& notes);

    /** The transport's time signature if files can carry it (a numerator of 1 to 255,
        a power of two from 1 to 64 below it), else 4/4. */
    std::pair<int, int> writableSignature (const TransportSnapshot& transport);

    /** The transport's tempo in quarter notes per minute, or 120 if it is not a positive number. */
    double writableTempo (const TransportSnapshot& transport);

    /** The bytes written over file, or a failure naming the file. */
    juce::Result writeFile (const juce::File& file, const juce::MemoryBlock& bytes);
}
