#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** While it exists, the X errors of the requests made on the framework's display
    reach no one. A window of another client, and the editor's own window inside a
    host's window, can be destroyed at any moment, and inside a plug-in the error
    would reach the host's handler, which may end the host. It waits for the
    server's answers before it goes, so that no late error escapes it. */
class X11ErrorTrap
{
public:
    X11ErrorTrap();
    ~X11ErrorTrap();

private:
    // The handler it replaced; an XErrorHandler, kept apart from the X headers.
    using Handler = void (*)();
    Handler previous = nullptr;
    bool trapping = false;

    JUCE_DECLARE_NON_COPYABLE (X11ErrorTrap)
};
