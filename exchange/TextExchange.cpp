#include "TextExchange.h"

#include "ExchangeFormat.h"
#include "editor/WarningBox.h"

namespace TextExchange
{
    void finishExport (QuillaneEditor& editor, const juce::File& file)
    {
        if (file == juce::File())
            return;

        // A write that fails would otherwise look to the user like a finished export.
        if (! editor.writeNotesToFile (file))
            showWarningBox ("Export failed", "The file " + file.getFullPathName() + " could not be written.");
    }

    void finishImport (QuillaneEditor& editor, const juce::File& file)
    {
        if (file == juce::File())
            return;

        editor.readNotesFromFile (file);
    }

    ImportResult readFile (const juce::File& file, int timeSigNumerator, int timeSigDenominator)
    {
        juce::MemoryBlock bytes;

        if (const auto problem = Interchange::readWholeFile (file, bytes); problem.isNotEmpty())
            return { {}, problem };

        return { ExchangeFormat::importNotes (ExchangeFormat::decodeFileText (bytes), timeSigNumerator, timeSigDenominator), {} };
    }
}

void QuillaneEditor::exportNotesToFile()
{
    const auto initialFile = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                 .getChildFile ("quillane.txt");
    fileChooser = std::make_unique<juce::FileChooser> ("Export quillane...", initialFile, "*.txt", true, false, nullptr);

    // The chooser dies with the editor, so its callback should never outlive it;
    // the safe pointer makes sure a late one does nothing.
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safeEditor = juce::Component::SafePointer<QuillaneEditor> (this)] (const juce::FileChooser& chooser)
                              {
                                  if (auto* editor = safeEditor.getComponent())
                                      TextExchange::finishExport (*editor, chooser.getResult());
                              });
}

void QuillaneEditor::importNotesFromFile()
{
    const auto initialFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    fileChooser = std::make_unique<juce::FileChooser> ("Import quillane...", initialFolder, "*.txt", true, false, nullptr);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeEditor = juce::Component::SafePointer<QuillaneEditor> (this)] (const juce::FileChooser& chooser)
                              {
                                  if (auto* editor = safeEditor.getComponent())
                                      TextExchange::finishImport (*editor, chooser.getResult());
                              });
}

bool QuillaneEditor::writeNotesToFile (const juce::File& file)
{
    // The copy is all that happens under notesLock; sorting and formatting work on it.
    std::vector<Note> notes;
    processor.copyNotes (notes);

    const auto text = ExchangeFormat::exportText (std::move (notes),
                                                  juce::Time::getCurrentTime().toString (true, true, false, true),
                                                  transport.bpm, transport.timeSigNumerator, transport.timeSigDenominator);

    return file.replaceWithText (text, false, false, "\r\n");
}

void QuillaneEditor::readNotesFromFile (const juce::File& file)
{
    // Bars and beats are read in the editor's current signature, not the one in the
    // file's header. A file that cannot be read adds nothing, without a warning.
    const auto result = TextExchange::readFile (file, transport.timeSigNumerator, transport.timeSigDenominator);

    // Appended in file order, as one undo step.
    appendImportedNotes (result.notes, "Import", file);
}

juce::String QuillaneEditor::barBeatLabel (double ppq) const
{
    return ExchangeFormat::barBeatLabel (ppq, transport.timeSigNumerator, transport.timeSigDenominator);
}

bool QuillaneEditor::parseImportLine (const juce::String& line, double& ppq, juce::String& text) const
{
    return ExchangeFormat::parseImportLine (line, transport.timeSigNumerator, transport.timeSigDenominator, ppq, text);
}

juce::String QuillaneEditor::timeLabel (double seconds)
{
    return ExchangeFormat::timeLabel (seconds);
}
