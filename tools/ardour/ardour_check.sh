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
SKIP=77

log() { printf '[ardour] %s\n' "$*"; }
fail() { printf '[ardour] FAIL: %s\n' "$*"; exit 1; }

scanner=/usr/lib/ardour7/ardour-vst3-scanner
have_ardour() {
  local tool path
  for tool in ardour7-lua ardour7-export "$scanner"; do
    path=$(command -v "$tool") && [ -f "$path" ] && [ -x "$path" ] || return 1
  done
}

ensure_ardour() {
  have_ardour && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null && sudo -n true 2>/dev/null && sudo="sudo -n" || {
      log "SKIPPED: Ardour 7 is not installed and this user cannot install packages"; exit $SKIP; }
  fi
  log "installing Ardour from Debian's packages (takes a few minutes)"
  if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q ardour >"$work/apt.log" 2>&1; then
    $sudo apt-get update -q >>"$work/apt.log" 2>&1 || true
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q ardour >>"$work/apt.log" 2>&1 || {
      tail -5 "$work/apt.log"; log "SKIPPED: Ardour 7 cannot be installed on this machine (apt-get install ardour failed)"; exit $SKIP; }
  fi
  have_ardour || { log "SKIPPED: the installed ardour package lacks ardour7-lua, ardour7-export or $scanner"; exit $SKIP; }
}

rm -rf "$work"
mkdir -p "$work"
ensure_ardour
case "$bundle" in
  *.lv2|*.lv2/) format=LV2 binary="$bundle/libQuillane.so" installed=.lv2/Quillane.lv2 ;;
  *) format=VST3 binary="$bundle/Contents/x86_64-linux/Quillane.so" installed=.vst3/Quillane.vst3 ;;
esac
[ -f "$binary" ] || fail "no plug-in binary in $bundle"
bundle=$(cd "$bundle" && pwd)
log "checking the $format bundle $bundle"

# A private home: Ardour finds exactly this build's bundle in ~/.vst3 or ~/.lv2
# and keeps its configuration and plug-in cache away from the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
unset LV2_PATH
mkdir -p "$HOME/$(dirname "$installed")"
cp -r "$bundle" "$HOME/$installed"
# Ardour stamps its scan cache with whole seconds and takes a cache that is not
# newer than the bundle as stale (the Lua tool then finds no plug-in at all).
find "$HOME/$installed" -exec touch -h -d '1 minute ago' {} +
export QUILLANE_SESSION_DIR="$work/session" QUILLANE_SESSION_NAME="quillane"
# An LV2 plug-in is found by its URI, a VST3 one by its name.
export QUILLANE_PLUGIN_TYPE="$format"
[ "$format" = LV2 ] && export QUILLANE_PLUGIN_ID="urn:veldmoor:quillane" || export QUILLANE_PLUGIN_ID="Quillane"
py=/usr/bin/python3
[ -x "$py" ] || py=python3

run() { # log-name command...
  local name=$1; shift
  local status=0
  timeout 120 "$@" >"$work/$name.log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    cat "$work/$name.log"
    fail "$name exited with status $status (log: $work/$name.log)"
  fi
  grep -E '^(Quillane|recorded|played|planted|render|.*notes as planted|.*recognised)' "$work/$name.log" | sed 's/^/[ardour]   /' || true
}

# Ardour reads LV2 bundles through lilv as it starts; only VST3 has a scanner.
if [ "$format" = VST3 ]; then
  log "scanning $HOME/$installed as Ardour does"
  run scan env LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -v "$HOME/$installed"
  grep -q "Found Plugin: Quillane" "$work/scan.log" || fail "the scanner does not find Quillane"
  if grep -iE '\[(warning|error)\]' "$work/scan.log"; then fail "the scanner warns about the bundle"; fi
  [ "$(grep -c -- '- bus: 0 count: 2' "$work/scan.log")" -eq 2 ] || fail "the scanner does not see one stereo input and one stereo output bus"
fi

log "creating the session and recording a test signal on the track"
run create ardour7-lua "$here/create_session.lua"
grep -q '^created' "$work/create.log" || fail "session creation did not finish"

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
