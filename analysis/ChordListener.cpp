/*
 * Carries audio blocks from the host's callback to a worker thread that recognises chords, and
 * hands the finished beats on as notes. push copies a block and its position into a FIFO, run
 * feeds the queued blocks to the recogniser, post gathers the beats under resultsLock, and
 * handOver takes them out for the session. The worker runs only while the object is both prepared
 * and listening, whichever comes first, and shutdown ends that for good. controlLock keeps starts
 * and stops from overlapping.
 */
#include "ChordListener.h"

namespace
{
    constexpr int fifoBlocks = 4096;

    // With no block for this long, the host has stopped calling while it stands
    // still: the pass is over.
    constexpr double idleSecondsToFinishPass = 0.5;
}

ChordListener::ChordListener (LaneReader reader, NotesSink sink)
    : juce::Thread ("Quillane chord listening"), readLane (std::move (reader)), addNotes (std::move (sink))
{
}

// The worker uses this object's members, so it has to end before they are destroyed.
ChordListener::~ChordListener()
{
    shutdown();
}

void ChordListener::shutdown()
{
    // First, and holding no lock of ours: a hand-over under way ends, none begins.
    delivery.close();

    const juce::ScopedLock lock (controlLock);
    shutDown = true;
    listening = false;
    // Set before the worker is stopped, so that its last drain gives up the queued blocks instead
    // of analysing them.
    discarding = true;
    stopAnalysis();

    // Taken only once the worker has ended: post needs this lock, and stopping the thread while
    // holding it could wait forever.
    const juce::ScopedLock held (resultsLock);
    results.clear();
}

void ChordListener::prepare (double newSampleRate, int maximumBlockSize)
{
    const juce::ScopedLock lock (controlLock);
    // The worker reads the FIFO and uses the recogniser, so it must be gone before either is set
    // up anew.
    stopAnalysis();
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    fifo.prepare (juce::jmax ((int) (sampleRate * fifoSeconds), 4 * maximumBlockSize), fifoBlocks);
    recogniser.prepare (sampleRate);
    prepared = true;

    if (listening && ! shutDown)
        startAnalysis();
}

void ChordListener::release()
{
    const juce::ScopedLock lock (controlLock);
    stopAnalysis();
    fifo.release();
    // The wish to listen is kept, so the next prepare starts the analysis again.
    prepared = false;
}

void ChordListener::setListening (bool shouldListen)
{
    const juce::ScopedLock lock (controlLock);

    if (shouldListen == listening || shutDown)
        return;

    listening = shouldListen;

    if (! shouldListen)
        stopAnalysis();
    else if (prepared)
        startAnalysis();
}

void ChordListener::startAnalysis()
{
    // Blocks left from an earlier run belong to music that is over.
    ListeningBlock stale;
    std::vector<float> samples;

    while (fifo.pop (stale, samples)) {}

    startThread (juce::Thread::Priority::normal);
    // Opened last, so that the loop above throws away only old blocks and no new music.
    pushing = true;
}

void ChordListener::stopAnalysis()
{
    // Closed before the stop, so that the queue no longer grows while the worker drains it. The
    // wait that follows has no time limit.
    pushing = false;

    if (isThreadRunning())
        stopThread (-1);
}

void ChordListener::push (const juce::AudioBuffer<float>& block, int numChannels,
                          const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    if (! pushing.load (std::memory_order_acquire))
        return;

    ListeningBlock info;
    const auto ppq = position.getPpqPosition();
    info.hasPosition = ppq.hasValue();
    info.ppq = ppq.orFallback (0.0);
    info.bpm = position.getBpm().orFallback (120.0);
    info.playing = position.getIsPlaying();

    if (const auto barStart = position.getPpqPositionOfLastBarStart())
    {
        info.barStartPpq = *barStart;
        info.hasBarStart = true;
    }

    if (const auto timeSignature = position.getTimeSignature())
    {
        info.numerator = timeSignature->numerator;
        info.denominator = timeSignature->denominator;
    }

    fifo.push (block, numChannels, info);
}

void ChordListener::run()
{
    ListeningBlock block;
    std::vector<float> samples;
    std::vector<RecognisedBeat> beats;
    auto lastBlockMs = juce::Time::getMillisecondCounterHiRes();

    const auto analyseQueued = [&]
    {
        while (! discarding && fifo.pop (block, samples))
        {
            recogniser.process (block, samples.data(), beats);
            // Timed after the analysis, so that a slow block does not count as idle time.
            lastBlockMs = juce::Time::getMillisecondCounterHiRes();
        }
    };

    while (! threadShouldExit())
    {
        // Busy from before the FIFO is read until what it held is posted.
        busy = true;
        analyseQueued();

        if (recogniser.isInPass() && juce::Time::getMillisecondCounterHiRes() - lastBlockMs > idleSecondsToFinishPass * 1000.0)
            recogniser.finishPass (beats);

        post (beats);
        busy = false;
        wait (pollMilliseconds);
    }

    // Unless shutting down, a stop still analyses what arrived since the last poll and closes the
    // pass, so its last beats are not lost.
    busy = true;
    analyseQueued();

    if (! discarding)
    {
        recogniser.finishPass (beats);
        post (beats);
    }

    busy = false;
}

void ChordListener::post (std::vector<RecognisedBeat>& beats)
{
    if (beats.empty())
        return;

    {
        const juce::ScopedLock lock (resultsLock);
        results.insert (results.end(), beats.begin(), beats.end());
    }

    beats.clear();
    // Triggered after the beats are stored, so that a hand-over it sets off finds them.
    delivery.trigger();
}

bool ChordListener::waitUntilAnalysed (int timeoutMilliseconds) const
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    // The FIFO is tested before busy, and the order matters: the worker sets busy before it takes
    // a block, so a queue it has just emptied still shows as work under way.
    while (fifo.blocksReady() > 0 || busy.load())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

void ChordListener::deliverPending()
{
    delivery.deliverNow();
}

void ChordListener::handOver()
{
    std::vector<RecognisedBeat> beats;

    {
        const juce::ScopedLock lock (resultsLock);
        // Swapping keeps the lock short: the session and the note sink run without it, and the
        // worker can post meanwhile.
        beats.swap (results);
    }

    if (beats.empty())
        return;

    session.add (beats, readLane, [this] (const std::vector<Note>& chords, const juce::String& stepName, int pass)
    {
        // A pass may arrive in several batches, so the count runs on until the number changes: 3
        // chords and then 2 make 5, and a new pass starts from 0.
        if (pass != countedPass)
        {
            countedPass = pass;
            chordsInPass = 0;
        }

        chordsInPass += (int) chords.size();

        if (addNotes != nullptr)
            addNotes (chords, stepName, pass);
    });
}
