// Removing an instance, or closing the session, while it listens to a playing
// transport: the audio thread has fed it music, the analysis is behind, and the
// message thread is handing chords to the lane when the host destroys it, on
// the message thread as VST3 hosts do or on a thread of its own while the
// framework's message thread runs on, as under LV2. Faults show under
// AddressSanitizer and ThreadSanitizer.
#include "ChordListeningHost.h"

#include "analysis/ListeningDelivery.h"

#include <atomic>
#include <thread>

namespace juce::detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    /** Runs the message loop for a while, as the host's or the framework's message thread does. */
    void dispatchFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        while (juce::Time::getMillisecondCounterHiRes() < end)
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    struct Case
    {
        const char* what;
        bool windowOpen, releasedFirst, destroyedOnHostThread;
    };

    /** Plays the song in a loop until the lane shows chords, then a second more
        at once, so that the analysis has a backlog mid-pass. */
    bool playUntilHeard (QuillaneProcessor& processor, const std::vector<float>& song)
    {
        ChordListeningHost::PlayHead head;
        head.info.setBpm (120.0);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        head.info.setIsPlaying (true);
        processor.setPlayHead (&head);

        juce::AudioBuffer<float> buffer (2, ChordListeningHost::blockSize);
        juce::MidiBuffer midi;
        const auto blocksPerSecond = (int) ChordListeningHost::sampleRate / ChordListeningHost::blockSize;
        int blocksAfterHeard = -1;

        for (juce::int64 k = 0; k < 60 * blocksPerSecond && blocksAfterHeard < blocksPerSecond; ++k)
        {
            const auto pos = (size_t) (k * ChordListeningHost::blockSize) % (song.size() - ChordListeningHost::blockSize);

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, song.data() + pos, ChordListeningHost::blockSize);

            head.info.setPpqPosition ((double) (k * ChordListeningHost::blockSize) / ChordListeningHost::sampleRate * 2.0);
            processor.processBlock (buffer, midi);

            if (blocksAfterHeard >= 0)
                ++blocksAfterHeard;
            else if (! notesOf (processor).empty())
                blocksAfterHeard = 0;
            // Until then the analysis keeps up, as with a real clock, so that no block is lost.
            else if (k % 16 == 15)
                processor.chordListener.waitUntilAnalysed (30000);
        }

        processor.setPlayHead (nullptr);
        return blocksAfterHeard >= 0;
    }
}

TEST (ChordListeningTeardown, AnInstanceDestroyedWhileItListensToAPlayingTransport)
{
    const Case cases[] = {
        { "VST3: window closed", false, false, false },
        { "VST3: window open, released first", true, true, false },
        { "LV2: window closed", false, false, true },
        { "LV2: window open", true, false, true },
        { "LV2: released first", false, true, true },
    };

    const auto song = ChordListeningSignals::render ({ { "C", 4 }, { "G", 4 }, { "Am", 4 }, { "F", 4 } }, 120.0, 4,
                                                     ChordListeningHost::sampleRate);
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    for (const auto& c : cases)
    {
        for (int round = 0; round < 3; ++round)
        {
            auto processor = std::make_unique<QuillaneProcessor>();
            processor->prepareToPlay (ChordListeningHost::sampleRate, ChordListeningHost::blockSize);
            processor->setListening (true);
            std::unique_ptr<juce::AudioProcessorEditor> editor (c.windowOpen ? processor->createEditorIfNeeded() : nullptr);

            std::atomic<bool> played { false }, heard { false }, windowClosed { false }, gone { false };

            // The host's audio thread, which then also removes the instance.
            std::thread host ([&]
            {
                heard = playUntilHeard (*processor, song);
                played = true;

                while (! windowClosed)
                    juce::Thread::sleep (1);

                if (c.releasedFirst)
                    processor->releaseResources();

                if (c.destroyedOnHostThread)
                    processor.reset();

                gone = true;
            });

            // The message thread delivers chords meanwhile; a host closes the window first.
            while (! gone)
            {
                dispatchFor (2);

                if (played && ! windowClosed)
                {
                    editor.reset();
                    windowClosed = true;
                }
            }

            host.join();
            EXPECT_TRUE (heard) << c.what << ", round " << round;
            EXPECT_EQ (processor != nullptr, ! c.destroyedOnHostThread);

            if (processor != nullptr)
            {
                EXPECT_TRUE (processor->isListening()) << c.what;
                processor.reset();
            }

            // What was posted before the end must find nothing to touch.
            dispatchFor (20);
        }
    }
}

TEST (ChordListeningTeardown, TheHandOverClosesFromAnyThreadAndWaitsForACallUnderWay)
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> inCall { false }, closing { false }, callDone { false };

    ListeningDelivery delivery ([&]
    {
        ++calls;

        if (calls == 2)
        {
            inCall = true;

            while (! closing)
                juce::Thread::sleep (1);

            // Room for a close that did not wait to return meanwhile.
            juce::Thread::sleep (50);
            callDone = true;
        }
    });

    // Triggers from another thread before the message thread gets to them join one call.
    std::thread analysis ([&] { for (int i = 0; i < 10; ++i) delivery.trigger(); });
    analysis.join();
    dispatchFor (50);
    EXPECT_EQ (calls.load(), 1);

    // The host closes on its own thread while the message thread is in a call.
    bool doneWhenClosed = false;
    std::thread host ([&]
    {
        while (! inCall)
            juce::Thread::sleep (1);

        closing = true;
        delivery.close();
        doneWhenClosed = callDone;
    });

    delivery.trigger();

    while (! callDone)
        dispatchFor (1);

    host.join();
    EXPECT_TRUE (doneWhenClosed);

    // Closed: neither a trigger nor a direct call reaches the function.
    delivery.trigger();
    dispatchFor (20);
    delivery.deliverNow();
    EXPECT_EQ (calls.load(), 2);
}
