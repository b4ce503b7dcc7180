// The framework's X11 declarations are left out of its header unless asked for;
// only this file needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/HostWindowFocus.h"
#include "editor/X11ErrorTrap.h"

#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** The display and the peer's own window, with the display locked and its errors
        trapped while the queries run: any window named may be gone by now. */
    struct WindowQueries
    {
        explicit WindowQueries (juce::ComponentPeer& peer)
            : windowSystem (juce::XWindowSystem::getInstanceWithoutCreating()),
              display (windowSystem != nullptr ? windowSystem->getDisplay() : nullptr),
              own ((::Window) (juce::pointer_sized_uint) peer.getNativeHandle())
        {
        }

        bool isUsable() const noexcept { return display != nullptr && own != 0; }

        /** The window with the keyboard, or 0 when nobody in particular has it. */
        ::Window focusedWindow() const
        {
            ::Window focused = 0;
            int revertTo = 0;
            x11->xGetInputFocus (display, &focused, &revertTo);
            return focused == PointerRoot || focused == x11->xDefaultRootWindow (display) ? 0 : focused;
        }

        bool isOwnOrInside (::Window w) const { return windowSystem->isParentWindowOf (own, w); }

        /** Whether the peer's own window carries the property; an atom nobody has
            made yet names no property of any window. */
        bool ownHasProperty (const char* name) const
        {
            const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, name);

            if (atom == None)
                return false;

            const juce::XWindowSystemUtilities::GetXProperty property (display, own, atom, 0, 0, false, AnyPropertyType);
            return property.success && property.actualType != None;
        }

        /** The window just below the root that holds w (a window manager's frame, or a
            host's own window), or 0 when w is gone. */
        ::Window topLevelWindowOf (::Window w) const
        {
            for (int depth = 0; w != 0 && depth < 64; ++depth)
            {
                ::Window root = 0, parent = 0;
                ::Window* children = nullptr;
                unsigned int numChildren = 0;

                if (x11->xQueryTree (display, w, &root, &parent, &children, &numChildren) == 0)
                    return 0;

                if (children != nullptr)
                    x11->xFree (children);

                if (parent == root || parent == 0)
                    return w;

                w = parent;
            }

            return 0;
        }

        juce::XWindowSystem* windowSystem;
        juce::X11Symbols* x11 = juce::X11Symbols::getInstance();
        ::Display* display;
        ::Window own;
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const X11ErrorTrap trap;
    };

}
#endif

namespace
{
    enum class KeyboardPlace { nobodyOrHere, hostWindow, anotherApplication };

    KeyboardPlace whereTheKeyboardIs (juce::ComponentPeer& peer)
    {
       #if JUCE_LINUX || JUCE_BSD
        const WindowQueries queries (peer);

        if (! queries.isUsable())
            return KeyboardPlace::nobodyOrHere;

        const auto focused = queries.focusedWindow();

        if (focused == 0 || queries.isOwnOrInside (focused))
            return KeyboardPlace::nobodyOrHere;

        const auto hostWindow = queries.topLevelWindowOf (queries.own);

        if (hostWindow == 0)
            return KeyboardPlace::nobodyOrHere;

        // A focused window that is gone counts as another application's: the
        // keyboard is on its way to wherever its owner meant it to go.
        return queries.topLevelWindowOf (focused) == hostWindow ? KeyboardPlace::hostWindow
                                                                : KeyboardPlace::anotherApplication;
       #else
        juce::ignoreUnused (peer);
        return KeyboardPlace::nobodyOrHere;
       #endif
    }
}

bool HostWindowFocus::isElsewhereInHostWindow (juce::ComponentPeer& peer)
{
    return whereTheKeyboardIs (peer) == KeyboardPlace::hostWindow;
}

bool HostWindowFocus::isInAnotherApplication (juce::ComponentPeer& peer)
{
    return whereTheKeyboardIs (peer) == KeyboardPlace::anotherApplication;
}

bool HostWindowFocus::isPointerOver (juce::ComponentPeer& peer)
{
   #if JUCE_LINUX || JUCE_BSD
    const WindowQueries queries (peer);

    if (! queries.isUsable())
        return false;

    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    XWindowAttributes attributes {};

    if (queries.x11->xQueryPointer (queries.display, queries.own, &root, &child, &rootX, &rootY, &x, &y, &buttons) == False
        || queries.x11->xGetWindowAttributes (queries.display, queries.own, &attributes) == 0
        || x < 0 || y < 0 || x >= attributes.width || y >= attributes.height)
        return false;

    // Another top-level window, such as a host's dialog, may lie over this one there.
    ::Window topUnderPointer = 0;

    if (queries.x11->xQueryPointer (queries.display, root, &root, &topUnderPointer, &rootX, &rootY, &x, &y, &buttons) == False)
        return false;

    const auto hostWindow = queries.topLevelWindowOf (queries.own);
    return hostWindow != 0 && topUnderPointer == hostWindow;
   #else
    juce::ignoreUnused (peer);
    return false;
   #endif
}

void HostWindowFocus::dropHostsUserTime (juce::ComponentPeer* peer)
{
   #if JUCE_LINUX || JUCE_BSD
    if (peer == nullptr)
        return;

    const WindowQueries queries (*peer);

    // WM_STATE marks a window the window manager manages, whose stamp tells it
    // whether to let the window take the focus. While another application has the
    // keyboard, the stale stamp keeps any request of the framework's from taking it.
    if (! queries.isUsable() || ! queries.ownHasProperty ("_NET_WM_USER_TIME") || queries.ownHasProperty ("WM_STATE")
        || whereTheKeyboardIs (*peer) == KeyboardPlace::anotherApplication)
        return;

    queries.x11->xDeleteProperty (queries.display, queries.own,
                                  juce::XWindowSystemUtilities::Atoms::getIfExists (queries.display, "_NET_WM_USER_TIME"));
   #else
    juce::ignoreUnused (peer);
   #endif
}
