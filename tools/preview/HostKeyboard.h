#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The host window's keyboard on X11, where the plug-in's editor is a separate
    X window inside ours: while that window holds the keyboard focus, its key
    events never reach our components, and the framework, seeing the focus inside
    its own window, will not take it back.

    So a passive X grab on our top-level window sends our few Ctrl shortcuts to us
    even then, and takeFocus() moves the focus back explicitly. Plain keys (the
    space bar included) are never grabbed, so typing in the plug-in is never taken
    from it. */
class HostKeyboard
{
public:
    /** Grabs Control with each of these lower-case letters on the window of this
        peer and calls onKey with the letter on the message thread. */
    HostKeyboard (juce::ComponentPeer& peer, const juce::Array<int>& letters, std::function<void (int)> onKey);
    ~HostKeyboard();

    /** Moves the X keyboard focus to our top-level window if it is elsewhere,
        such as in the plug-in's window. */
    void takeFocus();

    bool isActive() const noexcept;

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostKeyboard)
};
