/*
 * Tests for an X server by opening a connection and closing it at once.
 */
#include "DisplayCheck.h"

#include <X11/Xlib.h>

bool canReachXDisplay()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XCloseDisplay (display);
    return true;
}
