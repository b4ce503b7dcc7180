#pragma once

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
}
