#include "editor/QuillaneEditor.h"

void QuillaneEditor::exportNotesToFile() {}
void QuillaneEditor::importNotesFromFile() {}
bool QuillaneEditor::writeNotesToFile (const juce::File&) { return false; }
void QuillaneEditor::readNotesFromFile (const juce::File&) {}
juce::String QuillaneEditor::barBeatLabel (double) const { return {}; }
bool QuillaneEditor::parseImportLine (const juce::String&, double&, juce::String&) const { return false; }
juce::String QuillaneEditor::timeLabel (double) { return {}; }
