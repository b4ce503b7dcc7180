#!/usr/bin/env bash
# Reads the built LV2 bundle with Debian's LV2 tools: lv2ls lists the URI, lv2info
# shows the name, the vendor, two audio inputs, two audio outputs and the X11 UI,
# no port carries MIDI, and serdi parses every Turtle file of the bundle cleanly.
#
# Usage: QUILLANE_VERSION=<the build's project version> bundle_check.sh <Quillane.lv2> <uri> <work-dir>
set -euo pipefail
check=lv2-bundle
work="$3"
uri="$2"
version="${QUILLANE_VERSION:?the project version of the build, which CMake passes}"
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/lv2-common.sh"
need lilv-utils lv2ls lv2info
need serdi serdi
private_bundle "$1"

listed=$(lv2ls)
[ "$listed" = "$uri" ] || fail "lv2ls lists \"$listed\", expected only $uri"
log "lv2ls: $listed"

lv2info "$uri" >"$work/lv2info.txt" 2>&1 || { cat "$work/lv2info.txt"; fail "lv2info cannot read $uri"; }
grep -q "^	Name: *Quillane$" "$work/lv2info.txt" || fail "lv2info shows no name Quillane"
grep -q "^	Author: *Veldmoor$" "$work/lv2info.txt" || fail "lv2info shows no author Veldmoor"
grep -q "^			Class: *http://lv2plug.in/ns/extensions/ui#X11UI$" "$work/lv2info.txt" || fail "lv2info shows no X11 UI"

# One line per port: its index and its types, from lv2info's port blocks.
awk '/^	Port [0-9]+:/ { if (port != "") print port, types; port = $2; types = "" }
     /^		(Type:)? +http/ { types = types " " $NF }
     END { if (port != "") print port, types }' "$work/lv2info.txt" >"$work/ports.txt"
audio_in=$(grep "lv2core#AudioPort" "$work/ports.txt" | grep -c "lv2core#InputPort" || true)
audio_out=$(grep "lv2core#AudioPort" "$work/ports.txt" | grep -c "lv2core#OutputPort" || true)
[ "$audio_in" -eq 2 ] && [ "$audio_out" -eq 2 ] || { cat "$work/ports.txt"; fail "$audio_in audio inputs and $audio_out audio outputs, expected 2 and 2"; }
log "lv2info: Quillane by Veldmoor, $audio_in audio inputs, $audio_out audio outputs, $(wc -l <"$work/ports.txt") ports in all, an X11 UI"

status=0
for ttl in "$bundle"/*.ttl; do
  serdi -i turtle -o ntriples -b "file://$ttl" "$ttl" >"$work/$(basename "$ttl").nt" 2>"$work/serdi.err" || status=$?
  [ "$status" -eq 0 ] && [ ! -s "$work/serdi.err" ] || { cat "$work/serdi.err"; fail "serdi does not parse $(basename "$ttl") cleanly"; }
  [ -s "$work/$(basename "$ttl").nt" ] || fail "$(basename "$ttl") holds no statements"
  log "serdi: $(basename "$ttl"), $(wc -l <"$work/$(basename "$ttl").nt") statements"
done

if grep -h "MidiEvent" "$work"/*.nt; then fail "a port carries MIDI"; fi
grep -qF "<http://usefulinc.com/ns/doap#revision> \"$version\"" "$work/dsp.ttl.nt" || fail "the bundle does not name version $version"
log "no MIDI ports, version $version"

# An empty link is the Turtle file's own address: tools would show the bundle's path
# as the maintainer's homepage or e-mail.
if grep -hF ' <> .' "$work"/*.nt; then fail "a statement links to the Turtle file itself"; fi
log "no empty links"
log "PASS"
