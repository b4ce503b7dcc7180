// The framework's X11 declarations are left out of its header unless asked for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "NativeHostWindow.h"

#include <atomic>

// The framework's own connection, so requests made here queue in order with the framework's. Only
// serverTime works on another one.
static ::Display* display() { return juce::XWindowSystem::getInstance()->getDisplay(); }

// The parent is the root window, so x and y are screen coordinates. create takes the lock again,
// which is fine because Xlib's display lock nests.
NativeHostWindow::NativeHostWindow (int x, int y, int width, int height)
{
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    create ((juce::pointer_sized_uint) juce::X11Symbols::getInstance()->xDefaultRootWindow (display()), x, y, width, height);
}

// Here x and y count from the parent's corner. Destroy a child before its parent: the server
// destroys subwindows along with the parent, leaving this handle stale.
NativeHostWindow::NativeHostWindow (const NativeHostWindow& parent, int x, int y, int width, int height)
{
    create (parent.handle, x, y, width, height);
}

void NativeHostWindow::create (juce::pointer_sized_uint parent, int x, int y, int width, int height)
{
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    XSetWindowAttributes attributes {};
    // Keeps a window manager from intercepting the map request, so the window appears at once and
    // exactly where it was asked for.
    attributes.override_redirect = True;
    const auto window = x11->xCreateWindow (display(), (::Window) parent, x, y, (unsigned) width, (unsigned) height, 0,
                                            CopyFromParent, InputOutput, CopyFromParent,
                                            CWOverrideRedirect, &attributes);
    x11->xMapWindow (display(), window);
    // Waits until the server has handled both requests, so the window exists before its handle is
    // used.
    x11->xSync (display(), False);
    handle = (juce::pointer_sized_uint) window;
}

NativeHostWindow::~NativeHostWindow()
{
    destroy();
}

void NativeHostWindow::destroy()
{
    // Zero means no window, so the destructor does nothing after an explicit destroy.
    if (handle == 0)
        return;

    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    x11->xDestroyWindow (display(), (::Window) handle);
    x11->xSync (display(), False);
    handle = 0;
}

void NativeHostWindow::movePointerTo (int x, int y)
{
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // With no source window the pointer jumps from wherever it is; x and y are relative to this
    // window.
    x11->xWarpPointer (display(), None, (::Window) handle, 0, 0, 0, 0, x, y);
    x11->xSync (display(), False);
}

void NativeHostWindow::takeKeyboard()
{
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // The server refuses focus to a window that isn't viewable, so this relies on create having
    // mapped it.
    x11->xSetInputFocus (display(), (::Window) handle, RevertToParent, CurrentTime);
    x11->xSync (display(), False);
}

bool NativeHostWindow::hasKeyboard() const
{
    ::Window focused = 0;
    int revertTo = 0;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xGetInputFocus (display(), &focused, &revertTo);
    // Exact match only: focus on a child of this window gives false.
    return focused == (::Window) handle;
}

unsigned long NativeHostWindow::serverTime()
{
    // Only an event carries the server's time. A connection of its own keeps the
    // event from the framework's loop.
    auto* x11 = juce::X11Symbols::getInstance();
    auto* own = x11->xOpenDisplay (nullptr);
    jassert (own != nullptr);

    const auto window = x11->xCreateWindow (own, x11->xDefaultRootWindow (own), 0, 0, 1, 1, 0, CopyFromParent,
                                            InputOnly, nullptr, 0, nullptr);
    // Must come before the property change, or no event is sent and the loop below waits forever.
    x11->xSelectInput (own, window, PropertyChangeMask);
    const auto atom = x11->xInternAtom (own, "QUILLANE_SERVER_TIME", False);
    const unsigned char nothing = 0;
    // Writing zero elements still raises PropertyNotify.
    x11->xChangeProperty (own, window, atom, XA_STRING, 8, PropModeReplace, &nothing, 0);

    XEvent event {};
    do
        x11->xNextEvent (own, &event);
    while (event.type != PropertyNotify);

    x11->xCloseDisplay (own);
    return (unsigned long) event.xproperty.time;
}

static Atom atomNamed (const char* name)
{
    return juce::X11Symbols::getInstance()->xInternAtom (display(), name, False);
}

void NativeHostWindow::stampUserTime (void* window, unsigned long time)
{
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // Xlib reads format 32 data as an array of long, even where long has 64 bits, so a 32-bit
    // variable would be read past its end.
    const long value = (long) time;
    x11->xChangeProperty (display(), (::Window) (juce::pointer_sized_uint) window, atomNamed ("_NET_WM_USER_TIME"),
                          XA_CARDINAL, 32, PropModeReplace, (const unsigned char*) &value, 1);
    x11->xSync (display(), False);
}

bool NativeHostWindow::hasUserTime (void* window)
{
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const juce::XWindowSystemUtilities::GetXProperty property (display(), (::Window) (juce::pointer_sized_uint) window,
                                                               atomNamed ("_NET_WM_USER_TIME"), 0, 1, false, XA_CARDINAL);
    // An absent property has actual type None, so the type is checked as well as the call.
    return property.success && property.actualType == XA_CARDINAL;
}

void NativeHostWindow::markManaged (void* window)
{
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto state = atomNamed ("WM_STATE");
    // The state, then the icon window, of which there is none.
    const long value[] = { NormalState, None };
    x11->xChangeProperty (display(), (::Window) (juce::pointer_sized_uint) window, state, state, 32, PropModeReplace,
                          (const unsigned char*) value, 2);
    x11->xSync (display(), False);
}

// Static because Xlib's callback carries no user data; all ErrorHandler objects therefore share
// one count.
static std::atomic<int> errorsReachingTheHost { 0 };

static int noteError (::Display*, XErrorEvent*)
{
    ++errorsReachingTheHost;
    // Returning lets the program carry on, where Xlib's default handler would exit.
    return 0;
}

NativeHostWindow::ErrorHandler::ErrorHandler()
{
    errorsReachingTheHost = 0;
    previous = reinterpret_cast<Handler> (juce::X11Symbols::getInstance()->xSetErrorHandler (noteError));
}

NativeHostWindow::ErrorHandler::~ErrorHandler()
{
    // Errors arrive late, so pending ones are drained while noteError is still installed;
    // otherwise they would reach the previous handler.
    errorsSoFar();
    juce::X11Symbols::getInstance()->xSetErrorHandler (reinterpret_cast<XErrorHandler> (previous));
}

int NativeHostWindow::ErrorHandler::errorsSoFar()
{
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // The round trip delivers errors from all earlier requests first: after two failed
        // requests, the count read below includes both.
        juce::X11Symbols::getInstance()->xSync (display(), False);
    }

    return errorsReachingTheHost;
}
