#!/usr/bin/env bash
# Takes the README's screenshot, docs/preview.png: the preview, hosting the built
# bundle in a private X display, with the demo project in its note view and in
# its chord view. Builds nothing: run tools/build.sh first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLANE_BUILD_DIR:-$root/build}"
app="$build/tools/preview/quillane-preview_artefacts/Release/quillane-preview"
bundle="$build/Quillane_artefacts/Release/VST3/Quillane.vst3"
target="${1:-$root/docs/preview.png}"
[ -x "$app" ] && [ -d "$bundle" ] || { echo "no build in $build: run tools/build.sh first" >&2; exit 1; }

work=$(mktemp -d)
. "$root/tools/preview/tests/xvfb-session.sh"
trap 'end_session; rm -rf "$work"' EXIT
start_display "$work"

cp "$root/tools/preview/fixtures/demo.quillane-preview" "$work/demo.quillane-preview"
"$app" "$bundle" --project "$work/demo.quillane-preview" --window-at 0,0 --no-audio-device >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 grep -q "editor at" "$work/app.log" || { cat "$work/app.log" >&2; exit 1; }
read -r ex ey eh < <(sed -n 's/.*editor at \([0-9]*\),\([0-9]*\) [0-9]*x\([0-9]*\).*/\1 \2 \3/p' "$work/app.log")
win=$(xdotool search --sync --name "Quillane Preview" | head -1)
eval "$(xdotool getwindowgeometry --shell "$win")"

# Play into the second bar, so that the chord view has a chord sounding.
xdotool mousemove 20 $((ey - 18)) click 1
sleep 2.6
xdotool key space
sleep 0.3
import -window root -crop "${WIDTH}x${HEIGHT}+0+0" +repage "$work/notes.png"

xdotool mousemove $((ex + 35)) $((ey + eh - 13)) click 1   # the editor's "Chords" button
sleep 0.4
import -window root -crop "${WIDTH}x$((eh))+0+$ey" +repage "$work/chords.png"

mkdir -p "$(dirname "$target")"
convert "$work/notes.png" "$work/chords.png" -append -strip "$target"
echo "wrote $target"
