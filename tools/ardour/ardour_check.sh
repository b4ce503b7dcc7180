#!/usr/bin/env bash
# Runs Quillane in Ardour 7, headless: scans the bundle, creates a session with
# the plug-in on a stereo track, records a test signal on that track, restores a
# known set of notes, plays, saves, closes and reopens the session, checks the
# notes, and checks that a render with the plug-in equals one without it. Then
# plays a known chord progression into an instance that listens and checks the
# chords it wrote.
#
# Usage: ardour_check.sh [path/to/Quillane.vst3 | path/to/Quillane.lv2] [work-dir]
# The bundle's suffix picks the plug-in format.
# Installs Ardour from Debian's packages when it is missing. Exits 77 (skipped)
# only when Ardour cannot be installed; any other problem exits 1.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bundle="${1:-$HOME/.vst3/Quillane.vst3}"
work="${2:-${TMPDIR:-/tmp}/quillane-ardour}"
source "$here/ardour_common.sh"

rm -rf "$work"
mkdir -p "$work"
ensure_ardour
use_bundle "$bundle"
export QUILLANE_SESSION_DIR="$work/session" QUILLANE_SESSION_NAME="quillane"

scan_bundle
if [ "$format" = VST3 ]; then
  if grep -iE '\[(warning|error)\]' "$work/scan.log"; then fail "the scanner warns about the bundle"; fi
  [ "$(grep -c -- '- bus: 0 count: 2' "$work/scan.log")" -eq 2 ] || fail "the scanner does not see one stereo input and one stereo output bus"
fi

log "creating the session and recording a test signal on the track"
run create bash "$here/create_session.sh" "$work/create-session.log"
grep -q '^created' "$work/create-session.log" || fail "session creation did not finish"

session="$QUILLANE_SESSION_DIR/$QUILLANE_SESSION_NAME"
run plant "$py" "$here/session_state.py" plant "$session.ardour"

log "loading the planted state, playing, saving, closing and reopening"
run reopen ardour7-lua "$here/reopen_session.lua"
grep -q '^reopened' "$work/reopen.log" || fail "reopening did not finish"
run state-played "$py" "$here/session_state.py" expect "$QUILLANE_SESSION_DIR/played.ardour"
run state-reopened "$py" "$here/session_state.py" expect "$QUILLANE_SESSION_DIR/reopened.ardour"

log "rendering with and without Quillane"
run export-with ardour7-export -b float -o "$work/with.wav" "$QUILLANE_SESSION_DIR" reopened
# Ardour's export tool itself now and then aborts on a corrupted heap as it starts
# to export a session with no plug-in at all (about 1 run in 7 on 2 cores; never
# seen with Quillane in the session). Only that render, and only such an abort, is
# tried again.
for attempt in 1 2 3; do
  status=0
  timeout 120 ardour7-export -b float -o "$work/without.wav" "$QUILLANE_SESSION_DIR" without \
    >"$work/export-without.log" 2>&1 || status=$?
  [ $status -eq 134 ] && [ $attempt -lt 3 ] || break
  log "  Ardour's export tool aborted on the session without Quillane: $(tail -c 120 "$work/export-without.log" | tr '\n' ' '); again"
done
[ $status -eq 0 ] || { cat "$work/export-without.log"; fail "export-without exited with status $status (log: $work/export-without.log)"; }
sources=("$QUILLANE_SESSION_DIR"/interchange/*/audiofiles/*%L.wav)
[ -f "${sources[0]}" ] || fail "the recording left no audio file in the session"
run audio "$py" "$here/session_state.py" audio "$work/with.wav" "$work/without.wav" \
  "${sources[0]}" "${sources[0]/\%L.wav/%R.wav}"

log "listening: a known progression played into an instance that listens from its creation"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts"
cp "$here/chord_progression_dsp.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
listened="$work/listening"
run listen env QUILLANE_LISTEN=1 QUILLANE_SESSION_DIR="$listened" ardour7-lua "$here/listen_session.lua"
grep -q '^listened' "$work/listen.log" || fail "the listening session did not finish"
# One chord a bar, then N.C. once the progression has ended.
run chords "$py" "$here/session_state.py" chords "$listened/listened.ardour" C@0 G@4 Am@8 F@12 N.C.@16

log "PASS"
