#!/usr/bin/env bash
# "Listen for chords" as a user meets it, in the preview host on a private virtual
# display: the preview plays a piano rendered by fluidsynth (held_piano.py: C, G,
# Am and F at 120 BPM, each struck once at its bar and left to ring) into the
# plug-in. A first pass with listening off must leave the saved project without a
# chord; then "Listen for chords" is chosen in "More...", the song played again
# from its start, and the project saved with Ctrl+S must hold each chord at its
# bar and N.C. only after the last: no chord given up as it fades.
#
#   listening_flow.sh [APP BUNDLE OUTPUT_DIR]
#
# Without arguments it uses the build in $QUILLANE_BUILD_DIR (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tests/gui"
build="${QUILLANE_BUILD_DIR:-$root/build}"
app=${1:-$build/tools/preview/quillane-preview_artefacts/Release/quillane-preview}
bundle=${2:-$build/Quillane_artefacts/Release/VST3/Quillane.vst3}
out=${3:-$build/test-output/listening-flow}
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2

limit=90
. "$here/flow_start.sh"
command -v fluidsynth >/dev/null || fail "fluidsynth is missing (tools/setup.sh installs it)"
[ -f "$soundfont" ] || fail "$soundfont is missing (tools/setup.sh installs it)"
rm -f "$out"/*.png

start_flow_home

# Listening comes from the menu alone: an instance that listens from its creation
# would write chords before the flow chooses "Listen for chords".
unset QUILLANE_LISTEN
song="$out/held-piano.wav"
python3 "$root/tools/chord-eval/held_piano.py" "$song" "$soundfont" || fail "the piano cannot be rendered"
expected=$(python3 -c "import sys; sys.path.insert(0, '$root/tools/chord-eval'); import held_piano; print(' '.join(held_piano.CHORDS))")

project="$out/listening.quillane-preview"
rm -f "$project"
log="$out/app.log"
open_preview "$project" --audio "$song"

title() { xdotool getwindowname "$win"; }
title_clean() { title | grep -q 'quillane-preview$'; }
bar_y=$((ey + 127))
# The transport bar's Play / Stop and Return to start; a click there also gives the
# host the keyboard back, so that Ctrl+S reaches it.
play_stop() { xdotool mousemove 34 $((ey - 18)) click 1; }
to_start() { xdotool mousemove 83 $((ey - 18)) click 1; sleep 0.3; }
# The chords saved in the project, "TEXT@PPQ" in time order.
saved_chords() {
  xdotool key ctrl+s
  wait_for 5 title_clean || fail "Ctrl+S did not save: $(title)"
  python3 "$root/tools/preview/tests/project_state.py" notes "$project" \
    | awk -F '\t' '$2 == 1 { printf "%s%s@%g", sep, $3, $1; sep = " " }'
}

step=1-chord-lane
xdotool mousemove $((ex + 35)) $bar_y click 1    # the chord lane
sleep 0.3
xdotool mousemove $((ex + 105)) $bar_y click 1   # Follow off: the view stays on the song's start
sleep 0.3

# The control: the same song without listening writes nothing.
step=2-not-listening
play_stop
sleep 4
play_stop
to_start
shot "$step"
got=$(saved_chords)
[ -z "$got" ] || fail "chords without listening: $got"

step=3-listen
more_item 10 3
sleep 0.5
shot "$step"

# Played until the label after the last chord shows at bar 5: a loaded machine may
# take longer to hear the song through than it lasts.
label_at_bar_5() {
  import -window root "$out/poll.png"
  [ "$(convert "$out/poll.png" -crop "120x50+$((ex + 642))+$((ey + 45))" +repage -colorspace Gray \
       -threshold 50% -format '%[fx:round(mean*w*h)]' info:)" -ge 150 ]
}
step=4-played
play_stop
sleep 10
wait_for 20 label_at_bar_5 || { shot "$step-no-label"; fail "no label at bar 5 after the song was played"; }
rm -f "$out/poll.png"
play_stop
sleep 1.5
shot "$step"
got=$(saved_chords)
echo "recognised: $got"
[ "$got" = "$expected" ] || fail "listening wrote [$got], expected [$expected]"
echo "PASS: a piano struck once a bar is written as [$got]"
