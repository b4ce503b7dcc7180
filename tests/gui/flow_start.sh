# Sourced first by the preview flows that run on a display of their own, once
# they have set $root, $here, $app, $bundle, $out and $limit (the seconds their
# run may take): runs the flow again under a watchdog, then starts its display
# and checks that the preview, the plug-in and the native dialogs are there.

# Every wait of a flow is bounded; the watchdog covers a command that hangs.
if [ -z "${QUILLANE_PREVIEW_FLOW_WATCHED:-}" ]; then
  export QUILLANE_PREVIEW_FLOW_WATCHED=1
  exec timeout -k 5 "$limit" bash "$0" "$app" "$bundle" "$out"
fi

# A display of our own: another test's window over ours would take the clicks.
mkdir -p "$out"
. "$root/tools/preview/tests/xvfb-session.sh"
. "$here/preview_menu.sh"
start_flow_display
