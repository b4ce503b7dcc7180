/*
 * Stamps each click in the editor with the millisecond counter and compares later keyboard losses
 * with that stamp.
 */
#include "HostKeyboardKeeper.h"

HostKeyboardKeeper::HostKeyboardKeeper (juce::Component& editorToWatch) : editor (editorToWatch)
{
    editor.addMouseListener (this, true);
}

HostKeyboardKeeper::~HostKeyboardKeeper()
{
    editor.removeMouseListener (this);
}

void HostKeyboardKeeper::userActed() noexcept
{
    lastAction = juce::Time::getMillisecondCounter();
    settledSinceAction = false;
}

bool HostKeyboardKeeper::mayTakeBack (juce::uint32 takenAtMilliseconds) const noexcept
{
    // The unsigned difference survives the counter's wrap. With an action at 5000, a loss at 5400
    // gives 400 and passes; one at 6000 gives 1000 and doesn't.
    return ! settledSinceAction && takenAtMilliseconds - lastAction < takeBackMilliseconds;
}
