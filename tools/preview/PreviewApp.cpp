/*
 * Starts a desktop window that hosts one VST3 plug-in, and handles the command line, start-up
 * checks and exit codes. initialise() parses the options, reads the project, loads the plug-in and
 * checks for a display before it builds the PreviewComponent, which is then handed to the window.
 * A start-up error goes through fail(); a normal quit goes to the component's requestQuit() and
 * comes back by onQuitConfirmed to finish().
 */
#include "DisplayCheck.h"
#include "PreviewComponent.h"
#include "PreviewProject.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    const char* const usage =
        "usage: quillane-preview [BUNDLE.vst3] [--project FILE] [--audio FILE] [--window-at X,Y] [--no-audio-device]\n"
        "  BUNDLE.vst3        the plug-in to host (default: ~/.vst3/Quillane.vst3, else the one installed\n"
        "                     with this program, e.g. /usr/lib/vst3/Quillane.vst3 for /usr/bin/quillane-preview)\n"
        "  --project FILE     opens FILE, or creates it, holding the notes and the transport settings\n"
        "  --audio FILE       plays the WAV or AIFF file FILE into the plug-in while the transport plays\n"
        "  --window-at X,Y    puts the window's top-left corner there (default: centred)\n"
        "  --no-audio-device  drives the plug-in from the internal clock even if a sound card exists\n";

    // The user's own build first, as hosts read ~/.vst3 too; a packaged preview
    // (PREFIX/bin) otherwise finds the bundle its package put in PREFIX/lib/vst3.
    juce::File defaultBundle()
    {
        const auto user = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Quillane.vst3");
        // The framework's executable path is relative when the shell found the program on PATH.
        const auto installed = juce::File ("/proc/self/exe").getLinkedTarget()
                                   .getParentDirectory().getSiblingFile ("lib/vst3/Quillane.vst3");
        // With neither bundle present this yields the user path, so the error from loadBundle()
        // names that one.
        return user.exists() || ! installed.isDirectory() ? user : installed;
    }

    struct Options
    {
        juce::File bundle = defaultBundle();
        juce::File project, audio;
        bool placed = false;
        juce::Point<int> windowAt;
        bool useAudioDevice = true;
        juce::String error;
        bool help = false;
    };

    // Relative paths resolve against the working directory; absolute ones stay as they are. An
    // option that lacks its value falls through to the "-" test, so a final "--project" is
    // reported as unknown. When an option is repeated, the last one wins.
    Options parseOptions (const juce::StringArray& args)
    {
        Options o;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& a = args[i];

            if (a == "--help" || a == "-h")
                o.help = true;
            else if (a == "--project" && i + 1 < args.size())
                o.project = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
            else if (a == "--audio" && i + 1 < args.size())
                o.audio = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
            else if (a == "--window-at" && i + 1 < args.size())
            {
                const auto xy = juce::StringArray::fromTokens (args[++i], ",", {});
                // "100,50" gives two tokens and places the window at (100, 50); "100" gives one,
                // so the window is centred instead.
                o.placed = xy.size() == 2;
                o.windowAt = { xy[0].getIntValue(), xy[1].getIntValue() };
            }
            else if (a == "--no-audio-device")
                o.useAudioDevice = false;
            else if (a.startsWith ("-"))
                o.error = "unknown option " + a;
            else
                o.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (a);
        }

        return o;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle, juce::String& error)
    {
        if (! bundle.exists())
        {
            error = "no plug-in at " + bundle.getFullPathName() + " (build it first: bash tools/build.sh)";
            return {};
        }

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());

        if (found.isEmpty())
        {
            error = bundle.getFullPathName() + " holds no VST3 plug-in that loads";
            return {};
        }

        juce::String why;
        // The first type found is the one hosted. The rate and block size here are only starting
        // values; PreviewAudio::prepare() gives the plug-in its running ones.
        auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, why);

        if (instance == nullptr)
            error = "cannot instantiate " + found[0]->name + " from " + bundle.getFullPathName() + ": " + why;

        return instance;
    }
}

//==============================================================================
class PreviewWindow : public juce::DocumentWindow
{
public:
    PreviewWindow (std::unique_ptr<PreviewComponent> content, juce::ApplicationCommandManager& commands)
        : juce::DocumentWindow ("Quillane Preview", juce::Colour (0xff22262b), juce::DocumentWindow::allButtons),
          preview (*content)
    {
        setUsingNativeTitleBar (true);
        // The component is both menu model and window content, so the menu bar takes its raw
        // pointer before release() hands ownership to the window.
        setMenuBar (content.get());
        setContentOwned (content.release(), true);
        addKeyListener (commands.getKeyMappings());

        // The editor's own limits, plus the bars above it.
        const auto chrome = getHeight() - preview.getHeight() + TransportBar::height;
        // For example, a chrome of 64 pixels gives height limits of 164 to 464.
        setResizable (true, false);
        setResizeLimits (400, 100 + chrome, 4000, 400 + chrome);

        preview.onTitleChanged = [this] { setName (preview.getTitleText()); };
        setName (preview.getTitleText());
    }

    ~PreviewWindow() override
    {
        // The menu bar must let go of the component before the base class deletes it, as the
        // component is its menu model.
        setMenuBar (nullptr);
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }

    PreviewComponent& preview;
};

//==============================================================================
class PreviewApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Quillane Preview"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto options = parseOptions (getCommandLineParameterArray());

        if (options.help || options.error.isNotEmpty())
        {
            // Help exits with 0 even beside an unknown option, a bad option alone with 2; fail()
            // uses 1.
            std::cerr << (options.error.isNotEmpty() ? (options.error + "\n").toStdString() : std::string()) << usage;
            return finish (options.help ? 0 : 2);
        }

        PreviewProject project;

        // A project path that does not exist yet is no error: nothing is loaded, and the path is
        // still passed to the component.
        if (options.project.existsAsFile() && ! project.load (options.project))
            return fail ("cannot read " + options.project.getFullPathName() + ": not a Quillane Preview project");

        juce::String error;
        auto plugin = loadBundle (options.bundle, error);

        if (plugin == nullptr)
            return fail (error);

        // Checked before any component is made but after the plug-in loads, so a bad bundle is
        // reported even without a display.
        if (! canReachXDisplay())
            return fail ("no display to open the window on; run it headless with: xvfb-run -a quillane-preview ...");

        // Read now, because the plug-in is moved into the component below.
        const auto description = plugin->getName() + " " + plugin->getPluginDescription().version;

        auto content = std::make_unique<PreviewComponent> (std::move (plugin), commands, options.project, project,
                                                           options.useAudioDevice);
        content->onQuitConfirmed = [this] { finish (0); };

        if (options.audio != juce::File() && ! content->loadAudioFile (options.audio, error))
            return fail ("cannot play " + options.audio.getFullPathName() + ": " + error);

        commands.registerAllCommandsForTarget (content.get());
        commands.registerAllCommandsForTarget (this);
        const auto audio = content->getAudioDescription();

        window = std::make_unique<PreviewWindow> (std::move (content), commands);

        if (options.placed)
            window->setTopLeftPosition (options.windowAt);
        else
            window->centreWithSize (window->getWidth(), window->getHeight());

        window->setVisible (true);
        window->toFront (true);
        window->preview.windowShown();

        // Read after the window is placed and shown, so the printed bounds match that position.
        // std::endl flushes the line, so a script reading from a pipe gets it at once.
        const auto e = window->preview.getEditorScreenBounds();
        std::cout << "Quillane Preview: hosting " << description << " from " << options.bundle.getFullPathName()
                  << "; " << audio << "; editor at " << e.getX() << "," << e.getY() << " " << e.getWidth() << "x"
                  << e.getHeight() << std::endl;
    }

    void shutdown() override
    {
        // Destroys the window and its content while commands, whose key mappings the window
        // listens with, still exists.
        window = nullptr;
    }

    // Before a window exists, as while the error box from fail() is open, there is no component to
    // ask and the application quits directly.
    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->preview.requestQuit();
        else
            quit();
    }

    void anotherInstanceStarted (const juce::String&) override {}

private:
    void finish (int code)
    {
        setApplicationReturnValue (code);
        quit();
    }

    // This only arranges the end, so initialise() has to return straight after it. The exit code
    // is set first and holds on either path: without a display the message goes to stderr alone,
    // otherwise the event loop runs on until the box is dismissed.
    void fail (const juce::String& message)
    {
        std::cerr << "quillane-preview: " << message << std::endl;
        setApplicationReturnValue (1);

        if (! canReachXDisplay())
            return quit();

        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Quillane Preview", message,
                                                "Quit", nullptr,
                                                juce::ModalCallbackFunction::create ([] (int) { juce::JUCEApplication::quit(); }));
    }

    juce::ApplicationCommandManager commands;
    std::unique_ptr<PreviewWindow> window;
};

START_JUCE_APPLICATION (PreviewApplication)
