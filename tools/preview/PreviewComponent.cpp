/*
 * Joins a hosted plug-in, its editor, the transport and a project file into one window's content.
 * The constructor restores the project, takes a snapshot of it, starts the audio and then builds
 * the editor. Unsaved changes are found by comparing a fresh currentProject() with that snapshot,
 * on a timer, after transport edits and before quitting. Menu items and shortcuts arrive as
 * command IDs in perform(), which acts on the transport or saves. Dialogs are asynchronous, so
 * their callbacks hold a SafePointer and check it before touching the component.
 */
#include "PreviewComponent.h"

// The plug-in pointer must not be null, as it is used without a test from here to the destructor.
PreviewComponent::PreviewComponent (std::unique_ptr<juce::AudioPluginInstance> p, juce::ApplicationCommandManager& cm,
                                    const juce::File& file, const PreviewProject& project, bool useAudioDevice)
    : commands (cm), plugin (std::move (p)), projectFile (file)
{
    // Must come before the snapshot below. setSettings() clamps, so a stored tempo of 5 becomes
    // 20, and a snapshot read back from the transport already holds 20 and shows no false change.
    transport.setSettings (project.transport);

    // An empty blob means there is no state to restore, and the plug-in keeps the one it started
    // with.
    if (! project.pluginState.isEmpty())
        plugin->setStateInformation (project.pluginState.getData(), (int) project.pluginState.getSize());

    // What was just loaded counts as saved; a new project is written at once so
    // that the file exists from the start.
    savedProject = currentProject();

    if (projectFile != juce::File() && ! projectFile.existsAsFile())
        savedProject.save (projectFile);

    // PreviewAudio keeps references to both objects, so they must outlive it. It starts only after
    // the state is restored, so no block is rendered with the plug-in's initial state.
    audio = std::make_unique<PreviewAudio> (*plugin, transport);
    audioDescription = audio->start (useAudioDevice);

    // The bar was constructed before the loaded settings reached the transport, so it has to be
    // refreshed here.
    transportBar.showSettings();
    transportBar.onSettingsChanged = [this] { updateChangeMarker(); };
    transportBar.onOpenAudio = [this] { chooseAudioFile(); };
    addAndMakeVisible (transportBar);

    // A click on the transport bar brings the keyboard back from the plug-in's
    // window, so that the space bar toggles play again.
    setWantsKeyboardFocus (true);
    // The true also forwards clicks on the bar's nested children, which would otherwise not reach
    // mouseDown().
    transportBar.addMouseListener (this, true);

    // A plug-in without an editor gives null here, and the window then holds only the transport
    // bar and spare room. Each later use of editor has to allow for that.
    editor.reset (plugin->createEditorIfNeeded());

    if (editor != nullptr)
    {
        // Keys that reach the editor's wrapper in our window (not the plug-in's own
        // window) are ours: without this it swallows them all.
        editor->addKeyListener (commands.getKeyMappings());
        addAndMakeVisible (*editor);
        // resized() takes the bar's height off again, so the editor is given back exactly the size
        // it asked for.
        setSize (editor->getWidth(), TransportBar::height + editor->getHeight());
    }
    else
    {
        setSize (900, TransportBar::height + 140);
    }

    // A change made inside the plug-in shows in the title after about a quarter of a second. Each
    // tick asks the plug-in for its whole state, so a faster timer costs more.
    startTimerHz (4);
}

// The order matters. The timer reads the plug-in's state, and the keyboard's callback holds a bare
// this, so both go first. The explicit resets are needed because members are destroyed in reverse
// order of declaration, which would delete the editor while the audio still ran.
PreviewComponent::~PreviewComponent()
{
    stopTimer();
    transportBar.removeMouseListener (this);
    keyboard = nullptr;

    if (editor != nullptr)
        editor->removeKeyListener (commands.getKeyMappings());

    // The editor goes before the plug-in, and the audio stops before either.
    audio = nullptr;
    editor = nullptr;
    plugin = nullptr;
}

void PreviewComponent::windowShown()
{
    // There is no peer until the window is on the desktop, so calling this earlier sets up no
    // shortcuts.
    if (auto* peer = getPeer())
    {
        keyboard = std::make_unique<HostKeyboard> (*peer, juce::Array<int> { 's', 'q', 'l' }, [this] (int letter)
        {
            // While a dialog is up its own buttons decide.
            if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
                return;

            // The casts give the two unrelated enums a common type. Of the three letters
            // registered, 'q' is the one left for the last branch.
            const auto id = letter == 's' ? (int) saveProject
                          : letter == 'l' ? (int) toggleLoop
                                          : (int) juce::StandardApplicationCommandIDs::quit;
            // The true posts the command to the message loop, so a save or a quit dialog does not
            // run inside the keyboard callback.
            commands.invokeDirectly (id, true);
        });
    }
}

juce::Rectangle<int> PreviewComponent::getEditorScreenBounds() const
{
    return editor != nullptr ? editor->getScreenBounds() : juce::Rectangle<int>();
}

PreviewProject PreviewComponent::currentProject() const
{
    PreviewProject p;
    plugin->getStateInformation (p.pluginState);
    p.transport = transport.getSettings();
    return p;
}

bool PreviewComponent::hasUnsavedChanges() const
{
    // The plug-in changes its notes without telling the host, so the state
    // itself is compared with the one last saved.
    const auto now = currentProject();
    // The blobs are compared byte for byte, so the marker clears only if the plug-in returns
    // identical bytes for an unchanged state. Position and play state are not in the settings, so
    // playing alone never counts as a change.
    return now.pluginState != savedProject.pluginState || now.transport != savedProject.transport;
}

void PreviewComponent::timerCallback()
{
    updateChangeMarker();
}

void PreviewComponent::updateChangeMarker()
{
    const auto nowChanged = hasUnsavedChanges();

    // Only a flip is reported, which spares the title an update on every tick. The field is set
    // before the callback because getTitleText() reads it.
    if (nowChanged != changed)
    {
        changed = nowChanged;

        if (onTitleChanged != nullptr)
            onTitleChanged();
    }
}

juce::String PreviewComponent::getTitleText() const
{
    const auto name = projectFile == juce::File() ? juce::String ("Untitled") : projectFile.getFileName();
    return "Quillane Preview - " + name + (changed ? " *" : "");
}

// True means the file has been written by the time this returns. An untitled project gives false
// even if the user goes on to save it in the chooser, so a caller that needs the outcome must use
// saveAs() itself, as requestQuit() does.
bool PreviewComponent::save()
{
    if (projectFile == juce::File())
    {
        saveAs ([] (bool) {});
        return false;
    }

    // The same snapshot is written and then remembered. Asking the plug-in again after the write
    // could count a later edit as saved.
    const auto project = currentProject();

    if (! project.save (projectFile))
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Quillane Preview",
                                                "Could not write " + projectFile.getFullPathName());
        return false;
    }

    // Reached only after a successful write, so a failed save leaves the change marker on.
    savedProject = project;
    updateChangeMarker();
    return true;
}

// The chooser is a member because it must stay alive while its dialog is open. done receives false
// when the user cancels or the write fails, and is not called if the component has gone.
void PreviewComponent::saveAs (std::function<void (bool)> done)
{
    fileChooser = std::make_unique<juce::FileChooser> ("Save the preview project",
                                                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                                           .getChildFile ("Untitled.quillane-preview"),
                                                       "*.quillane-preview");
    const auto mode = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;

    fileChooser->launchAsync (mode, [safe = SafePointer<PreviewComponent> (this), done] (const juce::FileChooser& fc)
    {
        if (safe == nullptr)
            return;

        const auto file = fc.getResult();
        auto saved = false;

        if (file != juce::File())
        {
            // Set before save(), which would otherwise find no file and open this chooser again.
            safe->projectFile = file;
            saved = safe->save();

            // save() reports only a flip of the change marker, but the name in the title may have
            // changed without one.
            if (safe->onTitleChanged != nullptr)
                safe->onTitleChanged();
        }

        done (saved);
    });
}

// On failure the file already playing stays in place, since nothing is replaced until the new one
// has loaded.
bool PreviewComponent::loadAudioFile (const juce::File& file, juce::String& error)
{
    auto loaded = PreviewAudioFile::load (file, error);

    if (loaded == nullptr)
        return false;

    // The name has to be read before the move below, which leaves loaded null.
    transportBar.showAudioName (loaded->getName());
    audio->setAudioFile (std::move (loaded));
    return true;
}

void PreviewComponent::chooseAudioFile()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Play an audio file into the plug-in",
                                                       juce::File::getSpecialLocation (juce::File::userMusicDirectory),
                                                       "*.wav;*.aif;*.aiff");
    const auto mode = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    fileChooser->launchAsync (mode, [safe = SafePointer<PreviewComponent> (this)] (const juce::FileChooser& fc)
    {
        const auto file = fc.getResult();
        juce::String error;

        // The order of the tests matters: a closed window, a cancelled dialog and a successful
        // load all end silently, and only a failed load gets past with error filled in.
        if (safe == nullptr || file == juce::File() || safe->loadAudioFile (file, error))
            return;

        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Quillane Preview",
                                                "Cannot play " + file.getFullPathName() + ": " + error);
    });
}

// onQuitConfirmed must be set before this is called. It may run inside this call when nothing has
// changed, or later from a dialog callback.
void PreviewComponent::requestQuit()
{
    if (! hasUnsavedChanges())
    {
        onQuitConfirmed();
        return;
    }

    juce::AlertWindow::showYesNoCancelBox (
        juce::MessageBoxIconType::QuestionIcon, "Save changes?",
        "The project \"" + (projectFile == juce::File() ? juce::String ("Untitled") : projectFile.getFileName())
            + "\" has unsaved changes.",
        "Save", "Discard", "Cancel", this,
        juce::ModalCallbackFunction::create ([safe = SafePointer<PreviewComponent> (this)] (int result)
        {
            if (safe == nullptr)
                return;

            // The box reports 1 for Save, 2 for Discard and 0 for Cancel, and 0 matches neither
            // branch, so the session goes on.
            if (result == 2)
                safe->onQuitConfirmed();
            else if (result == 1)
            {
                // An untitled project quits from the chooser's callback, because save() would
                // return false before a name was picked. With a named file, a failed write keeps
                // the window open so that the changes are not lost.
                if (safe->projectFile == juce::File())
                    safe->saveAs ([safe] (bool saved) { if (saved && safe != nullptr) safe->onQuitConfirmed(); });
                else if (safe->save())
                    safe->onQuitConfirmed();
            }
        }));
}

void PreviewComponent::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on this component itself arrive here too, so the source is checked.
    if (e.eventComponent == &transportBar || transportBar.isParentOf (e.eventComponent))
    {
        grabKeyboardFocus();

        // Null until windowShown() has run with a peer.
        if (keyboard != nullptr)
            keyboard->takeFocus();
    }
}

void PreviewComponent::resized()
{
    auto r = getLocalBounds();
    transportBar.setBounds (r.removeFromTop (TransportBar::height));

    if (editor != nullptr)
        editor->setBounds (r);
}

// Also called for the transport bar, hence the test on child. The size comparison ends the cycle
// of setSize(), resized() and the editor's setBounds(): an editor that grows to 1000 by 700
// resizes the window once, and resized() then hands it the same bounds.
void PreviewComponent::childBoundsChanged (juce::Component* child)
{
    // The editor keeps itself within its own limits; the window follows it.
    if (child == editor.get() && editor != nullptr)
    {
        const auto wanted = juce::Point<int> (editor->getWidth(), TransportBar::height + editor->getHeight());

        if (wanted != juce::Point<int> (getWidth(), getHeight()))
            setSize (wanted.x, wanted.y);
    }
}

//==============================================================================
void PreviewComponent::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    // Quit is not listed because the application handles it, reached through
    // getNextCommandTarget().
    ids.addArray ({ saveProject, togglePlay, returnToStart, toggleLoop });
}

void PreviewComponent::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    switch (id)
    {
        case saveProject:
            info.setInfo ("Save", "Saves the project", "File", 0);
            info.addDefaultKeypress ('s', juce::ModifierKeys::commandModifier);
            break;
        case togglePlay:
            info.setInfo ("Play / Stop", "Starts or stops the transport", "Transport", 0);
            info.setTicked (transport.isPlaying());
            info.addDefaultKeypress (juce::KeyPress::spaceKey, 0);
            break;
        case returnToStart:
            info.setInfo ("Return to Start", "Moves the playhead to the song's start", "Transport", 0);
            info.addDefaultKeypress (juce::KeyPress::homeKey, 0);
            break;
        case toggleLoop:
            info.setInfo ("Loop", "Loops the first bars of the song", "Transport", 0);
            info.setTicked (transport.getSettings().looping);
            info.addDefaultKeypress ('l', juce::ModifierKeys::commandModifier);
            break;
        default:
            break;
    }
}

bool PreviewComponent::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case saveProject:
            save();
            return true;
        case togglePlay:
            transport.togglePlaying();
            return true;
        case returnToStart:
            transport.returnToStart();
            return true;
        case toggleLoop:
        {
            // The command bypasses the transport bar, so the bar is told to show the new value.
            // Looping is part of the saved settings, so the marker is updated at once, which play
            // and return to start do not need.
            auto s = transport.getSettings();
            s.looping = ! s.looping;
            transport.setSettings (s);
            transportBar.showSettings();
            updateChangeMarker();
            return true;
        }
        default:
            return false;
    }
}

juce::StringArray PreviewComponent::getMenuBarNames()
{
    return { "File", "Transport" };
}

juce::PopupMenu PreviewComponent::getMenuForIndex (int index, const juce::String&)
{
    juce::PopupMenu menu;

    // The index follows the order of getMenuBarNames(), so a new menu must be added in both
    // places.
    if (index == 0)
    {
        menu.addCommandItem (&commands, saveProject);
        menu.addSeparator();
        menu.addCommandItem (&commands, juce::StandardApplicationCommandIDs::quit);
    }
    else
    {
        menu.addCommandItem (&commands, togglePlay);
        menu.addCommandItem (&commands, returnToStart);
        menu.addCommandItem (&commands, toggleLoop);
    }

    return menu;
}
