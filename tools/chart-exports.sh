# Sourced by the host checks that make the chart exports in a host's own window
# (Ardour, Qtractor, MusE), after gui-check-common.sh and tests/gui/preview_menu.sh:
# typing sections and chords on the lane, and "Export ChordPro..." and "Export
# chart (PDF)..." from "More...", read back with chordsheetjs and pdftotext. Uses
# the caller's $EX $EY $editorwin $pluginwin (find_plugin_window, find_editor),
# $app_pid (the host's process, for the dialogs), $out, $root and $node_modules;
# the exports go to the private home's Documents, where the dialogs open.

chart_tools_ready() {
  local tool
  for tool in zenity pdfinfo pdftotext node; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
  done
  [ -d "$node_modules/chordsheetjs" ] || fail "no chordsheetjs in $node_modules (tools/setup.sh installs it)"
  documents="$HOME/Documents"
  mkdir -p "$documents"
}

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
# The lane shows 160 pixels a bar (40 a beat) from the song's start, so a click
# at a beat's pixel makes a note right on that beat. Type each kind from its
# right end: a label runs to the right of its note and would take a click there.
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

exported() { # file
  wait_for 10 test -s "$documents/$1" || fail "the export wrote no $1 in $documents"
  cp "$documents/$1" "$out/"
}
words() { tr -s ' \n\f' '  ' | sed 's/^ //; s/ $//'; }

# "Export ChordPro..." into chart.cho, and what chordsheetjs reads in it, line by line.
export_chordpro() { # step expected-line...
  local read expected
  step=$1
  shift
  ex=$EX ey=$EY
  log "\"Export ChordPro...\" in \"More...\", saved as chart.cho"
  more_item 3
  answer_dialog "Export ChordPro..." chart.cho
  exported chart.cho
  read=$(QUILLANE_NODE_MODULES="$node_modules" node "$root/tests/interchange/chordpro_read.js" "$out/chart.cho") \
    || fail "chordsheetjs cannot read the ChordPro export"
  expected=$(printf '%s\n' "$@")
  [ "$read" = "$expected" ] || fault "chordsheetjs reads [$(echo $read)], expected [$(echo $expected)]"
}

# "Export chart (PDF)..." with the paper question answered with Return (the
# locale's paper), into chart.pdf, and the page's words as pdftotext reads them.
export_pdf() { # step pdfinfo-page-size expected-words
  local info page
  step=$1
  ex=$EX ey=$EY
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
  grep -q "$2" <<<"$info" || fault "the chart's page is not $2: $(echo $info)"
  page=$(pdftotext -layout "$out/chart.pdf" - | words)
  [ "$page" = "$3" ] || fault "the chart reads [$page], expected [$3]"
}

# The whole chart on an empty lane: three sections and six chords typed, then
# both exports, read back in bar order on the paper the locale gives.
type_and_export_chart() { # screenshot-prefix pdfinfo-page-size
  stage="chart-sections"
  log "typing the sections: Intro, Verse 1, Chorus"
  type_notes 480 "Chorus" 160 "Verse 1" 0 "Intro"
  stage="chart-chords"
  switch_to_chords
  log "typing the chords: Dm G7 Cmaj7 Am Fmaj7 E7"
  type_notes 640 E7 480 Fmaj7 400 Am 320 Cmaj7 160 G7 0 Dm
  shot "$1-typed"
  host_alive || fail "$host exited while the notes were typed"
  stage="chordpro"
  export_chordpro "$1-chordpro" "meta title Untitled" "meta key C" "meta tempo 120" "meta time 4/4" \
    "section none Intro" "chords Dm" "section verse Verse 1" "chords G7 Cmaj7 Am" \
    "section chorus Chorus" "chords Fmaj7 E7"
  stage="pdf"
  export_pdf "$1-pdf" "$2" \
    "Untitled Key: C major Tempo: 120 BPM Time: 4/4 Intro Dm Verse 1 G7 Cmaj7 Am Chorus Fmaj7 E7 Untitled - page 1 of 1"
  stage="after-exports"
  host_alive || fail "$host exited during the exports"
  find_plugin_window || fault "the plug-in window closed during the exports"
  shot "$1-done"
}
