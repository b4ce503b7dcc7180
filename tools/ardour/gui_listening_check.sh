#!/usr/bin/env bash
# "Listen for chords" in Ardour 7's own window, on a private virtual display with
# openbox, driven by xdotool: the track plays a rendered piano (piano_take.py:
# C, G, Am and F, each struck once at its bar and left to ring, at the session's
# 120 BPM) into Quillane, whose window is opened from the mixer strip. First the
# track is played with listening off and the lane and the saved session must
# hold no chord; then "Listen for chords" is chosen in "More...", the track is
# played with Space, and each chord must be on the lane at its bar and in the
# session saved with Ctrl+S, for its whole bar, with N.C. only after the last.
# Every stage leaves a screenshot.
#
# Usage: gui_listening_check.sh [path/to/Quillane.vst3 or .lv2] [work-dir] [screenshot-dir]
# Installs Ardour when it is missing and exits 77 (skipped) only when that is
# impossible. Any failure exits 1 and names its stage.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
default_work=quillane-ardour-listening limit=240
source "$here/window_check_start.sh"

check=ardour-listening host=Ardour
# Listening comes from the menu alone: an instance that listens from its creation
# would write chords before the check chooses "Listen for chords".
unset QUILLANE_LISTEN
source "$here/../gui-check-common.sh"
source "$here/gui_session.sh"
source "$root/tests/gui/preview_menu.sh"
source "$here/../chart-exports.sh"
trap 'fail "timed out"' TERM

# What was played and what must be written: one chord a bar, N.C. once it has ended.
progression=(C@0 G@4 Am@8 F@12 N.C.@16)
# The lane shows 160 pixels a bar from the song's start; a chord's label starts at
# its place with a bar and runs to the right with its text, white for the chord at
# the playhead and grey for the others. Bright pixels on the lane under the ruler,
# in columns of the framework's window, are labels' (the bar lines are dark).
bar_pixels=160
lane_label_pixels() { # screenshot first-column columns
  convert "$1" -crop "${3}x70+$((EX + $2))+$((EY + 25))" +repage -colorspace Gray -threshold 50% \
    -format '%[fx:round(mean*w*h)]' info:
}

prepare_session
lay_piano_take

stage="open-plugin-window"
start_ardour ardour
show_mixer
open_plugin_window || fail "double-clicking Quillane in the mixer strip shows no plug-in window"
park_pointer
# A freshly shown window gets a moment before the first click.
sleep 1
switch_to_chords
# "Follow" off, as the toolbar's second button: the view stays on the song's start
# while the track plays, so the whole progression is in the screenshot.
before=$(area 80 116 50 20)
xdo mousemove $((EX + 105)) $((EY + 126)) click 1
park_pointer
wait_for 4 eval '[ "$(area 80 116 50 20)" != "$before" ]' || fail "the \"Follow\" button does not switch"
shot 01-chord-lane

# Ardour's transport from the start: Space plays and stops in its main window,
# Home returns the playhead. Plays for the seconds given, or with a command until
# it succeeds, for those seconds at the most.
play_track() { # seconds [command...]
  xdo windowactivate --sync "$main"
  xdo key --clearmodifiers Home
  xdo key --clearmodifiers space
  if [ $# -gt 1 ]; then wait_for "$@" || true; else sleep "$1"; fi
  xdo key --clearmodifiers space
  sleep 0.5
  xdo key --clearmodifiers Home
  host_alive || fail "Ardour exited while the track played"
  find_plugin_window && find_editor || fail "the plug-in window is gone after playing"
}
save_session() {
  local before
  before=$(stat -c %y "$session")
  xdo windowactivate --sync "$main"
  xdo key --clearmodifiers ctrl+s
  wait_for 10 eval '[ "$(stat -c %y "$session")" != "$before" ]' || fail "Ctrl+S does not save the session"
}
saved_chords() { # name chord@ppq...
  local name=$1
  shift
  "$py" "$here/session_state.py" chords "$session" "$@" >"$work/$name.log" 2>&1 \
    || fault "$(tr '\n' ' ' <"$work/$name.log")"
  sed "s/^/[$check]   /" "$work/$name.log"
}

stage="not-listening"
log "playing the track with listening off"
play_track 5
park_pointer
shot 02-played-not-listening
chords=$(lane_label_pixels "$out/02-played-not-listening.png" 0 $((5 * bar_pixels)))
[ "$chords" -le 2 ] || fault "labels on the lane before listening ($chords pixels of label)"
save_session
saved_chords saved-not-listening

stage="listen-for-chords"
log "\"Listen for chords\" in \"More...\""
ex=$EX ey=$EY step=03-listen
# Ten rows and three separators above the menu's last item.
more_item 10 3
park_pointer
shot 03-listening
marker=$(marker_pixels "$out/03-listening.png")
[ "$marker" -ge 20 ] || fault "no listening marker after \"Listen for chords\" ($marker marker pixels)"

stage="listened"
# Each chord's label starts at its bar, and a held bar shows nothing in its second
# half (a chord heard anew as the piano fades, or N.C., would).
label_at() { [ "$(lane_label_pixels "$1" $(($2 * bar_pixels)) 30)" -ge 20 ]; }
bar_ends_clear() { [ "$(lane_label_pixels "$1" $(($2 * bar_pixels + 100)) 60)" -le 2 ]; }
last_label() { # screenshot-name
  shot "$1"
  label_at "$out/$1.png" $((${#progression[@]} - 1))
}
log "playing the held piano chords with Space until the label after the last one shows"
play_track 20 last_label 04-playing
park_pointer
# The last chords reach the lane once the pass has ended.
wait_for 5 last_label 05-listened || fault "no label on the lane after the progression's last bar"
for ((bar = 0; bar < ${#progression[@]}; bar++)); do
  label_at "$out/05-listened.png" $bar || fault "no label on the lane at bar $((bar + 1)), where ${progression[$bar]%@*} belongs"
  [ $bar -eq $((${#progression[@]} - 1)) ] || bar_ends_clear "$out/05-listened.png" $bar \
    || fault "a label in the second half of bar $((bar + 1)), where ${progression[$bar]%@*} still rings"
done
save_session
saved_chords saved-listened "${progression[@]}"

stage="quit"
xdo key --clearmodifiers ctrl+q
wait_for 60 eval '! host_alive' || fail "Ardour does not quit on Ctrl+Q"
ardour_pid=""
summary
