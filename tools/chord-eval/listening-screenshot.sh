#!/usr/bin/env bash
# Takes the README's screenshot of chord listening, docs/listening.png: the
# preview, in a private X display, plays a rendered song of the harness through
# the built bundle with "Listen for chords" on, and the chords appear on the
# lane. Builds nothing: run tools/build.sh and tools/chord-eval/run.sh first.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${QUILLANE_BUILD_DIR:-$root/build}"
app="$build/tools/preview/quillane-preview_artefacts/Release/quillane-preview"
bundle="$build/Quillane_artefacts/Release/VST3/Quillane.vst3"
song="${SONG:-$build/chord-eval/songs/soul-c-piano.FluidR3_GM.wav}"
bpm="${BPM:-92}"
target="${1:-$root/docs/listening.png}"
[ -x "$app" ] && [ -d "$bundle" ] || { echo "no build in $build: run tools/build.sh first" >&2; exit 1; }
[ -f "$song" ] || { echo "no $song: run tools/chord-eval/run.sh first" >&2; exit 1; }

work=$(mktemp -d)
. "$root/tools/preview/tests/xvfb-session.sh"
trap 'end_session; rm -rf "$work"' EXIT
start_display "$work"

"$app" "$bundle" --project "$work/listening.quillane-preview" --audio "$song" --window-at 0,0 --no-audio-device \
  >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 grep -q "editor at" "$work/app.log" || { cat "$work/app.log" >&2; exit 1; }
read -r ex ey ew eh < <(sed -n 's/.*editor at \([0-9]*\),\([0-9]*\) \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4/p' "$work/app.log")
win=$(xdotool search --sync --name "Quillane Preview" | head -1)
eval "$(xdotool getwindowgeometry --shell "$win")"

# "More...", then "Listen for chords", the sixth row of the menu under it.
more_x=$((ex + 480)) bar_y=$((ey + eh - 13))
xdotool mousemove $more_x $bar_y click 1
sleep 0.5
xdotool mousemove $((more_x + 30)) $((bar_y + 122)) click 1
sleep 0.3
xdotool mousemove $((ex + 35)) $bar_y click 1    # the chord lane
sleep 0.3

# The song's tempo into the transport bar's BPM box; a wider window shows eight bars.
xdotool mousemove 175 $((ey - 18)) click --repeat 3 1
xdotool key ctrl+a type "$bpm"
xdotool key Return
xdotool mousemove $((ex + 105)) $bar_y click 1   # Follow off: the view stays on the song's start
xdotool windowsize "$win" 1280 "$HEIGHT"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"

# Play eight bars in real time with the transport bar's Play, then stop, so
# that the last chords are decided.
xdotool mousemove 20 $((ey - 18)) click 1
sleep "${SECONDS_PLAYED:-22}"
xdotool mousemove 20 $((ey - 18)) click 1
sleep 1.5

xdotool mousemove $((ex + ew - 40)) $((ey + 40))
import -window root -crop "${WIDTH}x${HEIGHT}+0+0" +repage "$work/shot.png"
mkdir -p "$(dirname "$target")"
convert "$work/shot.png" -strip "$target"
echo "wrote $target"
