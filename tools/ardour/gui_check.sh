#!/usr/bin/env bash
# Uses Quillane in the graphical Ardour 7 as a musician would, on a private
# virtual display with a window manager (Xvfb and openbox), driven by xdotool:
# creates the session with the plug-in headless, opens it in Ardour's window,
# types three notes into one instance and drops a fourth with Escape, checks
# that Ardour marks the session modified, saves and quits, reopens and finds the
# notes, switches on "Listen for chords", plays the track (a rendered piano)
# with Ardour's Space key, finds the recognised chords on the lane and undoes
# the pass, then closes and opens the plug-in's window 100 times with Ardour
# still running. Every stage leaves a screenshot in the output folder.
#
# Usage: gui_check.sh [path/to/Quillane.vst3] [work-dir] [screenshot-dir]
# Installs Ardour from Debian's packages when it is missing and exits 77
# (skipped) only when that is impossible. Any failure exits 1 and names its stage.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bundle="${1:-$HOME/.vst3/Quillane.vst3}"
work="${2:-${TMPDIR:-/tmp}/quillane-ardour-gui}"
out="${3:-$work/screenshots}"
cycles="${QUILLANE_GUI_CYCLES:-100}"
SKIP=77
check=ardour-gui host=Ardour
source "$here/../gui-check-common.sh"

source "$here/gui_session.sh"
prepare_session
lay_piano_take

stage="open-session"
log "opening the session in Ardour's window"
start_ardour ardour-first
shot 01-session-open

stage="open-plugin-window"
show_mixer
open_plugin_window || fail "double-clicking Quillane in the mixer strip shows no plug-in window"
park_pointer
# A freshly shown window gets a moment before the first click.
sleep 1
shot 02-plugin-window
log "plug-in window $(printf 0x%x "$pluginwin"), the framework's window $editorwin at $EX,$EY"
for i in 0 1 2 3; do
  no_label "$out/02-plugin-window.png" $i || fail "the lane of the new session is not empty where the notes go"
done
title_clean || fault "the freshly opened session is already marked modified"

type_note() { # index text finishing-key screenshot-name
  find_plugin_window && find_editor || fail "the plug-in window is gone"
  # The log's X focus: the keys go to the framework's window directly when it has
  # the X focus, and through Ardour's embedding when Ardour's plug-in window has it.
  click_type "$@"
}
for i in 0 1 2; do
  stage="note-$((i + 1))"
  log "typing note $((i + 1)): \"${texts[$i]}\" and Return"
  name="0$((i + 3))-note-$((i + 1))"
  type_note $i "${texts[$i]}" Return "$name"
  host_alive || fail "Ardour exited"
  find_plugin_window || fail "the plug-in window closed"
  shot "$name"
  if ! has_text_label "$out/$name.png" $i; then
    if band_as_empty "$out/$name-clicked.png" $i; then
      fault "no text box 0.6 s after the click on the lane, so \"${texts[$i]}\" went nowhere"
    else
      fault "no label with text after typing \"${texts[$i]}\" and Return: the text box did not take the typing"
    fi
  fi
  if [ $i -eq 0 ]; then
    # Nothing but the plug-in has changed yet, so a mark now is the plug-in's doing.
    stage="modified"
    wait_for 3 title_modified || fault "Ardour's title does not mark the session modified after the first note: \"$(xdo getwindowname "$main")\""
    shot 03-modified
  fi
done

stage="escape"
log "typing a fourth note and pressing Escape"
type_note 3 "$dropped" Escape 06-escape
host_alive || fail "Ardour exited"
shot 06-escape
if find_plugin_window; then
  band_as_empty "$out/06-escape.png" 3 || fault "the note dropped with Escape leaves a label or an open text box"
else
  fault "Escape closed the plug-in window"
fi
stage="modified"
title_modified || fault "after all the edits Ardour's title does not mark the session modified"

stage="save-and-quit"
log "saving with Ctrl+S and quitting with Ctrl+Q"
before=$(stat -c %y "$session")
xdo windowactivate --sync "$main"
xdo key --clearmodifiers ctrl+s
wait_for 10 eval '[ "$(stat -c %y "$session")" != "$before" ]' || fail "Ctrl+S does not save the session"
wait_for 5 title_clean || fault "the title still marks the session modified after saving"
shot 07-saved
xdo key --clearmodifiers ctrl+q
wait_for 60 eval '! host_alive' || fail "Ardour does not quit on Ctrl+Q"
ardour_pid=""

stage="saved-notes"
"$py" "$here/gui_notes.py" "$session" "${texts[@]}" >"$work/saved-notes.log" 2>&1 \
  || fault "$(grep -A2 FAIL "$work/saved-notes.log" | tr '\n' ' ')"
sed 's/^/[ardour-gui]   /' "$work/saved-notes.log"

stage="reopen"
log "reopening the session and finding the notes in Quillane's window"
start_ardour ardour-reopened
show_mixer
open_plugin_window || fail "after reopening, double-clicking Quillane shows no plug-in window"
park_pointer
shot 08-reopened
expect_notes_on_lane "$out/08-reopened.png" "in the reopened plug-in"

stage="listening"
log "listening: \"Listen for chords\" in \"More...\", a pass of the track, the pass undone"
# In the editor's pixels: the "More..." button, its items (22 apart, a separator
# 10) and the mode switch at the toolbar's left.
click_editor() { xdo mousemove $((EX + $1)) $((EY + $2)) click 1; sleep 0.6; }
screen_pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-Fa-f]\{6\}' | head -1; }
# The item is clicked only once the menu covers its place: a click that comes
# before a slow menu would land on Ardour's mixer strip under it.
more_item() { # item-row-in-editor-pixels
  local x=$((EX + 500)) y=$((EY + $1)) under attempt
  under=$(screen_pixel $x $y)
  menu_open() { [ "$(screen_pixel $x $y)" != "$under" ]; }
  # On a loaded machine a click on the button is now and then lost: once more.
  for attempt in 1 2; do
    click_editor 480 127
    wait_for 4 menu_open && break
  done
  menu_open || { fault "the \"More...\" menu does not open"; return 1; }
  sleep 0.3
  click_editor 500 "$1"
}
undo_item=150 listen_item=248
switch_mode() { click_editor 35 126; park_pointer; }

find_plugin_window && find_editor || fail "the plug-in window is gone"
more_item $listen_item
park_pointer
shot 09-listening
marker=$(marker_pixels "$out/09-listening.png")
[ "$marker" -ge 20 ] || fault "no listening marker after \"Listen for chords\" ($marker marker pixels)"
# Ardour's transport: Space in its main window, four seconds of the track.
xdo windowactivate --sync "$main"
xdo key --clearmodifiers space
sleep 4
xdo key --clearmodifiers space
sleep 2
host_alive || fail "Ardour exited while the plug-in listened"
find_plugin_window && find_editor || fail "the plug-in window is gone after playing"
xdo windowactivate --sync "$pluginwin"
sleep 0.5
switch_mode
# The last beats are decided after the stop, on the analysis thread: a loaded
# machine may take a few seconds more to bring them to the lane.
chords_shown() {
  shot 10-listened-chords
  chords=$(chord_pixels "$out/10-listened-chords.png")
  [ "$chords" -ge 20 ]
}
wait_for 10 chords_shown || true
log "  after the pass: $chords pixels of chord text on the lane"
[ "$chords" -ge 20 ] || fault "no recognised chord on the lane after a pass"
more_item $undo_item
park_pointer
shot 11-pass-undone
chords=$(chord_pixels "$out/11-pass-undone.png")
[ "$chords" -le 2 ] || fault "Undo leaves recognised chords on the lane ($chords pixels of chord text)"
switch_mode
more_item $listen_item
park_pointer
shot 12-not-listening
marker=$(marker_pixels "$out/12-not-listening.png")
[ "$marker" -le 2 ] || fault "the listening marker stays after listening is switched off ($marker marker pixels)"

stage="window-cycles"
cycle_plugin_window "$cycles"
shot 13-after-cycles
log "Ardour runs after $cycles cycles"

stage="save-reopened"
xdo windowactivate --sync "$main"
xdo key --clearmodifiers ctrl+s
sleep 1
xdo key --clearmodifiers ctrl+q
wait_for 60 eval '! host_alive' || fail "Ardour does not quit on Ctrl+Q"
ardour_pid=""
"$py" "$here/gui_notes.py" "$session" "${texts[@]}" >"$work/reopened-notes.log" 2>&1 \
  || fault "$(grep -A2 FAIL "$work/reopened-notes.log" | tr '\n' ' ')"

summary
