/*
 * Brings notes into the editor from dropped or chosen files and writes them out as MIDI, MusicXML,
 * PDF or ChordPro. Both import routes meet in importFileByExtension(), which appends the notes it
 * read to the processor and refreshes the editor's copy. Exports share launchExport(), which opens
 * a save dialog and runs the format's exporter once a file is picked. The dialogs are asynchronous
 * and may outlast the editor, so their callbacks hold a SafePointer and do nothing once it is
 * null.
 */
#include "QuillaneEditor.h"

#include "WarningBox.h"
#include "ChartPaperChooser.h"
#include "exchange/ChordChartPdf.h"
#include "exchange/ChordProExport.h"
#include "exchange/Interchange.h"
#include "exchange/MidiFileExport.h"
#include "exchange/MusicXmlExport.h"
#include "exchange/TextExchange.h"

namespace
{
    constexpr int laneMessageMilliseconds = 2000;

    bool isTextFile (const juce::File& file) { return file.hasFileExtension ("txt"); }

    juce::File documentsFile (const juce::String& name)
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (name);
    }
}

void QuillaneEditor::appendImportedNotes (const std::vector<Note>& notes, const juce::String& stepName)
{
    processor.appendNotes (notes, stepName);
    refreshNotesView();
    repaint();
}

void QuillaneEditor::appendImportedNotes (const std::vector<Note>& notes, const juce::String& stepName, const juce::File& source)
{
    appendImportedNotes (notes, stepName);

    // Otherwise an import that finds nothing would look like one that did nothing.
    if (notes.empty())
        showLaneMessage ("Nothing to import in " + source.getFileName());
}

// Returns true for a file that was read, even with no notes in it. An unsupported type gets a
// passing lane message, a failed read a warning box.
bool QuillaneEditor::importFileByExtension (const juce::File& file)
{
    if (isTextFile (file))
    {
        // The text reader is given the time signature from the timer's latest transport copy; the
        // other formats are read without it.
        const auto result = TextExchange::readFile (file, transport.timeSigNumerator, transport.timeSigDenominator);

        if (result.failed())
        {
            showWarningBox ("Import failed", result.error);
            return false;
        }

        appendImportedNotes (result.notes, "Import", file);
        return true;
    }

    if (! Interchange::canImport (file))
    {
        showLaneMessage ("Not a file Quillane reads: " + file.getFileName());
        return false;
    }

    const auto result = Interchange::importFile (file);

    if (result.failed())
    {
        showWarningBox ("Import failed", result.error);
        return false;
    }

    appendImportedNotes (result.notes, "Import " + file.getFileName(), file);
    return true;
}

void QuillaneEditor::showLaneMessage (const juce::String& message)
{
    laneMessage = message;
    laneMessageEnd = juce::Time::getMillisecondCounter() + laneMessageMilliseconds;
    repaint();
}

//==============================================================================
bool QuillaneEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Any file is accepted while hovering; its type is judged only on the drop, so an unsupported
    // one gets a message instead of no reaction.
    return ! files.isEmpty();
}

void QuillaneEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    fileDragHovering = true;
    repaint();
}

void QuillaneEditor::fileDragExit (const juce::StringArray&)
{
    fileDragHovering = false;
    repaint();
}

void QuillaneEditor::filesDropped (const juce::StringArray& files, int, int)
{
    fileDragHovering = false;

    // editingIndex points into the notes view, which the import refreshes, so an open edit is
    // finished first.
    if (editingIndex >= 0)
        finishEditing (false);

    // Files are imported one by one, each with its own append, and one that fails doesn't stop the
    // rest. A later lane message replaces an earlier one.
    for (const auto& path : files)
        importFileByExtension (juce::File (path));

    repaint();
}

//==============================================================================
void QuillaneEditor::importInterchangeFromFile()
{
    // The chooser is a member because it must stay alive until its callback has run; a local one
    // would be destroyed as this function returns.
    fileChooser = std::make_unique<juce::FileChooser> ("Import MusicXML or MIDI...",
                                                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                       "*.musicxml;*.xml;*.mxl;*.mid;*.midi", true, false, nullptr);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeEditor = juce::Component::SafePointer<QuillaneEditor> (this)] (const juce::FileChooser& chooser)
                              {
                                  const auto file = chooser.getResult();

                                  // A cancelled dialog yields an empty File.
                                  if (auto* editor = safeEditor.getComponent(); editor != nullptr && file != juce::File())
                                      editor->importFileByExtension (file);
                              });
}

namespace
{
    using Exporter = std::function<juce::Result (std::vector<Note>, const TransportSnapshot&, const juce::File&)>;

    // The exporter is copied into the callback, which runs after this function has returned.
    void launchExport (QuillaneEditor& editor, const juce::String& title, const juce::String& fileName,
                       const juce::String& patterns, Exporter exporter)
    {
        editor.fileChooser = std::make_unique<juce::FileChooser> (title, documentsFile (fileName), patterns, true, false, nullptr);

        editor.fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                                         [safeEditor = juce::Component::SafePointer<QuillaneEditor> (&editor), exporter]
                                         (const juce::FileChooser& chooser)
                                         {
                                             const auto file = chooser.getResult();
                                             auto* e = safeEditor.getComponent();

                                             if (e == nullptr || file == juce::File())
                                                 return;

                                             // The notes are copied from the processor when the
                                             // file is picked, not when the dialog opens, so
                                             // changes made in between are exported too.
                                             std::vector<Note> notes;
                                             e->processor.copyNotes (notes);

                                             if (const auto result = exporter (std::move (notes), e->transport, file); result.failed())
                                                 showWarningBox ("Export failed", result.getErrorMessage());
                                         });
    }
}

void QuillaneEditor::exportMidiToFile()
{
    launchExport (*this, "Export MIDI file...", "quillane.mid", "*.mid;*.midi", &MidiFileExport::exportFile);
}

void QuillaneEditor::exportMusicXmlToFile()
{
    launchExport (*this, "Export MusicXML...", "quillane.musicxml", "*.musicxml;*.xml", &MusicXmlExport::exportFile);
}

// The key name keeps its default when there is no song key, and chordText stays unset when the
// chord view shows the stored text.
ChartDetails QuillaneEditor::chartDetails() const
{
    // The title stays "Untitled": hosts name the track at most (the framework's track properties), never the project.
    ChartDetails details;
    const auto display = chordDisplay();

    if (const auto key = display.songKey())
        details.keyName = key->name();

    // A copy: the export runs after the dialog, when the editor may be gone.
    if (! chordView.showsStoredText())
        details.chordText = [display] (const Note& chord) { return display.shownText (chord); };

    return details;
}

void QuillaneEditor::exportChartPdfToFile()
{
    // Two dialogs follow each other, and the editor may close during either: this callback checks
    // for it after the first, launchExport() after the second. The chart details are taken between
    // the two, once the paper is chosen.
    ChartPaperChooser::show (ChartPaper::forEnvironment(),
                             [safeEditor = juce::Component::SafePointer<QuillaneEditor> (this)] (ChartPaper::Size paper)
                             {
                                 if (auto* editor = safeEditor.getComponent())
                                     launchExport (*editor, "Export chart (PDF)...", "quillane-chart.pdf", "*.pdf",
                                                   [details = editor->chartDetails(), paper] (std::vector<Note> notes, const TransportSnapshot& t, const juce::File& f)
                                                   { return ChordChartPdf::exportFile (std::move (notes), t, f, details, paper); });
                             });
}

void QuillaneEditor::exportChordProToFile()
{
    // The chord display is captured as the dialog opens, whereas the notes are read when it ends:
    // switching the chord view in between doesn't change this export.
    launchExport (*this, "Export ChordPro...", "quillane.cho", "*.cho;*.chordpro;*.chopro",
                  [details = chartDetails()] (std::vector<Note> notes, const TransportSnapshot& t, const juce::File& f)
                  { return ChordProExport::exportFile (std::move (notes), t, f, details); });
}
