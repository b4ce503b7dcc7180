#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** Calls a function on the message thread soon after trigger() is called from any
    thread; triggers that come before the call join it, as with the framework's
    AsyncUpdater. Unlike an AsyncUpdater it may be closed and destroyed on any
    thread while the message thread runs, as a plug-in host can do: close() waits
    for a call under way, and no call starts after it. */
class ListeningDelivery
{
public:
    explicit ListeningDelivery (std::function<void()> callback);

    /** Closes. */
    ~ListeningDelivery();

    /** Any thread: asks for a call; nothing once closed. */
    void trigger();

    /** Message thread: the call now, unless closed. */
    void deliverNow();

    /** Any thread: no call is under way when it returns, and none starts after. */
    void close();

private:
    struct Gate
    {
        explicit Gate (std::function<void()> f) : callback (std::move (f)) {}
        void deliver();

        // Held for the whole of each call, so that close() waits for it.
        juce::CriticalSection lock;
        const std::function<void()> callback;
        std::atomic<bool> open { true }, posted { false };
    };

    // Each posted message holds the gate, so it outlives this object.
    std::shared_ptr<Gate> gate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListeningDelivery)
};
