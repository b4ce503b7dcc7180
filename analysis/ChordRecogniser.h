#pragma once

#include "BeatChordTracker.h"
#include "ChordEvidence.h"
#include "ListeningFifo.h"
#include "PitchSpectrum.h"

#include <vector>

/** One beat with the chord recognised in it. */
struct RecognisedBeat
{
    int pass = 0;          ///< play pass, counted from 1: from a start of the transport to its stop
    int segment = 0;       ///< stretch of continuous audio, counted from 1 across passes
    double ppq = 0.0;      ///< where the beat starts, in quarter notes, within ListeningBounds
    double beatLength = 1.0; ///< in quarter notes: 4 / the time signature's denominator
    int chord = ChordVocabulary::noChord;
};

struct ChordRecogniserSettings
{
    ChordModelSettings model;
    ChordTrackerSettings tracker;
};

/** Recognises chords beat by beat in the audio of the blocks it is given, on the
    host's own beat grid. Single-threaded: the listener runs it on its analysis
    thread, the tests and the evaluation harness call it directly.

    A pass starts when the transport plays and ends when it stops; within a pass,
    a jump of the position (a loop, a relocation), a change of time signature or
    audio lost to a full FIFO or skipped for a transport outside ListeningBounds
    starts a new segment, since frames must not join audio across such a break. */
class ChordRecogniser
{
public:
    using Settings = ChordRecogniserSettings;

    explicit ChordRecogniser (const Settings& = {});

    /** Sets up for a sample rate; ends any pass without deciding its open beats. */
    void prepare (double sampleRate);

    /** Analyses one block of mono audio; beats decided on the way are appended to output. */
    void process (const ListeningBlock&, const float* samples, std::vector<RecognisedBeat>& output);

    /** Ends the pass, deciding every beat still open. */
    void finishPass (std::vector<RecognisedBeat>& output);

    bool isInPass() const noexcept { return inPass; }

private:
    void startSegment (const ListeningBlock&);
    void finishSegment (std::vector<RecognisedBeat>& output);
    void addFrame (double centrePpq, const PitchSpectrum::Frame&, float rms, std::vector<RecognisedBeat>& output);
    void closeBeat (std::vector<RecognisedBeat>& output);
    void emit (int beatNumber, int chord, std::vector<RecognisedBeat>& output) const;

    Settings settings;
    ChordEvidence evidence;
    PitchSpectrum spectrum;
    BeatChordTracker tracker;
    double sampleRate = 48000.0;

    bool inPass = false;
    bool skippedBefore = false; // a block was skipped since the last one analysed
    int pass = 0, segment = 0;

    // The open segment.
    int numerator = 4, denominator = 4;
    double beatLength = 1.0, ppqPerSample = 0.0;
    double nextBlockPpq = 0.0; // where the next block starts if nothing jumps
    juce::int64 samplesInSegment = 0;
    juce::int64 firstBeat = 0;  // beat number, from ppq 0, of the tracker's beat 0
    bool trackerStarted = false;

    // The beat being gathered.
    juce::int64 beat = 0;
    bool beatOpen = false;
    PitchSpectrum::Frame beatSum {};
    int beatFrames = 0, beatSilentFrames = 0;
};
