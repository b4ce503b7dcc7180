#pragma once

#include <juce_core/juce_core.h>

/** Runs the independent programs that the interchange tests check the files with:
    MuseScore 3 for MusicXML and Python's mido for MIDI. tools/setup.sh installs
    both; a test that finds one missing fails and says so. */
namespace ExternalTools
{
    /** The program's path on PATH, or an invalid file. */
    inline juce::File findOnPath (const juce::String& program)
    {
        for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            if (auto candidate = juce::File (folder).getChildFile (program); folder.isNotEmpty() && candidate.existsAsFile())
                return candidate;

        return {};
    }

    struct Run
    {
        bool started = false;
        int exitCode = -1;
        juce::String output;   ///< standard output and error together
    };

    /** Runs the command to its end, or kills it after the timeout. */
    inline Run run (const juce::StringArray& command, int timeoutMs = 60000)
    {
        Run result;
        juce::ChildProcess process;

        if (! (result.started = process.start (command)))
            return result;

        result.output = process.readAllProcessOutput();

        if (! process.waitForProcessToFinish (timeoutMs))
            process.kill();
        else
            result.exitCode = (int) process.getExitCode();

        return result;
    }

    /** This folder, where the helper scripts live. */
    inline juce::File scriptFolder()
    {
        return juce::File (QUILLANE_INTERCHANGE_SCRIPTS);
    }

    /** A fresh folder for one test's files, removed with the object. Its name is
        unique, since ctest runs the tests of this program side by side. */
    struct ScratchFolder
    {
        ScratchFolder()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("quillane-interchange-" + juce::Uuid().toString()))
        {
            folder.createDirectory();
        }

        ~ScratchFolder() { folder.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        juce::File folder;
    };
}
