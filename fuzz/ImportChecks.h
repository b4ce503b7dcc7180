#pragma once

#include "FuzzSupport.h"

#include "exchange/Interchange.h"

/** Checks that the MusicXML and MIDI file fuzzers share. */
namespace Fuzz
{
    /** The text with every run of white space made one space and none at either end,
        written out on its own. */
    juce::String collapsed (const juce::String& text);

    /** What every import promises: a failure names the file and holds no items; a
        success holds items in position order, each at a finite position from 0 on,
        with a non-empty text of one line. */
    void checkImport (const ImportResult& result, const juce::String& fileLabel);

    /** A file in the temporary folder, of this process alone, with the extension and the bytes given. */
    juce::File writeScratchFile (const juce::String& extension, const juce::MemoryBlock& bytes);

    /** What importFile made of a scratch file. */
    struct ScratchImport
    {
        ImportResult result;
        juce::String fileName;  ///< the name that the result's messages use
        bool importable;        ///< what canImport said of the file
    };

    /** Imports the bytes as a scratch file with the extension through importFile,
        checks what every import promises, and removes the file again. */
    ScratchImport importScratchFile (const juce::MemoryBlock& bytes, const juce::String& extension);

    /** Aborts with both results printed when they differ. */
    void requireSame (const ImportResult& actual, const ImportResult& expected, const char* what);

    /** Aborts with both lists printed when they differ. */
    void requireSame (const std::vector<Note>& actual, const std::vector<Note>& expected, const char* what);
}
