// The framework's X11 declarations are left out of its header unless asked for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "NativeHostWindow.h"

static ::Display* display() { return juce::XWindowSystem::getInstance()->getDisplay(); }

NativeHostWindow::NativeHostWindow (int x, int y, int width, int height)
{
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    create ((juce::pointer_sized_uint) juce::X11Symbols::getInstance()->xDefaultRootWindow (display()), x, y, width, height);
}

NativeHostWindow::NativeHostWindow (const NativeHostWindow& parent, int x, int y, int width, int height)
{
    create (parent.handle, x, y, width, height);
}

void NativeHostWindow::create (juce::pointer_sized_uint parent, int x, int y, int width, int height)
{
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    const auto window = x11->xCreateWindow (display(), (::Window) parent, x, y, (unsigned) width, (unsigned) height, 0,
                                            CopyFromParent, InputOutput, CopyFromParent,
                                            CWOverrideRedirect, &attributes);
    x11->xMapWindow (display(), window);
    x11->xSync (display(), False);
    handle = (juce::pointer_sized_uint) window;
}

NativeHostWindow::~NativeHostWindow()
{
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    x11->xDestroyWindow (display(), (::Window) handle);
    x11->xSync (display(), False);
}

void NativeHostWindow::takeKeyboard()
{
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    x11->xSetInputFocus (display(), (::Window) handle, RevertToParent, CurrentTime);
    x11->xSync (display(), False);
}

bool NativeHostWindow::hasKeyboard() const
{
    ::Window focused = 0;
    int revertTo = 0;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xGetInputFocus (display(), &focused, &revertTo);
    return focused == (::Window) handle;
}
