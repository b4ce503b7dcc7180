#!/usr/bin/env bash
# Drives the real preview window: a new project, Play, clicks on the empty lane and
# typing there, Ctrl+S, the space bar, Ctrl+Q; then checks the saved state, the
# reopened window's pixels (kept as preview-window.png) and the quit dialog.
set -euo pipefail
app=$1 bundle=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
. "$here/xvfb-session.sh"
start_display "$out"

project="$out/flow.quillane-preview"
rm -f "$project"

. "$here/preview-window.sh"

# Leftmost column of the red playhead in one lane row of a fresh screenshot.
playhead_x() {
  import -window root "$out/playhead.png"
  convert "$out/playhead.png" -crop "900x1+$ex+$((ey + 60))" -depth 8 rgb:- | python3 -c '
import sys
row = sys.stdin.buffer.read()
print(next((i // 3 for i in range(0, len(row), 3) if row[i] > 180 and row[i + 1] < 70 and row[i + 2] < 70), ""))'
}

launch "$out/first.log"
wait_for 5 title_clean || fail "a fresh project starts with changes: $(title)"

# Play for a moment with the button, stop with the space bar (focus is in the host).
xdotool mousemove 20 $((ey - 18)) click 1
sleep 1.2
xdotool mousemove 400 $((ey - 18)) key space
# A busy machine may paint the last playing frame a moment after the stop: wait
# until two reads agree, then the playhead must stay there.
moved="" previous=none
for _ in $(seq 25); do
  sleep 0.2
  moved=$(playhead_x)
  [ "$moved" = "$previous" ] && break
  previous=$moved
done
sleep 0.5
[ -n "$moved" ] && [ "$moved" -gt 30 ] || fail "playhead did not move while playing (x=${moved:-none})"
[ "$(playhead_x)" = "$moved" ] || fail "playhead moved after stopping"

# A click on the empty lane opens the new note's text editor; the keys go to it,
# and a space typed there is part of the text rather than a press of Play.
add_note() { # x text
  xdotool mousemove $((ex + $1)) $((ey + 70)) click 1
  sleep 0.4
  xdotool type --delay 40 "$2"
  xdotool key Return
}
add_note 300 "Verse"
add_note 600 "Big chorus"
[ "$(playhead_x)" = "$moved" ] || fail "typing a space in the note started the transport"
wait_for 5 title_marked || fail "no change marker after adding notes: $(title)"

# Ctrl+S reaches the host while the plug-in's window has the keyboard.
xdotool key ctrl+s
wait_for 5 title_clean || fail "Ctrl+S did not save: $(title)"

# A click on the transport bar brings the keyboard back: the space bar plays again.
xdotool mousemove 860 $((ey - 18)) click 1
sleep 0.2
xdotool key space
sleep 0.6
xdotool key space
sleep 0.2
again=$(playhead_x)
[ -n "$again" ] && [ "$again" -gt $((moved + 10)) ] || fail "space after a click on the transport bar did not play (x=${again:-none})"

title_clean || fail "playing marked the project changed: $(title)"
xdotool key ctrl+q
wait_for 10 exited || fail "Ctrl+Q did not quit"
wait "$app_pid" || fail "the preview exited with an error"
app_pid=""

notes=$(python3 "$here/project_state.py" notes "$project")
echo "saved notes: $notes"
has_note() { # ppq text
  echo "$notes" | awk -F'\t' -v p="$1" -v t="$2" '$2 == "0" && $3 == t && $1 > p - 0.05 && $1 < p + 0.05 {ok=1} END {exit !ok}' \
    || fail "no note \"$2\" at $1 quarter notes in the saved state"
}
has_note 7.5 "Verse"
has_note 15 "Big chorus"

# Reopened, the note's label is drawn at its place in the note colour.
launch "$out/second.log"
sleep 1
title_clean || fail "a reopened project shows changes: $(title)"
import -window root "$out/preview-window.png"
blue_in() { # x y w h, in the editor
  convert "$out/preview-window.png" -crop "$3x$4+$((ex + $1))+$((ey + $2))" txt:- | grep -ci '#4FA3FF' || true
}
verse=$(blue_in 300 36 40 20)
chorus=$(blue_in 600 36 40 20)
between=$(blue_in 400 30 180 40)
echo "label colour pixels: $verse at Verse, $chorus at Big chorus, $between between them"
[ "$verse" -gt 100 ] && [ "$chorus" -gt 100 ] || fail "a note label's colour is missing at its place"
[ "$between" -eq 0 ] || fail "the note label's colour appears where no note is"

# Quitting with unsaved changes asks: Escape cancels, Return saves and quits.
add_note 450 "Outro"
wait_for 5 title_marked || fail "no change marker after adding a note: $(title)"
xdotool key ctrl+q
timeout 10 xdotool search --sync --name "Save changes" >/dev/null || fail "no dialog about unsaved changes"
sleep 0.3
xdotool key Escape
sleep 0.5
exited && fail "Cancel quit all the same"
title_marked || fail "Cancel lost the change marker"
xdotool key ctrl+q
timeout 10 xdotool search --sync --name "Save changes" >/dev/null || fail "no dialog about unsaved changes"
sleep 0.3
xdotool key Return
wait_for 10 exited || fail "Save in the quit dialog did not quit"
wait "$app_pid" || fail "the reopened preview exited with an error"
app_pid=""
notes=$(python3 "$here/project_state.py" notes "$project")
has_note 11.25 "Outro"
has_note 7.5 "Verse"
echo "window flow passed; screenshot: $out/preview-window.png"
