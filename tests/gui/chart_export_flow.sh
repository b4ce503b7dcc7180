#!/usr/bin/env bash
# The chart exports as a user makes them, in the preview host on a private virtual
# display: the demo project's "More..." menu, "Export chart (PDF)..." with the
# paper the locale gives (US Letter here), then Cancel on the paper question, and
# "Export ChordPro...", each through the real save dialog (zenity's). The PDF is
# read back with poppler's tools, the ChordPro file with chordsheetjs and chordii.
#
#   chart_export_flow.sh [APP BUNDLE OUTPUT_DIR]
#
# Without arguments it uses the build in $QUILLANE_BUILD_DIR (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tests/gui"
build="${QUILLANE_BUILD_DIR:-$root/build}"
app=${1:-$build/tools/preview/quillane-preview_artefacts/Release/quillane-preview}
bundle=${2:-$build/Quillane_artefacts/Release/VST3/Quillane.vst3}
out=${3:-$build/test-output/chart-export}
node_modules="${QUILLANE_NODE_MODULES:-$HOME/.cache/quillane/npm/node_modules}"

limit=75
. "$here/flow_start.sh"
for tool in pdfinfo pdftotext chordii node; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
done
[ -d "$node_modules/chordsheetjs" ] || fail "no chordsheetjs in $node_modules (tools/setup.sh installs it)"
rm -f "$out"/*.png "$out"/*.pdf "$out"/*.cho

start_flow_home
words() { tr -s ' \n\f' '  ' | sed 's/^ //; s/ $//'; }

# The demo project: Intro, Verse 1, Pre-chorus (in mid-bar), Chorus and Break,
# a chord each, two in the Pre-chorus' bars; no key is set, and its chords give C major.
project="$out/demo.quillane-preview"
cp "$root/tools/preview/fixtures/demo.quillane-preview" "$project"
log="$out/app.log"
# A Canadian English locale for the paper only: the chart's default paper is then US Letter.
export LC_PAPER=en_CA.UTF-8
open_preview "$project"

# Goes on from the paper question with Return, or leaves it with Escape.
answer_paper() { # Return|Escape
  wait_for 10 shown "Chart paper" || { shot "$step-no-paper"; fail "no paper question after \"Export chart (PDF)...\""; }
  xdotool windowfocus --sync "$found" 2>/dev/null || true
  sleep 0.4
  shot "$step-paper"
  xdotool key "$1"
  wait_for 5 window_gone "Chart paper" || fail "the paper question stayed open after $1"
}

step=1-pdf
more_item 4
answer_paper Return
# Window names are matched as regular expressions: the brackets are escaped.
answer_dialog 'Export chart \(PDF\)\.\.\.' chart.pdf
wait_for 5 test -s "$home/Documents/chart.pdf" || fail "the chart export wrote no ~/Documents/chart.pdf"
cp "$home/Documents/chart.pdf" "$out/"
info=$(pdfinfo "$out/chart.pdf") || fail "pdfinfo cannot read the chart"
echo "$info" | grep -q '^Pages: *1$' || fail "the demo chart is not one page: $info"
echo "$info" | grep -q '612 x 792 pts (letter)' || fail "the chart is not on the locale's US Letter: $info"
page=$(pdftotext -layout "$out/chart.pdf" - | words)
expected="Untitled Key: C major Tempo: 120 BPM Time: 4/4 Intro Dm Verse 1 G7 Pre-chorus Cmaj7 Am Chorus Fmaj7 Break E7 Untitled - page 1 of 1"
[ "$page" = "$expected" ] || fail "the chart reads [$page], expected [$expected]"
echo "chart: $page"

step=2-cancel
more_item 4
answer_paper Escape
sleep 1
window_gone 'Export chart \(PDF\)\.\.\.' || fail "Cancel on the paper question still opened the save dialog"
kill -0 "$app_pid" || fail "the preview ended after Cancel"

step=3-chordpro
more_item 3
answer_dialog "Export ChordPro..." chart.cho
wait_for 5 test -s "$home/Documents/chart.cho" || fail "the ChordPro export wrote no ~/Documents/chart.cho"
cp "$home/Documents/chart.cho" "$out/"
read=$(QUILLANE_NODE_MODULES="$node_modules" node "$root/tests/interchange/chordpro_read.js" "$out/chart.cho") \
  || fail "chordsheetjs cannot read the ChordPro export"
expected=$(printf '%s\n' "meta title Untitled" "meta key C" "meta tempo 120" "meta time 4/4" \
  "section none Intro" "chords Dm" "section verse Verse 1" "chords G7" "section none Pre-chorus" "chords Cmaj7 Am" \
  "section chorus Chorus" "chords Fmaj7" "section none Break" "chords E7")
[ "$read" = "$expected" ] || fail "chordsheetjs reads [$read], expected [$expected]"
chordii -o "$out/chart.ps" "$out/chart.cho" >"$out/chordii.log" 2>&1 || fail "chordii failed: $(cat "$out/chordii.log")"
! grep -qi error "$out/chordii.log" || fail "chordii reports an error: $(cat "$out/chordii.log")"
head -c 4 "$out/chart.ps" | grep -q '%!PS' || fail "chordii wrote no PostScript"
shot "$step-done"
kill -0 "$app_pid" || fail "the preview ended during the exports"
echo "chart export flow passed; files and screenshots in $out"
