/*
 * Builds and tears down the plug-in instance and answers the host's standard queries. Preparation,
 * release and the listening switch are passed straight to chordListener, which reads the notes
 * through readLane and returns recognised chords through appendNotes, and so through the undo
 * history. The destructor shuts the listener down before any member is destroyed.
 */
#include "QuillaneProcessor.h"

#include "editor/QuillaneEditor.h"

// Both callbacks capture this and reach the notes, their lock and the history. Those members are
// declared before chordListener, so they are already built when it receives the callbacks.
QuillaneProcessor::QuillaneProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      chordListener ([this] (const auto& read) { readLane (read); },
                     [this] (const std::vector<Note>& chords, const juce::String& stepName, int joinStepId)
                     { appendNotes (chords, stepName, joinStepId); })
{
    // Lets checks that only load the bundle (the VST3 validator) run it listening.
    if (juce::SystemStats::getEnvironmentVariable ("QUILLANE_LISTEN", {}) == "1")
        setListening (true);
}

QuillaneProcessor::~QuillaneProcessor()
{
    // The analysis thread and the chords it hands over reach the notes and their
    // history; hosts destroy an instance on any thread while the message thread runs.
    chordListener.shutdown();
}

const juce::String QuillaneProcessor::getName() const { return "Quillane"; }

void QuillaneProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    chordListener.prepare (sampleRate, maximumExpectedSamplesPerBlock);
}

void QuillaneProcessor::releaseResources() { chordListener.release(); }

void QuillaneProcessor::setListening (bool shouldListen) { chordListener.setListening (shouldListen); }
bool QuillaneProcessor::isListening() const noexcept { return chordListener.isListening(); }

double QuillaneProcessor::getTailLengthSeconds() const { return 0.0; }
bool QuillaneProcessor::acceptsMidi() const { return false; }
bool QuillaneProcessor::producesMidi() const { return false; }
bool QuillaneProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* QuillaneProcessor::createEditor() { return new QuillaneEditor (*this); }
bool QuillaneProcessor::hasEditor() const { return true; }

// One unnamed program is reported rather than none, because some hosts cope badly with a count of
// zero.
int QuillaneProcessor::getNumPrograms() { return 1; }
int QuillaneProcessor::getCurrentProgram() { return 0; }
void QuillaneProcessor::setCurrentProgram (int) {}
const juce::String QuillaneProcessor::getProgramName (int) { return {}; }
void QuillaneProcessor::changeProgramName (int, const juce::String&) {}

// The entry point that JUCE's format wrappers call for each new instance; the caller owns the
// result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillaneProcessor();
}
