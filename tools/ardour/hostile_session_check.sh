#!/usr/bin/env bash
# Reopens, in Ardour 7 headless, sessions whose saved Quillane state is one of the
# hostile blobs of tools/hostile/make_corpus.py (entities, a DOCTYPE, deep
# nesting). For each, in a copy of a session made with the plug-in on a track:
# the blob is written as the plug-in's state, Ardour opens the session, finds the
# plug-in there and active, saves it again and exits normally; the state it saved
# holds what the corpus says. A refused state leaves the new instance's notes as
# they were, none, and the plug-in writes that empty state on the save; a sound
# blob written the same way comes back with its notes.
#
# Usage: hostile_session_check.sh path/to/Quillane.vst3|path/to/Quillane.lv2 CORPUS [work-dir]
# Installs Ardour from Debian's packages when it is missing. Exits 77 (skipped)
# only when Ardour cannot be installed; any failed case exits 1, one line a case.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { sed -n '2,13p' "$0"; exit 2; }
work="${3:-${TMPDIR:-/tmp}/quillane-ardour-hostile}"
tag=ardour-hostile
source "$here/ardour_common.sh"
[ -f "$2/cases.tsv" ] || fail "no corpus in $2 (tools/hostile/make_corpus.py writes it)"
corpus=$(cd "$2" && pwd)
# A restore that hangs fails its case instead of the test; one that allocates
# without bound meets the address-space limit instead of the shared machine's memory.
CASE_SECONDS=30
HOST_MEMORY_KIB=$((4 << 20))

rm -rf "$work"
mkdir -p "$work"
ensure_ardour
use_bundle "$1"
scan_bundle

log "creating a session with Quillane on a track"
export QUILLANE_SESSION_DIR="$work/session" QUILLANE_SESSION_NAME="quillane"
run create bash "$here/create_session.sh" "$work/create-session.log"
grep -q '^created' "$work/create-session.log" || fail "session creation did not finish"

reopen() { # case-folder: Ardour opens its session, bounded in time and memory
  ulimit -c 0
  ulimit -v $HOST_MEMORY_KIB
  QUILLANE_SESSION_DIR="$1/session" timeout -k 5 $CASE_SECONDS ardour7-lua "$here/hostile_reopen.lua"
}

failed=() hostile=0 sound=0
while IFS=$'\t' read -r group name file expected _; do
  [ "$group" = state ] || continue
  folder="$work/cases/$name"
  mkdir -p "$folder"
  cp -r "$QUILLANE_SESSION_DIR" "$folder/session"
  session="$folder/session/$QUILLANE_SESSION_NAME"
  "$py" "$here/session_state.py" put "$session.ardour" "$corpus/$file" >"$folder/put.log" 2>&1 \
    || fail "$name: cannot write the blob into the session: $(tail -n 1 "$folder/put.log")"

  started=$SECONDS status=0
  (reopen "$folder") >"$folder/ardour.log" 2>&1 || status=$?
  took="$((SECONDS - started)) s"
  problem=""
  if [ $status -eq 124 ] || [ $status -eq 137 ]; then
    problem="Ardour did not finish within $CASE_SECONDS s: it hangs"
  elif [ $status -gt 128 ]; then
    problem="Ardour ended on signal $((status - 128)) ($(kill -l $((status - 128)) 2>/dev/null || echo ?))"
  elif [ $status -ne 0 ]; then
    problem="Ardour exited with status $status: $(grep -m1 '^FAIL' "$folder/ardour.log" || tail -n 1 "$folder/ardour.log")"
  elif ! grep -q '^resaved' "$folder/ardour.log"; then
    problem="Ardour exited before saving the session again"
  elif ! "$py" "$here/session_state.py" restored "$(dirname "$session")/resaved.ardour" \
      "$corpus/$file" "${expected#items:}" >"$folder/state.log" 2>&1; then
    problem=$(sed 's/^FAIL: //' "$folder/state.log" | tr -s ' \n' '  ')
  fi

  if [ -n "$problem" ]; then
    log "  FAIL $name ($took): $problem (log: $folder/ardour.log)"
    failed+=("$name")
  else
    log "  ok   $name ($took): $(sed 's/^.*: //' "$folder/state.log")"
  fi
  [ -n "${expected#items:}" ] && sound=$((sound + 1)) || hostile=$((hostile + 1))
done <"$corpus/cases.tsv"

# Without both kinds the check could pass by restoring nothing, or by refusing nothing.
[ $hostile -gt 0 ] && [ $sound -gt 0 ] || fail "the corpus holds $hostile hostile and $sound sound state blobs"
[ ${#failed[@]} -eq 0 ] || fail "${#failed[@]} of $((hostile + sound)) cases: ${failed[*]}"
log "PASS: $hostile hostile and $sound sound states reopened"
