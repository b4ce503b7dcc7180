/*
 * Runs a chord detector as a node child process and turns its text output into timed chords. The
 * constructor writes the beats to a temporary file and starts the process without waiting;
 * finish() later waits for it, checks the exit code and parses the lines.
 */
#include "EssentiaChords.h"

#include <cstdio>

EssentiaChords::EssentiaChords (const juce::File& script, const juce::File& wav, const std::vector<double>& beatSeconds)
{
    juce::StringArray lines;

    for (auto b : beatSeconds)
        lines.add (juce::String (b, 6));

    // If the file cannot be written, started stays false and finish() returns nothing.
    if (! beatFile.getFile().replaceWithText (lines.joinIntoString ("\n") + "\n"))
        return;

    started = process.start (juce::StringArray { "node", script.getFullPathName(), wav.getFullPathName(),
                                                 beatFile.getFile().getFullPathName() },
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
}

std::optional<std::vector<ChordScore::Timed>> EssentiaChords::finish (int timeoutMs)
{
    if (! started)
        return {};

    // A beat a line is a few kilobytes: the pipe cannot fill while node runs.
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        std::fprintf (stderr, "essentia_chords.js took longer than %d ms\n", timeoutMs);
        return {};
    }

    const auto output = process.readAllProcessOutput();

    if (process.getExitCode() != 0)
    {
        std::fprintf (stderr, "%s\n", output.trim().toRawUTF8());
        return {};
    }

    std::vector<ChordScore::Timed> chords;

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto seconds = line.upToFirstOccurrenceOf (" ", false, false);
        const auto label = line.fromFirstOccurrenceOf (" ", false, false);

        // Takes lines such as "1.5 A#m" and skips the rest, since stderr shares the pipe and
        // messages may be mixed in.
        if (seconds.isNotEmpty() && seconds.containsOnly ("0123456789.") && label.isNotEmpty())
            chords.push_back ({ seconds.getDoubleValue(), ChordScore::fromEssentiaLabel (label) });
    }

    return chords;
}
