// The framework's X11 declarations are left out of its header unless asked for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/X11ErrorTrap.h"

#if JUCE_LINUX || JUCE_BSD
namespace
{
    int ignoreError (::Display*, XErrorEvent*) { return 0; }

    ::Display* frameworkDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }
}

X11ErrorTrap::X11ErrorTrap()
{
    if (frameworkDisplay() == nullptr)
        return;

    previous = reinterpret_cast<Handler> (juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreError));
    trapping = true;
}

X11ErrorTrap::~X11ErrorTrap()
{
    if (! trapping)
        return;

    auto* x11 = juce::X11Symbols::getInstance();

    // Errors come back with the replies, or later: the requests still on their way
    // must have been answered while errors are ignored.
    if (auto* display = frameworkDisplay())
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xSync (display, False);
    }

    x11->xSetErrorHandler (reinterpret_cast<XErrorHandler> (previous));
}
#else
X11ErrorTrap::X11ErrorTrap() = default;
X11ErrorTrap::~X11ErrorTrap() = default;
#endif
