#!/usr/bin/env bash
# Drives the lane's keyboard in the real preview window: a habitual second Return
# after a note, and edits one after another; screenshots land in the output folder.
set -euo pipefail
app=$1 bundle=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
. "$here/xvfb-session.sh"
start_display "$out"

project="$out/keyboard.quillane-preview"
rm -f "$project"
. "$here/preview-window.sh"

click_lane() { xdotool mousemove $((ex + $1)) $((ey + 70)) click 1; sleep 0.4; }

launch "$out/keyboard.log"

# Return twice: the second one must not reach a toolbar button (the mode switch).
click_lane 200
xdotool type --delay 40 "Verse one"
xdotool key Return
sleep 0.2
xdotool key Return
sleep 0.3
click_lane 500
xdotool type --delay 40 "Chorus two"
xdotool key Return
sleep 0.3
import -window root "$out/keyboard-two-notes.png"

save_quit_and_read_notes
echo "saved notes:"; echo "$notes"
[ "$(echo "$notes" | awk -F'\t' '$2 == "0"' | cut -f3 | paste -sd'|')" = "Verse one|Chorus two" ] \
  || fail "expected the text notes Verse one and Chorus two, lane still on notes"
echo "keyboard flow passed"
