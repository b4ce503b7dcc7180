#pragma once

#include "ChordScore.h"

#include <optional>
#include <vector>

/** Essentia's chord detection over one rendering, run by essentia_chords.js in node
    beside the harness's own pass: started on construction, read by finish(). */
class EssentiaChords
{
public:
    EssentiaChords (const juce::File& script, const juce::File& wav, const std::vector<double>& beatSeconds);

    /** The chord from each beat on, as our symbols; nothing when node or the script
        failed or took longer than the timeout (the process is then killed). */
    std::optional<std::vector<ChordScore::Timed>> finish (int timeoutMs);

private:
    juce::TemporaryFile beatFile { ".txt" };
    juce::ChildProcess process;
    bool started = false;
};
