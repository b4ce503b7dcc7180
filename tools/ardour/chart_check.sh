#!/usr/bin/env bash
# The chart exports from Quillane in Ardour 7's own window, as a musician makes
# them, on a private virtual display with openbox: sections typed as text notes
# and chords typed in chord mode on the lane, then "More..." and "Export
# ChordPro..." and "Export chart (PDF)..." (the paper question answered with
# Return), each through the framework's native save dialog (zenity's) into the
# private home's Documents. The ChordPro file is read back with chordsheetjs and
# the PDF with poppler's pdftotext, both in bar order; every stage leaves a
# screenshot, the menu open among them.
#
# Usage: chart_check.sh [path/to/Quillane.vst3 or .lv2] [work-dir] [screenshot-dir]
# Installs Ardour when it is missing and exits 77 (skipped) only when that is
# impossible. Any failure exits 1 and names its stage.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bundle="${1:-$HOME/.vst3/Quillane.vst3}"
work="${2:-${TMPDIR:-/tmp}/quillane-ardour-chart}"
out="${3:-$work/screenshots}"
# Ardour changes its working directory to the home: every path it gets is absolute.
work=$(realpath -m "$work") out=$(realpath -m "$out")
node_modules="${QUILLANE_NODE_MODULES:-$HOME/.cache/quillane/npm/node_modules}"

# Every wait below is bounded; the watchdog covers a command that hangs, with
# room for the one-time install of Ardour.
if [ -z "${QUILLANE_ARDOUR_CHART_WATCHED:-}" ]; then
  export QUILLANE_ARDOUR_CHART_WATCHED=1
  limit=300
  command -v ardour >/dev/null || limit=900
  exec timeout -k 10 $limit bash "$0" "$bundle" "$work" "$out"
fi

check=ardour-chart host=Ardour
source "$here/../gui-check-common.sh"
source "$here/gui_session.sh"
source "$root/tests/gui/preview_menu.sh"
trap 'fail "timed out"' TERM

for tool in zenity pdfinfo pdftotext node; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
done
[ -d "$node_modules/chordsheetjs" ] || fail "no chordsheetjs in $node_modules (tools/setup.sh installs it)"
prepare_session
documents="$HOME/Documents"
mkdir -p "$documents"

stage="open-session"
# The chart's paper comes from the locale, US Letter for Canada; only Ardour gets it.
LC_PAPER=en_CA.UTF-8 start_ardour ardour
# The preview's menu and dialog helpers know the host's process as app_pid.
app_pid=$ardour_pid
show_mixer
stage="open-plugin-window"
open_plugin_window || fail "double-clicking Quillane in the mixer strip shows no plug-in window"
park_pointer
# A freshly shown window gets a moment before the first click.
sleep 1
ex=$EX ey=$EY
shot 01-plugin-window

# The lane shows 160 pixels a bar (40 a beat) from the song's start, so a click
# at a beat's pixel makes a note right on that beat. Each kind is typed from its
# right end: a label runs to the right of its note and would take a click there.
sections=(480 "Chorus" 160 "Verse 1" 0 "Intro")
chords=(640 E7 480 Fmaj7 400 Am 320 Cmaj7 160 G7 0 Dm)
# A fingerprint of the screen's pixels in an area of the editor.
area() { # x y width height
  import -window root -crop "$3x$4+$((EX + $1))+$((EY + $2))" -depth 8 rgb:- 2>/dev/null | md5sum
}
band() { area "$1" 36 60 20; }
# The keys go to the note only once its text box is open and the X focus is in
# the plug-in's window: on a loaded machine both come late after the click.
text_box_open() { # x fingerprint-before-the-click
  local focus
  [ "$(band "$1")" != "$2" ] || return 1
  focus=$(xdo getwindowfocus -f 2>/dev/null || echo 0)
  [ "$focus" -eq $((editorwin)) ] || [ "$focus" -eq "$pluginwin" ]
}
type_notes() { # x text ...
  local before
  while [ $# -gt 0 ]; do
    find_plugin_window && find_editor || fail "the plug-in window is gone"
    before=$(band "$1")
    xdo mousemove $((EX + $1)) $((EY + lane_y)) click 1
    # Onto the ruler, off the band but over the editor, which keeps the keyboard.
    xdo mousemove $((EX + $1 + 30)) $((EY + 10))
    wait_for 5 text_box_open "$1" "$before" || fail "no text box with the keyboard after a click on the lane at x $1"
    xdo type --delay 40 "$2"
    xdo key Return
    shift 2
  done
  park_pointer
}
# The mode button at the toolbar's left: its caption changes when the lane
# switches, compared with the pointer away so that no hover counts.
switch_to_chords() {
  local attempt before
  before=$(area 5 116 60 20)
  for attempt in 1 2; do
    xdo mousemove $((EX + 35)) $((EY + 126)) click 1
    park_pointer
    wait_for 4 eval '[ "$(area 5 116 60 20)" != "$before" ]' && return 0
  done
  fail "the mode button does not switch the lane to chords"
}

stage="sections"
log "typing the sections: ${sections[*]}"
type_notes "${sections[@]}"
shot 02-sections
stage="chords"
switch_to_chords
log "typing the chords: ${chords[*]}"
type_notes "${chords[@]}"
shot 03-chords
host_alive || fail "Ardour exited while the notes were typed"

exported() { # file
  wait_for 10 test -s "$documents/$1" || fail "the export wrote no $1 in $documents"
  cp "$documents/$1" "$out/"
}
words() { tr -s ' \n\f' '  ' | sed 's/^ //; s/ $//'; }

stage="chordpro"
step=04-chordpro
log "\"Export ChordPro...\" in \"More...\", saved as chart.cho"
more_item 3
answer_dialog "Export ChordPro..." chart.cho
exported chart.cho
read=$(QUILLANE_NODE_MODULES="$node_modules" node "$root/tests/interchange/chordpro_read.js" "$out/chart.cho") \
  || fail "chordsheetjs cannot read the ChordPro export"
expected=$(printf '%s\n' "meta title Untitled" "meta key C" "meta tempo 120" "meta time 4/4" \
  "section none Intro" "chords Dm" "section verse Verse 1" "chords G7 Cmaj7 Am" \
  "section chorus Chorus" "chords Fmaj7 E7")
[ "$read" = "$expected" ] || fault "chordsheetjs reads [$(echo $read)], expected [$(echo $expected)]"

stage="pdf"
step=05-pdf
log "\"Export chart (PDF)...\" in \"More...\", the paper as the locale gives it, saved as chart.pdf"
more_item 4
wait_for 10 shown "Chart paper" || fail "no paper question after \"Export chart (PDF)...\""
paper_focused() { [ "$(xdo getwindowfocus -f 2>/dev/null || echo 0)" -eq "$found" ]; }
# The question takes the keyboard itself, as for a user who answers with Return.
wait_for 5 paper_focused || fault "the paper question does not have the keyboard: $(focus_owner)"
shot "$step-paper"
xdo key Return
wait_for 5 window_gone "Chart paper" || fail "the paper question stays open after Return"
# Window names are matched as regular expressions: the brackets are escaped.
answer_dialog 'Export chart \(PDF\)\.\.\.' chart.pdf
exported chart.pdf
info=$(pdfinfo "$out/chart.pdf") || fail "pdfinfo cannot read the chart"
grep -q '612 x 792 pts (letter)' <<<"$info" || fault "the chart is not on the locale's US Letter: $(echo $info)"
page=$(pdftotext -layout "$out/chart.pdf" - | words)
expected="Untitled Key: C major Tempo: 120 BPM Time: 4/4 Intro Dm Verse 1 G7 Cmaj7 Am Chorus Fmaj7 E7 Untitled - page 1 of 1"
[ "$page" = "$expected" ] || fault "the chart reads [$page], expected [$expected]"

stage="after-exports"
host_alive || fail "Ardour exited during the exports"
find_plugin_window || fault "the plug-in window closed during the exports"
shot 06-done
summary
