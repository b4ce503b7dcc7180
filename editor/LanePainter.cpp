#include "QuillaneEditor.h"

void QuillaneEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1b22));
}
