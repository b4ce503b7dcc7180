#!/usr/bin/env bash
# Without a loadable bundle the preview says why on stderr and exits non-zero.
# No display, so that no alert waits for a click.
set -uo pipefail
app=$1
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/Empty.vst3/Contents"

check() { # bundle expected-message
  local err rc
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$app" "$1" 2>&1 >/dev/null); rc=$?
  [ $rc -ne 0 ] || { echo "FAIL: exit code 0 for $1" >&2; exit 1; }
  echo "$err" | grep -qF "$2" || { echo "FAIL: for $1 expected \"$2\", got: $err" >&2; exit 1; }
  echo "ok: $1 -> exit $rc: $(echo "$err" | grep -F "$2")"
}

check "$dir/Missing.vst3" "no plug-in at $dir/Missing.vst3"
check "$dir/Empty.vst3" "holds no VST3 plug-in"
