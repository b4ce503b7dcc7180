#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where the native keyboard focus and the pointer are, seen from a plug-in window
    embedded in a host's window. Every query ignores the X errors of windows that
    are gone (see X11ErrorTrap). */
namespace HostWindowFocus
{
    /** Whether the keyboard sits elsewhere in the host's window that holds the peer's
        own: on that window or on another of its inner windows (a toolkit's focus
        window, say), as when a host takes the focus for itself after a click on the
        plug-in. Keys typed then reach the host, not the plug-in. */
    bool isElsewhereInHostWindow (juce::ComponentPeer& peer);

    /** Whether the keyboard sits in another application: in a top-level window other
        than the host's window that holds the peer's own. Nobody holding it (the
        root, or the pointer's window) is not another application. */
    bool isInAnotherApplication (juce::ComponentPeer& peer);

    /** Whether the pointer is over the peer's own window, with no other top-level
        window above it there. After a click elsewhere, on a field of the host's
        window say, it is not. */
    bool isPointerOver (juce::ComponentPeer& peer);

    /** Removes the _NET_WM_USER_TIME that a host's toolkit writes on the peer's own
        window when it shows the window inside its own (as a Qt host holding it as a
        foreign window does). The framework stamps its requests for the keyboard with
        that time, and the X server ignores a request stamped earlier than the last
        focus change: a stamp from when the window was shown would keep every click
        from bringing the keyboard. A window the window manager manages keeps its
        stamp, and so does any window while another application has the keyboard. */
    void dropHostsUserTime (juce::ComponentPeer* peer);
}
