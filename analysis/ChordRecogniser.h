#pragma once

#include "BarHold.h"
#include "BeatChordTracker.h"
#include "ChordEvidence.h"
#include "HarmonicPresence.h"
#include "ListeningFifo.h"
#include "PitchSpectrum.h"
#include "SlashBass.h"

#include <deque>
#include <vector>

/** One beat with the chord recognised in it; a chord that changes on the "and"
    of a beat is one more, from there on. */
struct RecognisedBeat
{
    int pass = 0;          ///< play pass, counted from 1: from a start of the transport to its stop
    int segment = 0;       ///< stretch of continuous audio, counted from 1 across passes
    double ppq = 0.0;      ///< where the beat (or its second half) starts, in quarter notes, within ListeningBounds
    double beatLength = 1.0; ///< in quarter notes: 4 / the time signature's denominator
    int chord = ChordVocabulary::noChord;
    int bass = -1;         ///< pitch class written after a slash ("C/E"); -1 for the chord alone
};

struct ChordRecogniserSettings
{
    ChordModelSettings model;
    ChordTrackerSettings tracker;
    HarmonicPresenceSettings presence;
};

/** Recognises chords half a beat at a time in the audio of the blocks it is
    given, on the host's own beat grid: beats are counted from the host's last bar
    line in its time signature (from position 0 when the host gives no bar line),
    so a bar of 7/8, a change of metre or a pickup bar keeps every later beat
    where the host has it. Single-threaded: the listener runs it on its analysis
    thread, the tests and the evaluation harness call it directly.

    A pass starts when the transport plays and ends when it stops; within a pass,
    a jump of the position (a loop, a relocation) or audio lost to a full FIFO or
    skipped for a transport outside ListeningBounds starts a new segment, since
    frames must not join audio across such a break. */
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
    /** The beats from one bar line on, until the host reports another metre or grid. */
    struct Grid
    {
        double from = 0.0, origin = 0.0, beatLength = 1.0;
        int numerator = 4;
    };

    /** Half a beat. */
    struct Step
    {
        double ppq = 0.0, length = 0.5, beatLength = 1.0;
        bool secondHalf = false;
        BeatChordTracker::Onset onset = BeatChordTracker::Onset::bar;
        bool halfBar = false; // the middle beat of a bar of an even number of beats
        int bassNote = -1;  // the lowest clear note, as a pitch class
        int best = -1;      // the chord its audio plainly matched best; -1 when another root came close
    };

    void startSegment (const ListeningBlock&);
    void followGrid (const ListeningBlock&);
    Step stepAt (double ppq) const;
    void finishSegment (std::vector<RecognisedBeat>& output);
    void addFrame (double centrePpq, const PitchSpectrum::Frame&, const PitchSpectrum::Level&, std::vector<RecognisedBeat>& output);
    void openStep (const Step&);
    void closeStep (std::vector<RecognisedBeat>& output);
    void emit (int chord, std::vector<RecognisedBeat>& output);
    SlashBass::Beat beatAt (size_t firstStep, int chord) const;

    Settings settings;
    ChordEvidence evidence;
    PitchSpectrum spectrum;
    BeatChordTracker tracker;
    HarmonicPresence presence;
    SlashBass slash;
    BarHold barHold;
    double sampleRate = 48000.0;

    bool inPass = false;
    bool skippedBefore = false; // a block was skipped since the last one analysed
    int pass = 0, segment = 0;

    // The open segment.
    double ppqPerSample = 0.0;
    double nextBlockPpq = 0.0; // where the next block starts if nothing jumps
    juce::int64 samplesInSegment = 0;
    std::vector<Grid> grids;   // in order of from; frames lag the blocks, so older ones still count
    std::deque<Step> undecided; // handed to the tracker, in order
    int lastEmitted = -1;

    // The step being gathered.
    Step open;
    bool stepOpen = false;
    PitchSpectrum::Frame stepSum {};
    int stepFrames = 0, stepAudibleFrames = 0;
    float stepTonal = 0.0f, stepTonality = 0.0f;
};
