#!/usr/bin/env bash
# Opens the built LV2 bundle's editor in jalv's GTK host, which embeds the X11 UI,
# on a JACK server with the dummy backend whose transport jack_transport drives as
# timebase master, and reads the playhead off screenshots of the window: it stands
# at 2 quarter notes after a locate to 2 seconds at 60 beats a minute and at 4 at
# 120, moves while the transport plays, and stands still when it stops.
#
# Usage: jalv_gui_check.sh <Quillane.lv2> <uri> <work-dir> <screenshot-dir>
set -euo pipefail
check=jalv-gui
work="$3"
uri="$2"
shots="$4"
rm -rf "$work" && mkdir -p "$work" "$shots"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lv2-common.sh"
[ -n "${DISPLAY:-}" ] || skip "no X display (run it through tools/virtual-display.sh)"
need jackd2 jackd jack_wait jack_transport
need jalv jalv.gtk3
need xdotool xdotool
need imagemagick import convert
private_bundle "$1"
py=/usr/bin/python3
[ -x "$py" ] || py=python3
start_jack 256
transport_open

timeout 300 jalv.gtk3 -n quillane "$uri" </dev/null >"$work/jalv.log" 2>&1 &
jalv_pid=$!
stop_all() { kill "$jalv_pid" 2>/dev/null || true; stop_jack; }
trap stop_all EXIT

window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^Quillane$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  kill -0 "$jalv_pid" 2>/dev/null || { cat "$work/jalv.log"; fail "jalv.gtk3 quit before it showed a window"; }
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/jalv.log"; fail "jalv.gtk3 shows no window named Quillane"; }
eval "$(xdotool getwindowgeometry --shell "$window")"
log "jalv.gtk3 shows the editor in a window of ${WIDTH} x ${HEIGHT}"

shot() { # name: a screenshot of the window, kept for a person to look at
  import -window "$window" "$shots/lv2-jalv-$1.png"
  echo "$shots/lv2-jalv-$1.png"
}
same_lane() { "$py" "$here/editor_pixels.py" same "$1" "$2"; }

# The editor repaints on a timer and the host passes changes on at its next block:
# a reading counts once two screenshots half a second apart agree.
settled() { # name: the x of the playhead once it stands still
  local previous="" x=""
  for _ in $(seq 20); do
    sleep 0.5
    x=$("$py" "$here/editor_pixels.py" playhead "$(shot "$1")") || x=""
    [ -n "$x" ] && [ "$x" = "$previous" ] && { echo "$x"; return 0; }
    previous=$x
  done
  fail "the playhead does not settle for $1 (last read: ${x:-none})"
}

transport tempo 60
transport locate 96000
at60=$(settled locate-60bpm)
transport tempo 120
transport locate 96000
at120=$(settled locate-120bpm)
"$py" - "$at60" "$at120" <<'PY' || fail "the playhead stands at x $at60 at 60 and at x $at120 at 120 beats a minute"
import sys
at60, at120 = map(float, sys.argv[1:])
sys.exit(0 if at60 >= 20 and abs(at120 - 2 * at60) <= 1.5 else 1)
PY
log "after a locate to 2 seconds the playhead stands at x $at60 at 60 and at x $at120 at 120 beats a minute"

transport play
moved=""
for try in 1 2 3; do
  sleep 0.5
  first=$(shot playing-1)
  sleep 1
  second=$(shot playing-2)
  same_lane "$first" "$second" || { moved=1; break; }
done
[ -n "$moved" ] || fail "the lane stands still while the transport plays"
transport stop
settled stopped >/dev/null
log "the lane moves while the transport plays and stands still once it stops"

kill "$jalv_pid"
status=0
wait "$jalv_pid" || status=$?
[ "$status" -eq 0 ] || { cat "$work/jalv.log"; fail "jalv.gtk3 exited with status $status"; }
if grep -iE 'error|critical|assert' "$work/jalv.log"; then fail "jalv.gtk3 reported problems (log: $work/jalv.log)"; fi
log "screenshots in $shots/lv2-jalv-*.png"
log "PASS"
