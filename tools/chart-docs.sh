#!/usr/bin/env bash
# Renders the README's chart pictures from the demo song (tools/chart/demo-song.txt):
# docs/chart.png, the first page of its PDF chart through poppler's pdftoppm, and
# docs/sample.cho, its ChordPro file. Builds nothing: run tools/build.sh first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLANE_BUILD_DIR:-$root/build}"
demo="$build/tools/chart/quillane-chart-demo"
docs="${1:-$root/docs}"
[ -x "$demo" ] || { echo "no $demo: run tools/build.sh first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$demo" "$root/tools/chart/demo-song.txt" --title "Harbour Lights" --key "A minor" --bpm 96 --time 4/4 --paper a4 \
    --pdf "$work/chart.pdf" --chordpro "$docs/sample.cho"
pdftoppm -png -r 90 -singlefile -f 1 -l 1 "$work/chart.pdf" "$work/chart"
# The whole page, so that the paper and its margins show; a thin frame marks its edge on a white page.
convert "$work/chart.png" -bordercolor '#bbbbbb' -border 1 -strip "$docs/chart.png"
echo "wrote $docs/chart.png and $docs/sample.cho"
