#pragma once

/** True when an X server can be reached at $DISPLAY. The framework starts without
    one and then reports a stand-in display, so it cannot tell us itself. */
bool canReachXDisplay();
