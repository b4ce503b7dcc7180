#!/usr/bin/env bash
# Runs a test signal through the built LV2 bundle with lilv's lv2apply, a host that
# offers only audio and control ports and no features, and checks that the output
# equals the input bit for bit. lv2apply always runs blocks of one frame.
#
# Usage: lv2apply_check.sh <Quillane.lv2> <uri> <work-dir>
set -euo pipefail
check=lv2apply
work="$3"
uri="$2"
rm -rf "$work" && mkdir -p "$work"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lv2-common.sh"
need lilv-utils lv2apply
private_bundle "$1"
py=/usr/bin/python3
[ -x "$py" ] || py=python3

"$py" "$here/wav_compare.py" write "$work/in.wav" 24000
status=0
timeout 120 lv2apply -i "$work/in.wav" -o "$work/out.wav" "$uri" >"$work/lv2apply.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/lv2apply.log"; fail "lv2apply exited with status $status"; }
[ ! -s "$work/lv2apply.log" ] || { cat "$work/lv2apply.log"; fail "lv2apply reported problems"; }
result=$("$py" "$here/wav_compare.py" same "$work/in.wav" "$work/out.wav") || { echo "$result"; fail "the output is not the input"; }
log "lv2apply, blocks of one frame: $result"
log "PASS"
