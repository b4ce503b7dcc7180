#pragma once

#include "ChordRecogniser.h"
#include "ListeningDelivery.h"
#include "ListeningFifo.h"
#include "ListeningSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/** Listens to the audio that passes through the plug-in and adds the chords it
    recognises to the lane. The audio thread only copies each block, mixed to
    mono, with its transport into a lock-free FIFO; a background thread runs the
    recogniser; the recognised chords reach the note store on the message thread.
    Owned by the processor, so listening goes on while the editor is closed. */
class ChordListener : private juce::Thread
{
public:
    using LaneReader = ListeningSession::LaneReader;
    using NotesSink = ListeningSession::NotesSink;

    /** readLane shows the note list; addNotes appends a batch of recognised
        chords as part of the undo step joinStepId (one per play pass). */
    ChordListener (LaneReader readLane, NotesSink addNotes);
    ~ChordListener() override;

    /** From the processor's prepareToPlay: allocates the FIFO for the sample rate. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** From releaseResources: stops the analysis, finishing the pass. */
    void release();

    /** Any thread, before what the callbacks reach is destroyed: stops for good.
        The analysis thread is stopped and joined without finishing its pass, and
        neither callback runs again once this returns, not even one that was posted. */
    void shutdown();

    /** Message thread: starts or stops listening. While stopped, push is never reached. */
    void setListening (bool shouldListen);
    bool isListening() const noexcept { return listening.load (std::memory_order_relaxed); }

    /** Audio thread: queues the block's first numChannels channels, mixed to mono,
        with its position. No allocation, lock or system call; a full FIFO drops the block. */
    void push (const juce::AudioBuffer<float>& block, int numChannels, const juce::AudioPlayHead::PositionInfo&) noexcept;

    /** Message thread: hands what the analysis has recognised so far to the lane
        now, instead of at the next asynchronous update. */
    void deliverPending();

    /** Message thread: the chords the latest play pass has added to the lane so far
        (0 until its first chord arrives). */
    int chordsAddedInPass() const noexcept { return chordsInPass; }

    /** Waits until the analysis has taken every queued block and posted what it
        recognised in them; false on timeout. */
    bool waitUntilAnalysed (int timeoutMilliseconds) const;

    /** Blocks lost to a full FIFO since the last prepare. */
    juce::uint64 droppedBlocks() const noexcept { return fifo.droppedBlocks(); }

    /** Audio the FIFO holds: room for the analysis to fall behind for a while
        (a busy machine, a slow first FFT) without losing any. */
    static constexpr double fifoSeconds = 4.0;

    /** How often the analysis thread looks for queued audio. */
    static constexpr int pollMilliseconds = 5;

private:
    void run() override;
    void startAnalysis();
    void stopAnalysis();
    void post (std::vector<RecognisedBeat>&);
    void handOver();

    LaneReader readLane;
    NotesSink addNotes;

    // Guards the start and stop of the analysis against each other; never
    // taken by the audio thread.
    juce::CriticalSection controlLock;
    std::atomic<bool> listening { false }, pushing { false };
    std::atomic<bool> discarding { false }; // the analysis thread drops what is left
    bool prepared = false, shutDown = false;
    double sampleRate = 48000.0;

    ListeningFifo fifo;
    ChordRecogniser recogniser;  // analysis thread only, while it runs
    std::atomic<bool> busy { false };

    juce::CriticalSection resultsLock;
    std::vector<RecognisedBeat> results;

    ListeningSession session;    // message thread only
    int countedPass = 0, chordsInPass = 0;  // message thread only

    // Hands results to handOver on the message thread; closed by shutdown().
    ListeningDelivery delivery { [this] { handOver(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordListener)
};
