#pragma once

#include "HostKeyboard.h"
#include "PreviewAudio.h"
#include "PreviewProject.h"
#include "PreviewTransport.h"
#include "TransportBar.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The preview window's content: the transport bar over the hosted plug-in's
    own editor, the project it edits and the commands of the menu bar. */
class PreviewComponent : public juce::Component,
                         public juce::ApplicationCommandTarget,
                         public juce::MenuBarModel,
                         private juce::Timer
{
public:
    enum CommandIDs
    {
        saveProject = 0x2001,
        togglePlay,
        returnToStart,
        toggleLoop
    };

    /** Takes over a loaded plug-in; projectFile may be empty for an untitled session. */
    PreviewComponent (std::unique_ptr<juce::AudioPluginInstance>, juce::ApplicationCommandManager&,
                      const juce::File& projectFile, const PreviewProject& project, bool useAudioDevice);
    ~PreviewComponent() override;

    /** Asks about unsaved changes if there are any, then calls onQuitConfirmed. */
    void requestQuit();
    std::function<void()> onQuitConfirmed;

    /** Called whenever the title (project name or change marker) changes. */
    std::function<void()> onTitleChanged;
    juce::String getTitleText() const;

    /** Grabs the host's Ctrl shortcuts on the window once it is on screen. */
    void windowShown();

    /** The plug-in editor's area on screen, for the status line and tests. */
    juce::Rectangle<int> getEditorScreenBounds() const;
    juce::String getAudioDescription() const { return audioDescription; }

    bool hasUnsavedChanges() const;
    bool save();

    /** Plays file into the plug-in from now on, in step with the transport;
        false, with the reason in error, when it cannot be read. */
    bool loadAudioFile (const juce::File& file, juce::String& error);

    /** Asks for an audio file to play, and loads it. */
    void chooseAudioFile();

    //==============================================================================
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void childBoundsChanged (juce::Component*) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return juce::JUCEApplication::getInstance(); }
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int, const juce::String&) override;
    void menuItemSelected (int, int) override {}

private:
    void timerCallback() override;
    void updateChangeMarker();
    PreviewProject currentProject() const;
    void saveAs (std::function<void (bool)> done);

    juce::ApplicationCommandManager& commands;
    PreviewTransport transport;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<PreviewAudio> audio;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TransportBar transportBar { transport };
    std::unique_ptr<HostKeyboard> keyboard;
    std::unique_ptr<juce::FileChooser> fileChooser;

    juce::File projectFile;
    PreviewProject savedProject;
    bool changed = false;
    juce::String audioDescription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewComponent)
};
