#!/usr/bin/env bash
# Runs a command on a virtual X display, as a desktop would provide it.
#
# A desktop's window manager creates the standard window-manager atoms; the
# framework looks them up without creating them and, when they are missing,
# sends X requests naming atom 0, which kills the process. A bare Xvfb has no
# window manager, so the atoms are created here first, and the server is kept
# from resetting (and forgetting them) when its last client disconnects.
set -euo pipefail

if [ -z "${QUILLANE_DISPLAY_READY:-}" ]; then
    export QUILLANE_DISPLAY_READY=1
    exec xvfb-run -a -s "-noreset -screen 0 1280x800x24" "$0" "$@"
fi

for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO \
            _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_ABOVE; do
    xprop -root -f QUILLANE_ATOM 32a -set QUILLANE_ATOM "$atom"
done
xprop -root -remove QUILLANE_ATOM

exec "$@"
