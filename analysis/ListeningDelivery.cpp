/*
 * Folds requests from any thread into one pending message that runs the callback through the
 * shared gate; a message still queued at destruction finds the gate closed and does nothing.
 */
#include "ListeningDelivery.h"

ListeningDelivery::ListeningDelivery (std::function<void()> callback)
    : gate (std::make_shared<Gate> (std::move (callback)))
{
}

ListeningDelivery::~ListeningDelivery()
{
    close();
}

void ListeningDelivery::trigger()
{
    if (! gate->open.load() || gate->posted.exchange (true))
        return;

    const auto posted = juce::MessageManager::callAsync ([g = gate]
    {
        // Cleared first: a trigger during the call asks for another.
        g->posted = false;
        g->deliver();
    });

    // Without this, a failed post would leave the flag set and every later trigger would return
    // early.
    if (! posted)
        gate->posted = false;
}

void ListeningDelivery::deliverNow()
{
    gate->deliver();
}

void ListeningDelivery::close()
{
    const juce::ScopedLock lock (gate->lock);
    gate->open = false;
}

void ListeningDelivery::Gate::deliver()
{
    const juce::ScopedLock l (lock);

    if (open.load() && callback != nullptr)
        callback();
}
