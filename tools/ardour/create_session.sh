#!/usr/bin/env bash
# Runs create_session.lua into $QUILLANE_SESSION_DIR, logging to the file given.
# Ardour's headless recording now and then splits its take into two regions;
# that session is made again from nothing, up to three times in all.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
log="$1"
for attempt in 1 2 3; do
  rm -rf "$QUILLANE_SESSION_DIR"
  timeout 120 ardour7-lua "$here/create_session.lua" >"$log" 2>&1
  status=$?
  grep -q '^FAIL: recording made' "$log" || exit $status
  echo "the take came out in more than one region (attempt $attempt); making the session again"
done
exit 1
