/*
 * Passes Ctrl shortcuts from X to a callback and can pull the X keyboard focus back to one window.
 * The constructor opens a connection, grabs the keys and registers the socket with JUCE's Linux
 * event loop, which then calls readEvents() when events arrive. Focus changes go over the same
 * connection. If it could not be opened, no key is grabbed and takeFocus() does nothing.
 */
#include "HostKeyboard.h"

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

struct HostKeyboard::Pimpl
{
    Pimpl (::Window w, const juce::Array<int>& k, std::function<void (int)> f)
        : window (w), keys (k), onKey (std::move (f))
    {
        // A connection of our own: the grabbed events arrive on it, not on the
        // framework's, so nothing else is disturbed.
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        for (const auto& key : keys)
            for (auto extra : lockModifiers)
                XGrabKey (display, keycodeOf (key), ControlMask | extra, window, True, GrabModeAsync, GrabModeAsync);

        // Xlib buffers requests, so without the flush the grabs could stay unsent while the loop
        // waits for the events they are meant to cause.
        XFlush (display);

        juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { readEvents(); });
    }

    ~Pimpl()
    {
        if (display == nullptr)
            return;

        // The callback uses this object and its connection, so it is removed before either is
        // destroyed.
        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));

        for (const auto& key : keys)
            for (auto extra : lockModifiers)
                XUngrabKey (display, keycodeOf (key), ControlMask | extra, window);

        XCloseDisplay (display);
    }

    int keycodeOf (int letter) const
    {
        return XKeysymToKeycode (display, (KeySym) letter);
    }

    void readEvents()
    {
        while (display != nullptr && XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type != KeyPress)
                continue;

            // Index 0 is the unshifted symbol, so the lower-case letters still match with Caps
            // Lock on.
            const auto sym = XLookupKeysym (&event.xkey, 0);

            for (auto letter : keys)
                if ((KeySym) letter == sym)
                    onKey (letter);
        }
    }

    // Caps Lock and Num Lock change the modifier state, so each grab is repeated with them.
    static constexpr unsigned int lockModifiers[] = { 0, LockMask, Mod2Mask, LockMask | Mod2Mask };

    Display* display = nullptr;
    ::Window window;
    juce::Array<int> keys;
    std::function<void (int)> onKey;
};

HostKeyboard::HostKeyboard (juce::ComponentPeer& peer, const juce::Array<int>& keys, std::function<void (int)> onKey)
    : pimpl (std::make_unique<Pimpl> ((::Window) (juce::pointer_sized_uint) peer.getNativeHandle(), keys, std::move (onKey)))
{
}

// Defaulted here because unique_ptr needs the complete Pimpl to delete it.
HostKeyboard::~HostKeyboard() = default;

void HostKeyboard::takeFocus()
{
    auto* display = pimpl->display;

    if (display == nullptr)
        return;

    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus (display, &focused, &revert);

    if (focused != pimpl->window)
    {
        XSetInputFocus (display, pimpl->window, RevertToParent, CurrentTime);
        XFlush (display);
    }
}

bool HostKeyboard::isActive() const noexcept
{
    return pimpl->display != nullptr;
}
