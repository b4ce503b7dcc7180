#include "QuillaneEditor.h"

#include "LaneGeometry.h"

// What is drawn over the lane and the toolbar band for a moment or a mode: files
// held over the editor, a short message, the listening marker.
void QuillaneEditor::paintLaneOverlays (juce::Graphics& g, float laneBottom)
{
    const juce::Rectangle<float> lane (0.0f, (float) LaneGeometry::rulerHeight, (float) getWidth(),
                                       laneBottom - (float) LaneGeometry::rulerHeight);

    // Files held over the editor: the lane shows that it takes them.
    if (fileDragHovering)
    {
        g.setColour (juce::Colour (0xff4fa3ff).withAlpha (0.12f));
        g.fillRect (lane);
        g.setColour (juce::Colour (0xff4fa3ff));
        g.drawRect (lane.reduced (1.0f), 2.0f);
        g.setFont (juce::Font (juce::FontOptions (14.0f)));
        g.drawText ("Drop to import", lane, juce::Justification::centred);
    }

    if (laneMessage.isNotEmpty())
    {
        g.setFont (juce::Font (juce::FontOptions (13.0f)));
        const auto box = lane.withSizeKeepingCentre (juce::jmin (lane.getWidth() - 8.0f, 460.0f), 24.0f);
        g.setColour (juce::Colour (0xe0303040));
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (juce::Colours::white);
        g.drawText (laneMessage, box.reduced (6.0f, 0.0f), juce::Justification::centred, true);
    }

    // The listening goes on in the processor; the toolbar band says so, and how many
    // chords the pass has added, since the note view shows none of them.
    if (processor.isListening())
    {
        const juce::Font font (juce::FontOptions (12.0f));
        const auto chords = processor.chordListener.chordsAddedInPass();
        const auto text = chords == 0 ? juce::String ("Listening")
                                      : "Listening: " + juce::String (chords) + (chords == 1 ? " chord" : " chords");
        const auto width = chords == 0 ? 90.0f
                                       : 15.0f + juce::GlyphArrangement::getStringWidth (font, text) + 4.0f;
        const juce::Rectangle<float> marker ((float) getWidth() - 6.0f - width, laneBottom + 5.0f, width, 16.0f);
        g.setColour (juce::Colour (0xffe5484d));
        g.fillEllipse (marker.withWidth (10.0f).withSizeKeepingCentre (10.0f, 10.0f));
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.setFont (font);
        g.drawText (text, marker.withTrimmedLeft (15.0f), juce::Justification::centredLeft, false);
    }
}
