#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Keeps the host's Ctrl shortcuts working while the plug-in's own window holds
    the keyboard focus. The plug-in's editor is a separate X window inside ours, so
    its key events never reach our components; a passive X grab on our top-level
    window sends these few keys to us instead. Plain keys (the space bar included)
    are never grabbed, so typing in the plug-in is never taken from it. */
class HostKeyGrab
{
public:
    /** Grabs Control with each of these lower-case letters on the window of this
        peer and calls onKey with the letter on the message thread. */
    HostKeyGrab (juce::ComponentPeer& peer, const juce::Array<int>& letters, std::function<void (int)> onKey);
    ~HostKeyGrab();

    bool isActive() const noexcept;

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostKeyGrab)
};
