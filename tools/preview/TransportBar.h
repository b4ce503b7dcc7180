#pragma once

#include "PreviewTransport.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip above the plug-in's editor: play/stop, return to start, tempo, time
    signature, loop, the audio file played into the plug-in and the position readout. None of its controls keeps the
    keyboard focus after a click, so the space bar keeps toggling play. */
class TransportBar : public juce::Component,
                     private juce::Timer
{
public:
    static constexpr int height = 36;

    explicit TransportBar (PreviewTransport&);

    /** Called after any change of the settings made with these controls. */
    std::function<void()> onSettingsChanged;

    /** Called when "Audio..." is clicked, to choose the audio file to play. */
    std::function<void()> onOpenAudio;

    /** Shows the transport's settings in the controls. */
    void showSettings();

    /** Shows the name of the audio file playing into the plug-in; empty for none. */
    void showAudioName (const juce::String&);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton playButton { "Play" };
    juce::TextButton startButton { "|<" };
    juce::Slider tempo { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    juce::ComboBox numerator, denominator;
    juce::ToggleButton loopButton { "Loop" };
    juce::Slider loopBars { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    juce::TextButton audioButton { "Audio..." };
    juce::Label audioName;
    juce::Label position;

private:
    void timerCallback() override;
    void applySettings();

    PreviewTransport& transport;
    juce::Label tempoLabel { {}, "BPM" }, barsLabel { {}, "bars" }, slashLabel { {}, "/" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportBar)
};
