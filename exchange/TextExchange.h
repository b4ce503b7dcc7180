#pragma once

#include "Interchange.h"
#include "editor/QuillaneEditor.h"

/** What the export and import dialogs do with the file the user chose; the
    dialogs' callbacks call nothing else, and tests call these without a dialog. */
namespace TextExchange
{
    /** Writes the notes to file and, when that fails, tells the user in a warning
        box that names the file. An empty file (a cancelled dialog) does nothing. */
    void finishExport (QuillaneEditor& editor, const juce::File& file);

    /** Reads the notes of file into the processor. An empty file (a cancelled dialog) does nothing. */
    void finishImport (QuillaneEditor& editor, const juce::File& file);

    /** The notes of a text file, bars and beats read in this time signature; or, for
        a file that is missing, unreadable or over Interchange::maxFileBytes, the
        error the song files give. */
    ImportResult readFile (const juce::File& file, int timeSigNumerator, int timeSigDenominator);
}
