#!/usr/bin/env bash
# Drives the lane's keyboard and the "More..." menu in the real preview window: a
# habitual second Return after a note, undo and redo, snap to beats, a selection
# deleted and brought back, chords and the play-along view while playing.
# Screenshots land in the output folder.
set -euo pipefail
app=$1 bundle=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
. "$here/xvfb-session.sh"
start_display "$out"

project="$out/keyboard.quillane-preview"
rm -f "$project"
. "$here/preview-window.sh"

click_at() { xdotool mousemove $((ex + $1)) $((ey + $2)) click 1; sleep 0.4; }
click_lane() { click_at "$1" 70; }
# The menu opens under its button; its items stand 22 pixels apart.
more_item() { # row, from 0 for "Undo"; separators count as 10 pixels
  click_at 480 127
  click_at 500 "$1"
}
snap_item=204 play_along_item=226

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

# Undo takes the last note away, redo brings it back.
xdotool key ctrl+z
sleep 0.3
import -window root "$out/keyboard-undone.png"
xdotool key ctrl+shift+z
sleep 0.3

# Snap on: a click at x=310 lands on beat 8.
more_item $snap_item
click_lane 310
xdotool type --delay 40 "Snapped"
xdotool key Return
sleep 0.3

# A click on a label selects it; Delete removes it and Ctrl+Z brings it back.
click_at 215 46
xdotool key Delete
sleep 0.3
import -window root "$out/keyboard-deleted.png"
xdotool key ctrl+z
sleep 0.3

# Chords, then the play-along view while the transport plays.
click_at 35 126
for chord in "100 Am7" "260 D7" "420 Gmaj7"; do
  set -- $chord
  click_lane "$1"
  xdotool type --delay 40 "$2"
  xdotool key Return
  sleep 0.2
done
more_item $play_along_item
xdotool mousemove 20 $((ey - 18)) click 1
sleep 2.5
import -window root "$out/play-along-playing.png"
xdotool mousemove 20 $((ey - 18)) click 1
sleep 0.3

# The current chord fills most of the lane at the left in white.
white=$(convert "$out/play-along-playing.png" -crop "300x80+$ex+$((ey + 32))" txt:- | grep -ci '#FFFFFF' || true)
echo "white pixels of the current chord: $white"
[ "$white" -gt 300 ] || fail "no large current chord in the play-along view (see $out/play-along-playing.png)"

save_quit_and_read_notes
echo "saved notes:"; echo "$notes"
texts=$(echo "$notes" | awk -F'\t' '$2 == "0"' | sort -t$'\t' -k1,1g | cut -f1,3 | tr '\t' ' ' | paste -sd'|')
[ "$texts" = "5.0 Verse one|8.0 Snapped|12.5 Chorus two" ] \
  || fail "expected the text notes Verse one at 5, Snapped at 8 and Chorus two at 12.5, lane still on notes; got: $texts"
chords=$(echo "$notes" | awk -F'\t' '$2 == "1"' | cut -f3 | paste -sd'|')
[ "$chords" = "Am7|D7|Gmaj7" ] || fail "expected the chords Am7, D7 and Gmaj7; got: $chords"
echo "keyboard flow passed"
