# Sourced by the preview's window tests after xvfb-session.sh: starts the app on a
# project and finds its window and the plug-in editor's place on the screen.
# Needs app, bundle, out and project set.

# A command that fails under set -e says where, instead of ending the test silently.
set -o errtrace
trap 'echo "FAIL: line $LINENO of $0: $BASH_COMMAND" >&2' ERR

started() { grep -q "editor at" "$1" || exited; }
exited() { ! kill -0 "$app_pid" 2>/dev/null; }

launch() { # log
  "$app" "$bundle" --project "$project" --window-at 0,0 --no-audio-device >"$1" 2>"$out/app.err" &
  app_pid=$!
  wait_for 20 started "$1" || fail "no window; stderr: $(cat "$out/app.err")"
  grep -q "editor at" "$1" || fail "the preview exited at start; stderr: $(cat "$out/app.err")"
  timeout 10 xdotool search --sync --name "Quillane Preview" >/dev/null || fail "no window named Quillane Preview"
  # "editor at X,Y WxH": where the plug-in's editor sits on the screen
  read -r ex ey < <(sed -n 's/.*editor at \([0-9-]*\),\([0-9-]*\) .*/\1 \2/p' "$1")
  win=$(xdotool search --name "Quillane Preview" | head -1)
}

title() { xdotool getwindowname "$win"; }
title_marked() { title | grep -q ' \*$'; }
title_clean() { title | grep -q 'quillane-preview$'; }

# Saves, quits and reads the saved notes into $notes: ppq, chord flag and text,
# tab-separated, one per line.
save_quit_and_read_notes() {
  xdotool key ctrl+s
  wait_for 5 title_clean || fail "Ctrl+S did not save: $(title)"
  xdotool key ctrl+q
  wait_for 10 exited || fail "Ctrl+Q did not quit"
  wait "$app_pid" || fail "the preview exited with an error"
  app_pid=""
  notes=$(python3 "$here/project_state.py" notes "$project")
}
