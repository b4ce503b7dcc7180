#include "QuillaneEditor.h"

int QuillaneEditor::hitTestNote (juce::Point<float>) const { return -1; }
void QuillaneEditor::mouseDown (const juce::MouseEvent&) {}
void QuillaneEditor::mouseDrag (const juce::MouseEvent&) {}
void QuillaneEditor::mouseUp (const juce::MouseEvent&) {}
void QuillaneEditor::mouseDoubleClick (const juce::MouseEvent&) {}
