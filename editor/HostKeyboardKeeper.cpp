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
    takenBackSinceAction = false;
}

bool HostKeyboardKeeper::mayTakeBack (juce::uint32 takenAtMilliseconds) const noexcept
{
    return ! takenBackSinceAction && takenAtMilliseconds - lastAction < takeBackMilliseconds;
}
