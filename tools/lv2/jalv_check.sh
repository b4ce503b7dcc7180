#!/usr/bin/env bash
# Runs the built LV2 bundle in jalv, Debian's console LV2 host, without a UI, on a
# JACK server with the dummy backend: it loads, shows its ports to JACK, runs for a
# few seconds through a rolling and stopping transport, and quits with no error.
#
# Usage: jalv_check.sh <Quillane.lv2> <uri> <work-dir>
set -euo pipefail
check=jalv
work="$3"
uri="$2"
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/lv2-common.sh"
need jackd2 jackd jack_wait jack_lsp jack_connect jack_transport
need jalv jalv
private_bundle "$1"
start_jack 256
transport_open
transport tempo 96

# jalv reads commands from its input and quits when the input ends.
mkfifo "$work/commands"
timeout 60 jalv -n quillane "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 4>"$work/commands"

for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^quillane:' && break; sleep 0.1; done
ports=$(jack_lsp 2>/dev/null | grep '^quillane:' || true)
[ "$(grep -c 'quillane:audio_in_' <<<"$ports")" -eq 2 ] && [ "$(grep -c 'quillane:audio_out_' <<<"$ports")" -eq 2 ] \
  || { echo "$ports"; cat "$work/jalv.log"; fail "jalv shows JACK no two audio inputs and two audio outputs"; }
jack_connect system:capture_1 quillane:audio_in_1 && jack_connect system:capture_2 quillane:audio_in_2
jack_connect quillane:audio_out_1 system:playback_1 && jack_connect quillane:audio_out_2 system:playback_2
log "jalv loaded $uri: $(tr '\n' ' ' <<<"$ports")"

transport play
sleep 2
transport stop
sleep 1
transport locate 48000
sleep 0.5

exec 4>&-
status=0
wait "$jalv_pid" || status=$?
[ "$status" -eq 0 ] || { cat "$work/jalv.log"; fail "jalv exited with status $status"; }
if grep -iE 'error|warning|assert' "$work/jalv.log"; then fail "jalv reported problems (log: $work/jalv.log)"; fi
grep -q "^Block length: 256 frames" "$work/jalv.log" || { cat "$work/jalv.log"; fail "jalv did not run on the server's blocks"; }
log "ran 3.5 seconds in blocks of 256 frames through play, stop and locate; jalv quit cleanly"
log "PASS"
