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
default_work=quillane-ardour-chart limit=300
source "$here/window_check_start.sh"
node_modules="${QUILLANE_NODE_MODULES:-$HOME/.cache/quillane/npm/node_modules}"

check=ardour-chart host=Ardour
source "$here/../gui-check-common.sh"
source "$here/gui_session.sh"
source "$root/tests/gui/preview_menu.sh"
source "$here/../chart-exports.sh"
trap 'fail "timed out"' TERM

prepare_session
chart_tools_ready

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
shot 01-plugin-window

# US Letter, as the locale above gives it.
type_and_export_chart 02-chart '612 x 792 pts (letter)'
summary
