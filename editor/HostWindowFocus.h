#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where the native keyboard focus sits, seen from a plug-in window embedded in a
    host's window. */
namespace HostWindowFocus
{
    /** Whether the keyboard sits elsewhere in the host's window that holds the peer's
        own: on that window or on another of its inner windows (a toolkit's focus
        window, say), as when a host takes the focus for itself after a click on the
        plug-in. Keys typed then reach the host, not the plug-in. */
    bool isElsewhereInHostWindow (juce::ComponentPeer& peer);
}
