#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A plain native window made outside the framework, as a host's own toolkit makes
    the window that holds a plug-in's: the editor's window can live inside it, and it
    can take the native keyboard focus. */
class NativeHostWindow
{
public:
    NativeHostWindow (int x, int y, int width, int height);

    /** An inner window of another, such as the window a toolkit keeps for its
        window's keyboard focus, or a text field beside the plug-in. */
    NativeHostWindow (const NativeHostWindow& parent, int x, int y, int width, int height);
    ~NativeHostWindow();

    void* getHandle() const noexcept { return (void*) handle; }

    /** Takes the native keyboard focus, as a host's toolkit does for its window. */
    void takeKeyboard();

    /** Whether the native keyboard focus is on this window. */
    bool hasKeyboard() const;

    /** Moves the real pointer to a point of this window, as the user's hand does
        before a click there. */
    void movePointerTo (int x, int y);

    /** Destroys the window, and every window inside it, as a host closing its
        plug-in window does. */
    void destroy();

    /** The X server's time now, in the milliseconds of its event timestamps. */
    static unsigned long serverTime();

    /** Writes _NET_WM_USER_TIME on a window, as a Qt host does on the plug-in's
        window each time it shows it. */
    static void stampUserTime (void* window, unsigned long time);

    /** Whether a window carries _NET_WM_USER_TIME. */
    static bool hasUserTime (void* window);

    /** Writes WM_STATE on a window, as a window manager does on each window it manages. */
    static void markManaged (void* window);

    /** The host's own X error handler while it exists, such as a GTK host's, which
        ends the host on an error. Notes every error that reaches it. */
    class ErrorHandler
    {
    public:
        ErrorHandler();
        ~ErrorHandler();

        /** The errors that have reached the host, the answers to every request made
            so far included. */
        int errorsSoFar();

    private:
        using Handler = void (*)();
        Handler previous = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ErrorHandler)
    };

private:
    void create (juce::pointer_sized_uint parent, int x, int y, int width, int height);

    juce::pointer_sized_uint handle = 0;

    JUCE_DECLARE_NON_COPYABLE (NativeHostWindow)
};
