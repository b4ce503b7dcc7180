// The framework's X11 declarations are left out of its header unless asked for;
// only this file needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/HostWindowFocus.h"

#if JUCE_LINUX || JUCE_BSD
namespace
{
    // A window of another client can be destroyed at any moment, and inside a plug-in
    // the error would reach the host's handler, which may end the host.
    struct IgnoredXErrors
    {
        IgnoredXErrors() : previous (juce::X11Symbols::getInstance()->xSetErrorHandler (ignore)) {}
        ~IgnoredXErrors() { juce::X11Symbols::getInstance()->xSetErrorHandler (previous); }

        static int ignore (::Display*, XErrorEvent*) { return 0; }

        XErrorHandler previous;
    };

    /** The window just below the root that holds w (a window manager's frame, or a
        host's own window), or 0 when w is gone. */
    ::Window topLevelWindowOf (::Display* display, ::Window w)
    {
        auto* x11 = juce::X11Symbols::getInstance();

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
}
#endif

bool HostWindowFocus::isElsewhereInHostWindow (juce::ComponentPeer& peer)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return false;

    auto* display = windowSystem->getDisplay();
    const auto own = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    ::Window focused = 0;
    int revertTo = 0;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const IgnoredXErrors ignoredErrors;
    juce::X11Symbols::getInstance()->xGetInputFocus (display, &focused, &revertTo);

    if (own == 0 || focused == 0 || focused == PointerRoot || windowSystem->isParentWindowOf (own, focused))
        return false;

    const auto hostWindow = topLevelWindowOf (display, own);
    return hostWindow != 0 && hostWindow != own && hostWindow == topLevelWindowOf (display, focused);
   #else
    juce::ignoreUnused (peer);
    return false;
   #endif
}
