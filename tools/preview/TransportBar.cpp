/*
 * Lets the user run a PreviewTransport and shows what it is doing. A changed control goes through
 * applySettings, which hands tempo, time signature and loop to the transport as one set;
 * showSettings carries them back without notifications, so the two do not set each other off. A 20
 * Hz timer reads the position and play state, so the display also follows changes made elsewhere.
 * The transport is held by reference and must outlive the bar.
 */
#include "TransportBar.h"

TransportBar::TransportBar (PreviewTransport& t) : transport (t)
{
    playButton.setTooltip ("Play / Stop (space)");
    startButton.setTooltip ("Return to start (Home)");
    // The direct call to timerCallback updates the button text and position at once instead of up
    // to 50 ms later.
    playButton.onClick = [this] { transport.togglePlaying(); timerCallback(); };
    startButton.onClick = [this] { transport.returnToStart(); timerCallback(); };

    tempo.setRange (20.0, 999.0, 0.1);
    tempo.setNumDecimalPlacesToDisplay (1);
    tempo.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 56, 24);
    tempo.onValueChange = [this] { applySettings(); };

    // Each item's ID is the number it shows, so getSelectedId gives the value without a lookup.
    // IDs start at 1 because a ComboBox uses 0 for "nothing selected".
    for (int n = 1; n <= 32; ++n)
        numerator.addItem (juce::String (n), n);

    // Doubling gives 1, 2, 4, 8, 16 and 32, the note values a time signature can be written in
    // here.
    for (int d = 1; d <= 32; d *= 2)
        denominator.addItem (juce::String (d), d);

    numerator.onChange = [this] { applySettings(); };
    denominator.onChange = [this] { applySettings(); };

    loopButton.onClick = [this] { applySettings(); };
    loopBars.setRange (1.0, 999.0, 1.0);
    loopBars.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 40, 24);
    loopBars.onValueChange = [this] { applySettings(); };

    audioButton.setTooltip ("Play a WAV or AIFF file into the plug-in, from the song's start");
    audioButton.onClick = [this] { if (onOpenAudio != nullptr) onOpenAudio(); };
    audioName.setJustificationType (juce::Justification::centredLeft);
    audioName.setFont (juce::FontOptions (13.0f));
    audioName.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.7f));
    showAudioName ({});

    position.setJustificationType (juce::Justification::centredLeft);
    position.setFont (juce::FontOptions (15.0f));

    for (auto* c : std::initializer_list<juce::Component*> { &playButton, &startButton, &tempoLabel, &tempo, &numerator,
                                                           &slashLabel, &denominator, &loopButton, &loopBars, &barsLabel,
                                                           &audioButton, &audioName, &position })
    {
        // Clicking a control must not leave the focus on it: the space bar would
        // press that button instead of toggling play.
        c->setMouseClickGrabsKeyboardFocus (false);
        c->setWantsKeyboardFocus (false);
        addAndMakeVisible (c);
    }

    // Fills the controls from the transport before the timer starts, so they show its settings
    // from the first paint.
    showSettings();
    startTimerHz (20);
}

// With notifications on, setting the tempo would run applySettings while the other controls still
// held old values, and those would overwrite the transport's settings.
void TransportBar::showSettings()
{
    const auto s = transport.getSettings();
    tempo.setValue (s.bpm, juce::dontSendNotification);
    numerator.setSelectedId (s.numerator, juce::dontSendNotification);
    denominator.setSelectedId (s.denominator, juce::dontSendNotification);
    loopButton.setToggleState (s.looping, juce::dontSendNotification);
    loopBars.setValue (s.loopBars, juce::dontSendNotification);
    timerCallback();
}

void TransportBar::showAudioName (const juce::String& name)
{
    audioName.setText (name.isEmpty() ? juce::String ("no audio") : name, juce::dontSendNotification);
    audioName.setTooltip (name);
}

// Reads all the controls whichever one changed, because the transport takes a complete Settings.
// The callback comes last, so its receiver finds the new settings in the transport.
void TransportBar::applySettings()
{
    PreviewTransport::Settings s;
    s.bpm = tempo.getValue();
    s.numerator = numerator.getSelectedId();
    s.denominator = denominator.getSelectedId();
    s.looping = loopButton.getToggleState();
    s.loopBars = juce::roundToInt (loopBars.getValue());
    transport.setSettings (s);

    if (onSettingsChanged != nullptr)
        onSettingsChanged();
}

void TransportBar::timerCallback()
{
    const auto s = transport.getSettings();
    const auto text = PreviewTransport::barBeatText (transport.getPpqPosition(), s.numerator, s.denominator)
                      + "   " + PreviewTransport::clockText (transport.getSeconds());

    // The text is set only when it differs, so a stopped transport leaves the label alone on each
    // tick.
    if (position.getText() != text)
        position.setText (text, juce::dontSendNotification);

    playButton.setButtonText (transport.isPlaying() ? "Stop" : "Play");
}

void TransportBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff22262b));
    g.setColour (juce::Colour (0xff3a3f46));
    g.drawHorizontalLine (getHeight() - 1, 0.0f, (float) getWidth());
}

// Cuts the controls off the left edge one by one, so their order here is their order on screen and
// a changed width moves all that follow.
void TransportBar::resized()
{
    auto r = getLocalBounds().reduced (6, 5);

    playButton.setBounds (r.removeFromLeft (56));
    r.removeFromLeft (4);
    startButton.setBounds (r.removeFromLeft (34));
    r.removeFromLeft (12);
    tempoLabel.setBounds (r.removeFromLeft (36));
    tempo.setBounds (r.removeFromLeft (104));
    r.removeFromLeft (12);
    numerator.setBounds (r.removeFromLeft (52));
    slashLabel.setBounds (r.removeFromLeft (14));
    denominator.setBounds (r.removeFromLeft (52));
    r.removeFromLeft (12);
    loopButton.setBounds (r.removeFromLeft (60));
    loopBars.setBounds (r.removeFromLeft (88));
    barsLabel.setBounds (r.removeFromLeft (36));
    r.removeFromLeft (12);
    audioButton.setBounds (r.removeFromLeft (64));
    r.removeFromLeft (4);
    // Leaves 190 pixels for the gap and the position while the name stays between 60 and 180. In a
    // bar 964 wide, 300 remain here: the name gets 110, the gap 8 and the position 182.
    audioName.setBounds (r.removeFromLeft (juce::jlimit (60, 180, r.getWidth() - 190)));
    r.removeFromLeft (8);
    position.setBounds (r);
}
