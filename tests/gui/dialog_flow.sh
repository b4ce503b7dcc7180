#!/usr/bin/env bash
# A new user's round trip through the real file dialogs, in the preview host on a
# private virtual display: add two notes, export them, delete them, import the
# file, and see both back.
#
#   dialog_flow.sh [APP BUNDLE OUTPUT_DIR]
#
# Without arguments it uses the build in $QUILLANE_BUILD_DIR (default build/).
# QUILLANE_DIALOG=native runs only the framework's native chooser (zenity here),
# QUILLANE_DIALOG=fallback only its own file browser, which is what a user
# without zenity or kdialog gets; the default runs both.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${QUILLANE_BUILD_DIR:-$root/build}"
app=${1:-$build/tools/preview/quillane-preview_artefacts/Release/quillane-preview}
bundle=${2:-$build/Quillane_artefacts/Release/VST3/Quillane.vst3}
out=${3:-$build/test-output/dialog-flow}

# A display of our own even when the test run shares one: another test's window
# over ours would take the clicks and the typing.
if [ -z "${QUILLANE_DIALOG_FLOW_DISPLAY:-}" ]; then
  export QUILLANE_DIALOG_FLOW_DISPLAY=1
  unset QUILLANE_DISPLAY_READY DISPLAY WAYLAND_DISPLAY
  mkdir -p "$out"
  # xvfb-run can lose the display number it picked to a server that another test
  # starts at the same moment; then it fails before this script runs, and a
  # second try gets another number.
  for attempt in 1 2; do
    rm -f "$out/display-up"
    status=0
    # Every wait below is bounded; the watchdog covers a command that hangs.
    bash "$root/tools/virtual-display.sh" timeout -k 5 75 bash "$0" "$app" "$bundle" "$out" || status=$?
    [ $status -ne 0 ] && [ ! -e "$out/display-up" ] || exit $status
    echo "no virtual display (status $status); trying again"
  done
  exit $status
fi
touch "$out/display-up"

fail() { echo "FAIL: $*" >&2; exit 1; }
# Polls a command ten times a second until it succeeds or the seconds run out.
wait_for() { # seconds command...
  local polls=$(($1 * 10)); shift
  while ! "$@"; do ((polls-- > 0)) || return 1; sleep 0.1; done
}

[ -x "$app" ] || fail "no preview app at $app"
[ -d "$bundle" ] || fail "no bundle at $bundle"
rm -f "$out"/*.png

# Windows, the preview's start and end, and a fresh home whose documents folder is
# the framework's default ~/Documents, so the user's files stay untouched.
. "$root/tests/gui/preview_menu.sh"
fresh_home
app_pid=""
cleanup() { stop_app; rm -rf "$home"; }
trap cleanup EXIT
trap 'fail "timed out"' TERM

shot() { import -window root "$out/$1.png"; }

# Pixels of the note label colour in a rectangle of the editor, in the latest shot.
label_pixels() { # shot x y w h
  convert "$out/$1.png" -crop "$4x$5+$((ex + $2))+$((ey + $3))" txt:- | grep -ci '#4FA3FF' || true
}

geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; echo "$X $Y $WIDTH $HEIGHT"; } # window
exported() { [ -s "$home/Documents/$exportName" ]; }
title_saved() { xdotool getwindowname "$win" | grep -q 'quillane-preview$'; }
title_marked() { xdotool getwindowname "$win" | grep -q ' \*$'; }

# Saves the project after a change and prints its notes, one per line: ppq,
# chord flag, text. The host marks a change against the state it saved last, so
# each step must leave notes other than the previous save's.
saved_notes() {
  wait_for 5 title_marked || fail "the host saw no change: $(xdotool getwindowname "$win")"
  # A closed menu or dialog leaves the keyboard nowhere; a window manager would
  # hand it back to the host's window, and there is none here.
  xdotool windowfocus --sync "$win"
  xdotool mousemove $((ex + 450)) $((ey + 100)) key ctrl+s
  wait_for 5 title_saved || fail "Ctrl+S did not save the project: $(xdotool getwindowname "$win")"
  python3 "$root/tools/preview/tests/project_state.py" notes "$project"
}

add_note() { # x text
  xdotool mousemove $((ex + $1)) $((ey + 70)) click 1
  sleep 0.4
  xdotool type --delay 30 "$2"
  xdotool key Return
  sleep 0.2
}

delete_note() { # x: right-click its label, then "Delete", the menu's second item
  local mx my mw mh attempt
  # On a loaded machine a click is now and then lost: once more.
  for attempt in 1 2; do
    xdotool mousemove $((ex + $1 + 5)) $((ey + 46)) click 3
    wait_for 5 shown menu && break
  done
  shown menu || fail "no menu on a right-click at the note label at x=$1"
  read -r mx my mw mh < <(geometry "$found")
  # The menu only takes a click on an item that the pointer has moved onto.
  xdotool mousemove $((mx + mw / 2)) $((my + mh * 3 / 4 - 4))
  sleep 0.2
  xdotool mousemove $((mx + mw / 2)) $((my + mh * 3 / 4))
  sleep 0.2
  xdotool click 1
  wait_for 5 window_gone menu || { shot "$step-menu"; fail "the menu stayed open after Delete"; }
  sleep 0.2
}

# Types a name into the open dialog and confirms it; each kind of dialog has its
# own keys and layout.
answer_dialog() { # mode title name
  local dx dy dw dh
  wait_for 15 shown "$2" || fail "no \"$2\" dialog appeared from the plug-in's window"
  # Which dialog it is: zenity runs as the host's child, the framework's own
  # browser is a window of the host's process.
  if [ "$1" = native ]; then
    pgrep -x -P "$app_pid" zenity >/dev/null || fail "the \"$2\" dialog is not zenity's"
  else
    [ "$(xdotool getwindowpid "$found")" = "$app_pid" ] || fail "the \"$2\" dialog is not the framework's own"
  fi
  xdotool windowfocus --sync "$found" 2>/dev/null || true
  sleep 0.8
  shot "$step-dialog"
  if [ "$1" = native ]; then
    # GTK: the save dialog's name field has the focus; an open dialog takes a
    # path after Ctrl+L.
    if [ "$2" = "Import quillane..." ]; then xdotool key --delay 100 ctrl+l; sleep 0.3; fi
    xdotool key ctrl+a
    xdotool type --delay 20 "$3"
    sleep 0.3
    xdotool key Return
  else
    # The framework's browser: the file box above the buttons, then Save or Open.
    read -r dx dy dw dh < <(geometry "$found")
    xdotool mousemove $((dx + dw / 2)) $((dy + dh - 63)) click 1
    sleep 0.2
    xdotool key ctrl+a
    xdotool type --delay 20 "$3"
    sleep 0.2
    xdotool mousemove $((dx + dw - 55)) $((dy + dh - 25)) click 1
  fi
  wait_for 10 window_gone "$2" || { shot "$step-stuck"; fail "the \"$2\" dialog did not close"; }
}

run_flow() { # mode
  local mode=$1 env_path=$PATH
  # Without zenity or kdialog on the path the framework falls back to its own browser.
  [ "$mode" = fallback ] && env_path=/nonexistent
  [ "$mode" = fallback ] || command -v zenity >/dev/null || fail "zenity is missing (tools/setup.sh installs it)"
  echo "== $mode dialog"
  project="$out/$mode.quillane-preview"
  exportName="$mode-notes.txt"
  log="$out/$mode-app.log"
  # A log left from an earlier run must not pass for this one's.
  rm -f "$project" "$home/Documents/$exportName" "$log" "$out/$mode-app.err"

  PATH=$env_path "$app" "$bundle" --project "$project" --window-at 0,0 --no-audio-device \
    >"$log" 2>"$out/$mode-app.err" &
  app_pid=$!
  wait_for 20 started || fail "the preview did not open a window"
  grep -q "editor at" "$log" || fail "the preview exited at start: $(cat "$out/$mode-app.err")"
  # "editor at X,Y WxH": where the plug-in's editor sits on the screen
  read -r ex ey < <(sed -n 's/.*editor at \([0-9-]*\),\([0-9-]*\) .*/\1 \2/p' "$log")
  wait_for 5 shown "Quillane Preview - $mode.quillane-preview" || fail "no preview window on the screen"
  win=$found

  # Beats 4 and 12 at the initial 40 pixels per beat: 0:02.0 and 0:06.0 at 120 BPM.
  add_note 160 "Intro"
  add_note 480 "Verse"
  step="$mode-1-notes"; shot "$step"
  [ "$(label_pixels "$step" 160 36 40 20)" -gt 100 ] && [ "$(label_pixels "$step" 480 36 40 20)" -gt 100 ] \
    || fail "the two new notes' labels are not drawn"
  notes=$(saved_notes)
  [ "$(echo "$notes" | wc -l)" -eq 2 ] || fail "the project holds other notes than the two added: $notes"

  step="$mode-2-export"
  xdotool mousemove $((ex + 320)) $((ey + 127)) click 1
  answer_dialog "$mode" "Export quillane..." "$exportName"
  wait_for 5 exported || fail "the export wrote no $home/Documents/$exportName"
  cp "$home/Documents/$exportName" "$out/"
  local header body expected notes intro verse
  header=$(head -c 200 "$home/Documents/$exportName" | head -1 | tr -d '\r')
  echo "$header" | grep -Eq '^# Quillane export - [0-9]{1,2} [A-Z][a-z]{2} [0-9]{4} [0-9]{1,2}:[0-9]{2} - 120\.00 BPM, 4/4$' \
    || fail "unexpected export header: $header"
  body=$(tail -c +$((${#header} + 3)) "$home/Documents/$exportName" | od -An -c | tr -s ' \n' ' ')
  expected=$(printf '\r\n[0:02.0] Intro (Bar 2 Beat 1)\r\n[0:06.0] Verse (Bar 4 Beat 1)' | od -An -c | tr -s ' \n' ' ')
  [ "$body" = "$expected" ] || fail "export after the header is [$body], expected [$expected]"

  step="$mode-3-deleted"
  delete_note 160
  delete_note 480
  shot "$step"
  notes=$(saved_notes)
  [ -z "$notes" ] || fail "notes left after deleting both: $notes"
  [ "$(label_pixels "$step" 160 36 40 20)" -eq 0 ] && [ "$(label_pixels "$step" 480 36 40 20)" -eq 0 ] \
    || fail "a label is still drawn after deleting both notes"

  step="$mode-4-import"
  xdotool mousemove $((ex + 400)) $((ey + 127)) click 1
  answer_dialog "$mode" "Import quillane..." "$home/Documents/$exportName"
  sleep 0.5
  step="$mode-5-imported"; shot "$step"
  notes=$(saved_notes)
  echo "notes after the import:"; echo "$notes"
  echo "$notes" | awk -F'\t' '{ got = got sprintf("%g %s %s;", $1, $2, $3) } END { exit got != "4 0 Intro;12 0 Verse;" }' \
    || fail "the import did not bring back exactly Intro at 4 and Verse at 12, both text notes"
  intro=$(label_pixels "$step" 160 36 40 20)
  verse=$(label_pixels "$step" 480 36 40 20)
  echo "label colour pixels: $intro at Intro, $verse at Verse"
  [ "$intro" -gt 100 ] && [ "$verse" -gt 100 ] || fail "an imported note's label is not drawn at its place"

  stop_app
  echo "$mode dialog: passed"
}

case "${QUILLANE_DIALOG:-both}" in
  native) run_flow native ;;
  fallback) run_flow fallback ;;
  both) run_flow native; run_flow fallback ;;
  *) fail "QUILLANE_DIALOG is native, fallback or both" ;;
esac
echo "dialog flow passed; screenshots in $out"
