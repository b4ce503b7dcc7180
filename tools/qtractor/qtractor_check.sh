#!/usr/bin/env bash
# Uses the Quillane LV2 in Qtractor's window as a musician would, on a private
# virtual display with a window manager (Xvfb and openbox) and a JACK server on
# the dummy backend, driven by xdotool: opens a session with an audio track that
# holds Quillane and a small time probe, opens Quillane's window, types three
# notes and drops a fourth with Escape, looks for Qtractor's modified mark (at
# once, or else after the transport has rolled: Qtractor runs no plug-in of an
# unmonitored track while stopped), saves and quits, reopens and finds the
# notes, plays from bar 28 while reading the playhead off screenshots, adds a
# note at the playhead, closes and opens the plug-in window 30 times with
# Qtractor still running, and has the probe send a state:StateChanged to show
# Qtractor's side of the modified mark, and types a note on the track
# monitored, where the mark comes at once. The probe writes down every
# time:Position Qtractor sends ($work/time-positions.log). Every stage leaves a
# screenshot in the output folder.
#
# Qtractor's engine needs the ALSA sequencer even for audio tracks; where the
# kernel has none (containers), alsa_seq_standin.c is built here and preloaded.
#
# Usage: qtractor_check.sh [path/to/Quillane.lv2] [work-dir] [screenshot-dir]
# Installs Qtractor and what the check builds with from Debian's packages when
# missing and exits 77 (skipped) only when that is impossible. A failing stage is
# named and the run goes on where the rest still means something; any failure
# exits 1.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bundle_arg="${1:-$HOME/.lv2/Quillane.lv2}"
work="${2:-${TMPDIR:-/tmp}/quillane-qtractor}"
out="${3:-$work/screenshots}"
cycles="${QUILLANE_GUI_CYCLES:-30}"
check=qtractor host=Qtractor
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

# The "+ Note @ playhead" button, in the editor's pixels.
add_at_playhead=(205 126)
# In the main window's client area (Qtractor's first-run layout): the first
# plug-in of track 1 in the track list, and the track's Mute button.
plugin_item=(163 179)
mute_button=(75 206)
# Bar 28 beat 2 at 120 BPM in 4/4 and 48 kHz: 109 beats of 24000 frames.
rate=48000
bar28_beat2=2616000
bar28_beat2_ppq=109

need qtractor qtractor
need jackd2 jackd jack_wait jack_transport
need gcc gcc
need lv2-dev lv2_validate
need xvfb Xvfb
need openbox openbox
need xdotool xdotool
need x11-utils xwininfo xprop
need imagemagick import convert compare
[ -f /usr/include/alsa/seq.h ] || fail "the ALSA headers are missing (tools/setup.sh installs libasound2-dev)"
private_bundle "$bundle_arg"

qtractor_pid=""
host_alive() { kill -0 "$qtractor_pid" 2>/dev/null; }
cleanup() {
  if [ -n "$qtractor_pid" ]; then
    # Qtractor may ask before it quits on TERM; it gets a moment, then no choice.
    kill "$qtractor_pid" 2>/dev/null || true
    sleep 1
    kill -9 "$qtractor_pid" 2>/dev/null || true
  fi
  stop_display
  stop_jack
}

private_home
export QT_QPA_PLATFORM=xcb
cp -r "$here/time_probe.lv2" "$work/lv2/time_probe.lv2"

stage="build-tools"
cflags=(-O2 -Wall -Wextra -Werror -fPIC -shared)
mkdir -p "$work/lib"
gcc -std=c11 -D_GNU_SOURCE "${cflags[@]}" -Wl,--version-script="$here/alsa_seq_standin.map" \
  -o "$work/lib/libalsa-seq-standin.so" "$here/alsa_seq_standin.c" >"$work/gcc.log" 2>&1 \
  || fail "the ALSA sequencer stand-in does not build (log: $work/gcc.log)"
gcc -std=c11 "${cflags[@]}" -o "$work/lv2/time_probe.lv2/time_probe.so" "$here/time_probe.c" >>"$work/gcc.log" 2>&1 \
  || fail "the time probe does not build (log: $work/gcc.log)"
preload=""
if [ ! -e /dev/snd/seq ]; then
  preload="$work/lib/libalsa-seq-standin.so"
  log "no ALSA sequencer on this machine: Qtractor runs with the stand-in preloaded"
fi
export QUILLANE_TIME_PROBE_LOG="$work/time-positions.log"
# The probe's state:StateChanged, in bar 41, shows how Qtractor takes one.
notify_bar=40
export QUILLANE_TIME_PROBE_NOTIFY_BAR=$notify_bar

stage="session"
session_dir="$work/session"
session="$session_dir/quillane.qtr"
mkdir -p "$session_dir"
cat >"$session" <<EOF
<!DOCTYPE qtractorSession>
<session version="Qtractor 0.9.31" name="quillane">
 <properties>
  <directory>$session_dir</directory>
  <description></description>
  <sample-rate>$rate</sample-rate>
  <tempo>120</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <tracks>
  <track name="Song" type="audio">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <plugins>
    <plugin type="LV2">
     <filename>urn:veldmoor:quillane</filename>
     <index>0</index>
     <label>Quillane</label>
     <activated>1</activated>
    </plugin>
    <plugin type="LV2">
     <filename>urn:quillane-tools:time-probe</filename>
     <index>0</index>
     <label>Quillane time probe</label>
     <activated>1</activated>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
EOF
cp "$session" "$work/empty.qtr"

stage="display"
trap cleanup EXIT
start_display
start_jack 256
log "display $DISPLAY with openbox, JACK server $JACK_DEFAULT_SERVER on the dummy backend"

# Qtractor is the JACK timebase master and follows the transport: one-shot
# jack_transport commands locate, start and stop it.
jack_command() { printf '%s\n' "$*" | timeout 5 jack_transport >/dev/null 2>&1; }
transport_state() { timeout -k 1 5 "$py" "$here/jack_transport_state.py" 2>/dev/null; }
transport_is() { [[ "$(transport_state)" == "$1 "* ]]; }
transport_at() { [[ "$(transport_state)" == "Stopped $1" ]]; }
# Qtractor now and then drops a locate that follows a stop closely, as it does a stop.
locate() { # frame
  local attempt
  for attempt in 1 2 3; do
    jack_command locate "$1"
    wait_for 2 transport_at "$1" && return 0
  done
  return 1
}
play() { jack_command play; wait_for 5 transport_is Rolling; }
stop() { # Qtractor now and then takes a stop that follows a start closely as a hiccup.
  local attempt
  for attempt in 1 2 3; do
    jack_command stop
    wait_for 2 transport_is Stopped && return 0
  done
  return 1
}

# WM_NAME is the session's path, with " [modified]" while it has unsaved changes.
find_main() {
  main=$(xdotool search --onlyvisible --name 'quillane\.qtr' 2>/dev/null | head -1)
  [ -n "$main" ]
}
title() { xdo getwindowname "$main"; }
title_modified() { [[ "$(title)" == *"[modified]"* ]]; }
title_clean() { [[ "$(title)" != *"[modified]"* ]]; }
find_plugin_window() {
  pluginwin=$(xdotool search --onlyvisible --name '^Quillane - Song' 2>/dev/null | head -1)
  [ -n "$pluginwin" ]
}
click_main() { # x y in the main window's client area
  geometry "$main"
  xdo mousemove $((X + $1)) $((Y + $2)) click 1
}
start_qtractor() { # log-name
  host_log="$work/$1.log"
  LD_PRELOAD="$preload" qtractor "$session" >"$host_log" 2>&1 &
  qtractor_pid=$!
  wait_for 60 find_main || fail "Qtractor shows no window for the session (log: $host_log)"
  sleep 2
  host_alive || fail "Qtractor exited after showing the session (log: $host_log)"
  grep -q 'could not be started' "$host_log" && fail "Qtractor's engine does not start (log: $host_log)"
  return 0
}
open_plugin_window() {
  local attempt
  find_plugin_window && find_editor && return 0
  for attempt in 1 2; do
    geometry "$main"
    xdo mousemove $((X + plugin_item[0])) $((Y + plugin_item[1])) click --repeat 2 --delay 80 1
    wait_for 5 find_plugin_window && break
    sleep 0.5
  done
  find_plugin_window && find_editor || return 1
  xdo windowactivate --sync "$pluginwin" 2>/dev/null || true
  sleep 0.3
}
# A host-side edit that Qtractor records (Mute on, then off), so that Ctrl+S,
# which Qtractor ignores while nothing is modified, saves.
mark_modified_by_host() {
  click_main "${mute_button[@]}"; sleep 0.4
  click_main "${mute_button[@]}"; sleep 0.4
  wait_for 3 title_modified
}
# Qtractor's Exit has no key, so the window's close button, as a user would.
quit_qtractor() {
  geometry "$main"
  xdo mousemove $((X + W - 11)) $((Y - 10)) click 1
  wait_for 30 eval '! host_alive'
}
save() {
  local before
  before=$(stat -c %Y.%s "$session")
  xdo windowactivate --sync "$main"
  xdo key --clearmodifiers ctrl+s
  wait_for 10 eval '[ "$(stat -c %Y.%s "$session")" != "$before" ] && title_clean'
}

editor_shot() { # name: a screenshot of the framework's window alone
  geometry "$editorwin"
  import -window root -crop "${W}x${H}+${X}+${Y}" +repage "$out/$1.png" 2>/dev/null
}
playhead_x() { "$py" "$here/../lv2/editor_pixels.py" playhead "$1" 2>/dev/null; }

stage="open-session"
log "opening the session in Qtractor's window"
start_qtractor qtractor-first
shot 01-session-open

stage="open-plugin-window"
open_plugin_window || fail "double-clicking Quillane in the track's plug-in list shows no plug-in window"
park_pointer
sleep 1
shot 02-plugin-window
log "plug-in window $(printf 0x%x "$pluginwin"), the framework's window $editorwin at $EX,$EY"
for i in 0 1 2 3; do
  no_label "$out/02-plugin-window.png" $i || fail "the lane of the new session is not empty where the notes go"
done
title_clean || fault "the freshly opened session is already marked modified: \"$(title)\""

type_note() { # index text finishing-key screenshot-name
  find_plugin_window && find_editor || fail "the plug-in window is gone"
  xdo windowactivate --sync "$pluginwin" 2>/dev/null || true
  click_type "$@"
}
for i in 0 1 2; do
  stage="note-$((i + 1))"
  log "typing note $((i + 1)): \"${texts[$i]}\" and Return"
  name="0$((i + 3))-note-$((i + 1))"
  type_note $i "${texts[$i]}" Return "$name"
  host_alive || fail "Qtractor exited"
  shot "$name"
  has_text_label "$out/$name.png" $i || fault "no label with text after typing \"${texts[$i]}\" and Return"
  if [ $i -eq 0 ]; then
    # Nothing but the plug-in has changed, so a mark now is the plug-in's doing.
    # Qtractor hears of a plug-in's state:StateChanged only from its run(), and
    # runs no plug-in of an unmonitored track while stopped: the mark can come
    # at once only on a monitored track, and otherwise once the transport rolls.
    stage="modified"
    if ! wait_for 3 title_modified; then
      log "  not marked modified while stopped, as Qtractor runs no plug-in of this track then:"
      log "  playing for half a second, as a user would, so that the plug-in runs and its mark reaches Qtractor"
      locate 0 || fault "the transport does not locate to the start"
      play || fault "the transport does not start"
      sleep 0.5
      stop || fault "the transport does not stop"
      locate 0 || fault "the transport does not locate to the start"
      wait_for 3 title_modified \
        || fault "Qtractor does not mark the session modified after the first note, even once the plug-in has run (no state:StateChanged from it): \"$(title)\""
    fi
  fi
done

stage="escape"
log "typing a fourth note and pressing Escape"
type_note 3 "$dropped" Escape 06-escape
host_alive || fail "Qtractor exited"
shot 06-escape
find_plugin_window || fault "Escape closed the plug-in window"
band_as_empty "$out/06-escape.png" 3 || fault "the note dropped with Escape leaves a label or an open text box"

stage="save-and-quit"
if title_modified; then
  log "saving with Ctrl+S and closing Qtractor"
else
  log "Qtractor does not take the session as modified, so Ctrl+S would not save: Mute on and off first, then Ctrl+S and close"
  mark_modified_by_host || fail "Mute on and off does not mark the session modified either"
fi
save || fail "Ctrl+S does not save the session"
shot 07-saved
quit_qtractor || fail "Qtractor does not quit when its window is closed"
qtractor_pid=""

stage="saved-notes"
"$py" "$here/qtr_notes.py" expect "$session" "${texts[@]}" >"$work/saved-notes.log" 2>&1 \
  || fault "$(grep -A2 FAIL "$work/saved-notes.log" | tr '\n' ' ')"
sed 's/^/[qtractor]   /' "$work/saved-notes.log"

stage="reopen"
log "reopening the session and finding the notes in Quillane's window"
start_qtractor qtractor-reopened
open_plugin_window || fail "after reopening, double-clicking Quillane shows no plug-in window"
park_pointer
sleep 1
shot 08-reopened
for i in 0 1 2; do
  has_text_label "$out/08-reopened.png" $i || fault "no label for \"${texts[$i]}\" in the reopened plug-in"
done
# Not compared with the empty lane, as the Ardour check does: in Qtractor's
# narrower window the empty lane's hint text lies where the fourth note was.
no_label "$out/08-reopened.png" 3 || fault "a label shows where the dropped note was in the reopened plug-in"
title_clean || fault "the reopened session is marked modified before anything was done: \"$(title)\""

stage="playhead"
# From bar 28 beat 2 for about three bars. Follow is on, so the view keeps the
# playhead at one x and moves the ruler under it once the playhead is past the
# first bars: between two screenshots the playhead must move on through its bar
# by what the host played in the time between them (half a bar a second), which
# a playhead that stands, runs slow or jumps back by part of a bar does not, and
# it must never move left.
log "playing from bar 28 beat 2 and reading Quillane's playhead off screenshots"
locate "$bar28_beat2" || fault "the transport does not locate to bar 28 beat 2"
play || fault "the transport does not start"
xs=() phases=() times=()
for shot_index in 1 2 3 4 5 6 7 8 9 10; do
  sleep 0.5
  times+=("$(date +%s.%N)")
  editor_shot "09-playing-$shot_index"
  xs+=("$(playhead_x "$out/09-playing-$shot_index.png" || echo none)")
  phases+=("$("$py" "$here/bar_phase.py" "$out/09-playing-$shot_index.png" 2>/dev/null || echo none)")
done
stop || fault "the transport does not stop"
log "  playhead x while the host plays bars 28 to 31: ${xs[*]}"
log "  and how far into its bar: ${phases[*]}"
# Each step's error: the bar phase moved against what the host played, wrapped
# into -0.5 to 0.5 bar; more than half a beat either way is a fault.
off_steps=$(paste -d ' ' <(printf '%s\n' "${times[@]}") <(printf '%s\n' "${phases[@]}") | awk '
  $2 == "none" { bad++; next }
  NR > 1 && previous != "none" {
    error = ($2 - previous) - ($1 - time) * 0.5
    error -= int(error + (error < 0 ? -0.5 : 0.5))
    if (error > 0.125 || error < -0.125) bad++
  }
  { time = $1; previous = $2 }
  END { print bad + 0 }')
[ "$off_steps" -eq 0 ] \
  || fault "the playhead does not follow the host in $off_steps of the 10 screenshots (into its bar: ${phases[*]}; x: ${xs[*]})"
# A jump back by a whole bar keeps the phase; near the song's start, where the
# view cannot scroll back, it moves the playhead left.
backwards=0 previous=""
for x in "${xs[@]}"; do
  if [ "$x" != none ] && [ -n "$previous" ] && [ "$previous" != none ] \
     && awk -v a="$x" -v b="$previous" 'BEGIN { exit !(a < b - 2) }'; then
    backwards=$((backwards + 1))
  fi
  previous=$x
done
[ "$backwards" -eq 0 ] || fault "the playhead jumps back $backwards times while the host plays forward (x: ${xs[*]})"
# Without an edit, playing leaves the session as it was: the marks that come
# after rolling, above and below, are the plug-ins' doing.
title_clean || fault "playing alone marks the session modified: \"$(title)\""
grep -q '^position' "$QUILLANE_TIME_PROBE_LOG" || fault "the probe saw no time:Position while the host played"

stage="note-at-playhead"
# Qtractor runs no plug-in of an unmonitored track while stopped, so the host's
# position the plug-in can know is where it stopped; a locate after the stop
# would reach it only when playing resumes.
log "a note with \"+ Note @ playhead\" after playing from bar 28 beat 2 for a moment and stopping"
locate "$bar28_beat2" || fault "the transport does not locate to bar 28 beat 2"
play || fault "the transport does not start"
sleep 0.6
stop || fault "the transport does not stop"
stopped_frame=$(transport_state | awk '$1 == "Stopped" { print $2 }')
stopped_ppq=$(awk -v f="${stopped_frame:-0}" -v r="$rate" 'BEGIN { print f / r * 2 }')
log "  the host stopped at frame ${stopped_frame:-unknown}: quarter note $stopped_ppq"
sleep 0.5
find_plugin_window && find_editor || fail "the plug-in window is gone"
xdo windowactivate --sync "$pluginwin" 2>/dev/null || true
xdo mousemove $((EX + add_at_playhead[0])) $((EY + add_at_playhead[1])) click 1
sleep 0.6
xdo type --delay 40 "At playhead"
xdo key Return
park_pointer
shot 10-note-at-playhead
mark_modified_by_host || true
save || fault "Ctrl+S does not save the session"
"$py" "$here/qtr_notes.py" show "$session" >"$work/at-playhead.log" 2>&1 || true
sed 's/^/[qtractor]   /' "$work/at-playhead.log"
at=$(sed -n "s/.*'At playhead' at \([-0-9.e+]*\).*/\1/p" "$work/at-playhead.log")
if [ -z "$at" ]; then
  fault "no note \"At playhead\" in the saved session"
elif [ -z "$stopped_frame" ]; then
  fault "the JACK transport does not say where it stopped"
elif ! awk -v p="$at" -v want="$stopped_ppq" -v from="$bar28_beat2_ppq" 'BEGIN { exit !(p > want - 1 && p < want + 1 && p >= from) }'; then
  fault "\"+ Note @ playhead\" added at quarter note $at (bar $(awk -v p="$at" 'BEGIN { printf "%.2f", 1 + p / 4 }')) while the host stopped at quarter note $stopped_ppq, after playing from bar 28 beat 2"
else
  log "  \"+ Note @ playhead\" added at quarter note $at, where the host stopped"
fi

stage="window-cycles"
# Saving raised Qtractor's main window over the plug-in's, close button and all.
xdo windowactivate --sync "$pluginwin" 2>/dev/null || true
cycle_plugin_window "$cycles"
park_pointer
shot 11-after-cycles
log "Qtractor runs after $cycles cycles"

stage="modified-by-probe"
# The host's side of the modified mark: the probe, on the same track, sends a
# state:StateChanged from its run() in bar 41. Qtractor runs no plug-in of an
# unmonitored track while stopped, so the message goes out while playing.
log "playing bar 41, where the probe sends state:StateChanged"
title_clean || { save || fault "Ctrl+S does not save the session"; }
locate $((notify_bar * 4 * rate / 2)) || fault "the transport does not locate to bar $((notify_bar + 1))"
play || fault "the transport does not start"
sleep 1
stop || fault "the transport does not stop"
grep -q '^notify' "$QUILLANE_TIME_PROBE_LOG" || fault "the probe saw no position in bar $((notify_bar + 1)) and sent nothing"
wait_for 3 title_modified || fault "Qtractor does not mark the session modified on the probe's state:StateChanged either: \"$(title)\""
shot 12-modified-by-probe

stage="quit"
# Saved first, so that Qtractor does not ask about unsaved changes.
title_clean || save || fault "Ctrl+S does not save the session"
quit_qtractor || fault "Qtractor does not quit when its window is closed"
host_alive || qtractor_pid=""
"$py" "$here/qtr_notes.py" show "$session" | sed 's/^/[qtractor]   /' || true
log "time:Position objects the probe saw: $(grep -c '^position' "$QUILLANE_TIME_PROBE_LOG" || true) (in $QUILLANE_TIME_PROBE_LOG)"
grep -m1 "time:bar=Long:27 time:beat=Double:2 " "$QUILLANE_TIME_PROBE_LOG" | sed 's/^/[qtractor]   at bar 28 beat 2: /' || true

stage="monitored"
# On a monitored track Qtractor runs the plug-ins while stopped too, so a note
# typed then marks the session modified at once, with no roll of the transport.
log "the track monitored: a note typed while stopped marks the session modified at once"
"$py" - "$session" <<'PY' || fault "the saved session has no track to monitor"
import sys, xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
track = tree.getroot().find("tracks/track")
state = track.find("state")
if state is None:
    state = ET.SubElement(track, "state")
monitor = state.find("monitor")
if monitor is None:
    monitor = ET.SubElement(state, "monitor")
monitor.text = "1"
tree.write(sys.argv[1])
PY
start_qtractor qtractor-monitored
open_plugin_window || fail "on the monitored track, double-clicking Quillane shows no plug-in window"
park_pointer
sleep 1
# Qtractor itself marks a session with a monitored track modified as it opens.
if title_modified; then
  log "  Qtractor marks the session modified as it opens it with a monitored track: saving first"
  save || fault "Ctrl+S does not save the monitored session"
fi
sleep 1
title_clean || fault "the monitored session is marked modified again with nothing done: \"$(title)\""
type_note 3 "Monitored" Return 13-monitored-note
host_alive || fail "Qtractor exited"
shot 13-monitored-note
has_text_label "$out/13-monitored-note.png" 3 || fault "no label with text after typing \"Monitored\" and Return"
wait_for 3 title_modified \
  || fault "on a monitored track, a note typed while stopped does not mark the session modified: \"$(title)\""
transport_is Stopped || fault "the transport rolled: $(transport_state)"
shot 14-monitored-modified

stage="chart"
# The chart exports on a fresh session, as in Ardour's check: sections typed as
# text notes, chords in chord mode, then both exports through "More...".
log "the chart exports from a new session: sections and chords typed, ChordPro and PDF"
save || fault "Ctrl+S does not save the monitored session"
quit_qtractor || fault "Qtractor does not quit when its window is closed"
qtractor_pid=""
cp "$work/empty.qtr" "$session"
chart_tools_ready
# The chart's paper comes from the locale: A4 for Germany, whatever this machine's is.
LC_ALL= LC_PAPER=de_DE.UTF-8 start_qtractor qtractor-chart
app_pid=$qtractor_pid
open_plugin_window || fail "in the new session, double-clicking Quillane shows no plug-in window"
park_pointer
sleep 1
type_and_export_chart 15-chart 'pts (A4)'

summary
