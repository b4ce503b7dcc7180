#!/usr/bin/env bash
# Uses Quillane's LV2 in MusE 4 as a musician would, on a private virtual display
# with a window manager (Xvfb and openbox) and a JACK server on the dummy backend,
# driven by xdotool: writes a song with Quillane on an audio track, opens it in
# MusE with the plug-in's window showing, types three notes into the lane, each
# after working in MusE's main window, and drops a fourth with Escape, looks for
# MusE's modified mark in the title, saves and quits, reads the notes from the
# LV2 state in the song file, reopens the song and finds them on the lane, plays
# and stops with MusE's Space key and reads the playhead off screenshots, then
# closes and opens the plug-in's window 30 times with MusE still running.
# Every stage leaves a screenshot.
#
# When typed keys do not reach the text box, the check says where the X focus
# is and whether the framework's window still carries the _NET_WM_USER_TIME
# that MusE's toolkit writes on it: the framework stamps its request for the
# keyboard with that property, and the X server ignores a request stamped
# earlier than the window manager's last focus change.
#
# Usage: muse_check.sh [path/to/Quillane.lv2] [work-dir] [screenshot-dir]
# Installs MusE, JACK and the X tools from Debian's packages when they are
# missing and exits 77 (skipped) only when that is impossible. Any failure exits
# 1 and names its stage.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bundle_arg="${1:-$HOME/.lv2/Quillane.lv2}"
work="${2:-${TMPDIR:-/tmp}/quillane-muse}"
out="${3:-$work/screenshots}"
cycles="${QUILLANE_MUSE_CYCLES:-30}"
check=muse host=MusE
py=/usr/bin/python3
[ -x "$py" ] || py=python3

rm -rf "$work" "$out"
mkdir -p "$work" "$out"
work=$(cd "$work" && pwd) out=$(cd "$out" && pwd)
source "$here/../lv2/lv2-common.sh"
source "$here/../gui-check-common.sh"
source "$here/../../tests/gui/preview_menu.sh"
source "$here/../chart-exports.sh"
root=$(cd "$here/../.." && pwd)
node_modules="${QUILLANE_NODE_MODULES:-$HOME/.cache/quillane/npm/node_modules}"

need muse muse
need jackd2 jackd jack_wait
need xvfb Xvfb
need openbox openbox
need xdotool xdotool
need x11-utils xwininfo xprop
need imagemagick import convert compare
private_bundle "$bundle_arg"

muse_pid="" host_log=""
host_alive() { kill -0 "$muse_pid" 2>/dev/null; }
cleanup() {
  [ -n "$muse_pid" ] && kill "$muse_pid" 2>/dev/null || true
  stop_display
  stop_jack
}

# A private home: MusE writes its configuration, plug-in cache and recent files there.
private_home
export QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME/MusE/MusE"
# No tip of the day and no splash screen (on a busy machine the splash still covers
# the plug-in's window when the song has opened), and the main window in the upper
# half so that the plug-in's window below it has its title bar on the screen.
cat >"$XDG_CONFIG_HOME/MusE/MusE/MusE-seq.cfg" <<'EOF'
<?xml version="1.0"?>
<muse version="3.3">
  <configuration>
    <didYouKnow>0</didYouKnow>
    <showSplashScreen>0</showSplashScreen>
    <geometryMain x="0" y="0" w="1600" h="560"></geometryMain>
    </configuration>
  </muse>
EOF

stage="create-song"
# MusE 4.1 writes and reads songs of file version 3.3: an audio track with
# Quillane in its first effect slot, its native window shown on load.
song_dir="$work/song"
song="$song_dir/quillane.med"
mkdir -p "$song_dir"
cat >"$song" <<'EOF'
<?xml version="1.0"?>
<muse version="3.3">
  <song>
    <info></info>
    <showinfo>0</showinfo>
    <cpos>0</cpos>
    <rpos>0</rpos>
    <lpos>0</lpos>
    <master>1</master>
    <loop>0</loop>
    <len>230400</len>
    <follow>1</follow>
    <midiDivision>384</midiDivision>
    <sampleRate>48000</sampleRate>
    <AudioOutput>
      <name>Out 1</name>
      <channels>2</channels>
      </AudioOutput>
    <wavetrack>
      <name>Track 1</name>
      <channels>2</channels>
      <selected>1</selected>
      <plugin uri="urn:veldmoor:quillane" label="Quillane" channel="2">
        <nativegui>1</nativegui>
        <nativeGeometry x="300" y="640" w="900" h="140"></nativeGeometry>
        </plugin>
      </wavetrack>
    <Route>
      <source track="Track 1"/>
      <dest track="Out 1"/>
      </Route>
    </song>
  </muse>
EOF
cp "$song" "$work/empty.med"

stage="display"
trap cleanup EXIT
start_display
start_jack 512
trap cleanup EXIT
log "display $DISPLAY with openbox, JACK server $JACK_DEFAULT_SERVER on the dummy backend"

find_main() {
  main=$(xdotool search --onlyvisible --name '^MusE Project: quillane' 2>/dev/null | head -1)
  [ -n "$main" ]
}
# MusE adds " <unsaved changes>" to the title once the song is dirty; quitting
# then asks whether to save.
title() { xdo getwindowname "$main" 2>/dev/null || true; }
title_modified() { [[ "$(title)" == *"<unsaved changes>"* ]]; }
find_plugin_window() {
  pluginwin=$(xdotool search --onlyvisible --name 'Quillane LV2' 2>/dev/null | head -1)
  [ -n "$pluginwin" ]
}
# MusE shows the plug-in's window where it last was, which is at 0,0 with the
# title bar above the screen after a reload: a musician would move it down.
place_plugin_window() {
  geometry "$pluginwin"
  if [ "$Y" -lt 300 ]; then
    xdo windowmove "$pluginwin" 300 640
    wait_for 5 eval 'geometry "$pluginwin"; [ "$Y" -ge 300 ]' || return 1
  fi
}

start_muse() { # log-name
  host_log="$work/$1.log"
  timeout 900 muse -j -J "$song" >"$host_log" 2>&1 &
  muse_pid=$!
  wait_for 120 find_main || fail "MusE shows no window for the song (log: $host_log)"
  sleep 2
  host_alive || fail "MusE exited after showing the song (log: $host_log)"
}
# The File menu's last item, Quit: MusE has no key for it.
quit_muse() {
  geometry "$main"
  xdo mousemove $((X + 19)) $((Y + 10)) click 1
  sleep 0.8
  xdo key Up Return
  wait_for 60 eval '! host_alive' || fail "MusE does not quit through File > Quit"
  muse_pid=""
}
save_song() {
  local before
  before=$(stat -c %Y.%s "$song")
  sleep 1.1
  xdo windowactivate --sync "$main"
  xdo key --clearmodifiers ctrl+s
  wait_for 10 eval '[ "$(stat -c %Y.%s "$song")" != "$before" ]' || fail "Ctrl+S does not save the song"
}

# The first effect slot of the track's strip in the arranger: a double-click
# shows or hides the plug-in's own window.
open_plugin_window() {
  local attempt
  find_plugin_window && place_plugin_window && find_editor && return 0
  geometry "$main"
  for attempt in 1 2; do
    xdo mousemove $((X + 33)) $((Y + 197)) click --repeat 2 --delay 60 1
    wait_for 5 find_plugin_window && break
    sleep 0.5
  done
  find_plugin_window && place_plugin_window && find_editor
}
typed_as_meant() { # screenshot note-index finishing-key
  if [ "$3" = Escape ]; then band_as_empty "$1" "$2"; else has_text_label "$1" "$2"; fi
}

user_time() { # window: its _NET_WM_USER_TIME, or nothing
  xprop -id "$1" _NET_WM_USER_TIME 2>/dev/null | awk -F' = ' '/CARDINAL/{print $2}'
}
# Xvfb's timestamps are milliseconds of the monotonic clock, as /proc/uptime is.
server_now() { awk '{printf "%d", $1 * 1000}' /proc/uptime; }

# Works in MusE's main window first, as a musician comes from the arrangement:
# the window manager then gives MusE's plug-in window the focus on the click.
from_main_window() {
  geometry "$main"
  xdo mousemove $((X + W / 2)) $((Y - 10)) click 1
  sleep 0.4
}
type_note() { # note-index text finishing-key screenshot-name
  find_plugin_window && find_editor || fail "the plug-in window is gone"
  from_main_window
  local stamp
  stamp=$(user_time "$editorwin")
  [ -n "$stamp" ] && log "  the framework's window carries _NET_WM_USER_TIME $stamp, $(( $(server_now) - stamp )) ms old"
  click_type "$@"
  shot "$4"
  host_alive || fail "MusE exited"
  find_plugin_window || fail "the plug-in window closed"
  typed_as_meant "$out/$4.png" "$1" "$3" && return 0

  if band_as_empty "$out/$4-clicked.png" "$1"; then
    fault "no text box 0.6 s after the click on the lane, so \"$2\" went nowhere"
    return 0
  fi
  fault "the text box opened but \"$2\" and $3 did not reach it; X focus: $(focus_owner)"
  stamp=$(user_time "$editorwin")
  [ -z "$stamp" ] || log "  the framework's window still carries _NET_WM_USER_TIME $stamp"
}

stage="open-song"
log "opening the song in MusE"
start_muse muse-first
shot 01-song-open
! title_modified || fault "the freshly opened song is already marked modified: \"$(title)\""

stage="open-plugin-window"
# The song asks for the window; a double-click before it shows would hide it again.
wait_for 10 find_plugin_window || true
open_plugin_window || fail "MusE shows no plug-in window for Quillane"
park_pointer
sleep 1
shot 02-plugin-window
log "MusE's plug-in window $(printf 0x%x "$pluginwin"), the framework's window $editorwin at $EX,$EY"
log "  window tree: $(xwininfo -id "$pluginwin" -tree | awk '/child|0x/{printf "%s ", $0}' | tr -s ' ')"
for i in 0 1 2 3; do
  no_label "$out/02-plugin-window.png" $i || fail "the lane of the new song is not empty where the notes go"
done

for i in 0 1 2; do
  stage="note-$((i + 1))"
  log "typing note $((i + 1)): \"${texts[$i]}\" and Return"
  type_note $i "${texts[$i]}" Return "0$((i + 3))-note-$((i + 1))"
done
stage="escape"
log "typing a fourth note and pressing Escape"
type_note 3 "$dropped" Escape 06-escape

stage="modified"
# MusE 4.1 runs a track's effects while stopped and takes a state:StateChanged
# from an LV2 plug-in's atom output as a pending mark, but only an LV2 synth's
# heartbeat turns that into a dirty song: for an effect in a track's rack nothing
# does, so typed notes leave the song clean and quitting asks nothing. Noted,
# not failed, as nothing on our side can mend it.
if wait_for 3 title_modified; then
  log "  MusE marks the song modified while stopped: \"$(title)\""
else
  log "  not marked modified while stopped; playing for half a second in case MusE runs the plug-in only then"
  xdo windowactivate --sync "$main"
  xdo key --clearmodifiers space
  sleep 0.5
  xdo key --clearmodifiers space
  if wait_for 3 title_modified; then
    log "  MusE marks the song modified once it has played: \"$(title)\""
  else
    log "KNOWN ($stage): MusE does not mark the song modified after the notes, even once it has played, so quitting would not ask to save: it heeds state:StateChanged only from LV2 synths, not effects: \"$(title)\""
  fi
fi
shot 06-modified

stage="save-and-quit"
log "saving with Ctrl+S and quitting through File > Quit"
save_song
shot 07-saved
quit_muse

stage="saved-notes"
"$py" "$here/med_notes.py" expect "$song" "${texts[@]}" >"$work/saved-notes.log" 2>&1 \
  || fault "$(grep -A2 FAIL "$work/saved-notes.log" | tr '\n' ' ')"
sed "s/^/[$check]   /" "$work/saved-notes.log"

stage="reopen"
log "reopening the song and finding the notes in Quillane's window"
start_muse muse-reopened
wait_for 10 find_plugin_window || true
open_plugin_window || fail "after reopening, MusE shows no plug-in window for Quillane"
park_pointer
shot 08-reopened
expect_notes_on_lane "$out/08-reopened.png" "in the reopened plug-in"

stage="play"
log "playing and stopping with Space in MusE's main window, reading the playhead"
playhead() { # name: the x of the playhead in the framework's window
  import -window "$editorwin" "$out/$1.png" 2>/dev/null && "$py" "$here/../lv2/editor_pixels.py" playhead "$out/$1.png"
}
xdo windowactivate --sync "$main"
xdo key --clearmodifiers space
sleep 1
first=$(playhead 09-playing-1) || first=""
sleep 1
second=$(playhead 10-playing-2) || second=""
xdo key --clearmodifiers space
sleep 1
stopped=$(playhead 11-stopped-1) || stopped=""
sleep 0.7
still=$(playhead 12-stopped-2) || still=""
log "  playhead at x ${first:-none} and ${second:-none} a second apart while playing, x ${stopped:-none} and ${still:-none} once stopped"
host_alive || fail "MusE exited while playing"
"$py" - "$first" "$second" <<'PY' || fault "the playhead does not move on while MusE plays"
import sys
try:
    first, second = map(float, sys.argv[1:])
except ValueError:
    sys.exit(1)
# 120 beats a minute, about 40 pixels a beat: two beats in a second, give or take.
sys.exit(0 if 20 <= second - first <= 400 else 1)
PY
[ -n "$stopped" ] && [ "$stopped" = "$still" ] || fault "the playhead does not stand still once MusE stops"

stage="window-cycles"
cycle_plugin_window "$cycles"
park_pointer
shot 13-after-cycles
expect_notes_on_lane "$out/13-after-cycles.png" "after $cycles cycles"
log "MusE runs after $cycles cycles"

stage="save-reopened"
save_song
quit_muse
"$py" "$here/med_notes.py" expect "$song" "${texts[@]}" >"$work/reopened-notes.log" 2>&1 \
  || fault "$(grep -A2 FAIL "$work/reopened-notes.log" | tr '\n' ' ')"

stage="chart"
# The chart exports on a new song, as in Ardour's check: sections typed as text
# notes, chords in chord mode, then both exports through "More...".
log "the chart exports from a new song: sections and chords typed, ChordPro and PDF"
cp "$work/empty.med" "$song"
chart_tools_ready
# The chart's paper comes from the locale: A4 for Germany, whatever this machine's is.
LC_ALL= LC_PAPER=de_DE.UTF-8 start_muse muse-chart
# MusE runs under timeout: the dialogs are the children of MusE itself.
app_pid=$(pgrep -x -P "$muse_pid" muse || echo "$muse_pid")
wait_for 10 find_plugin_window || true
open_plugin_window || fail "MusE shows no plug-in window for Quillane in the new song"
park_pointer
sleep 1
type_and_export_chart 14-chart 'pts (A4)'
quit_muse

summary
