#!/usr/bin/env bash
# Installs what tools/package.sh made as a musician would and uses it.
#   deb:     dpkg -i (apt-get install -f for its dependencies), then lv2ls lists the
#            plug-in from /usr/lib/lv2, the VST3 validator passes on
#            /usr/lib/vst3/Quillane.vst3, headless Ardour finds and loads that VST3
#            with nothing in ~/.vst3, and quillane-preview starts from its desktop
#            entry's command on a virtual display; dpkg -P then leaves none of the
#            package's files behind. The package is removed on failure too.
#   archive: the checksum holds, the archive is unpacked into a fresh home's ~/.vst3
#            and ~/.lv2 as its INSTALL.txt says, and lv2ls, the validator and headless
#            Ardour find it there.
#
# Usage: package_check.sh deb|archive <dist-dir> <work-dir>
# Exits 77 (skipped) when dpkg is missing, or for the package when this user cannot
# install packages or Quillane is installed already.
set -euo pipefail
mode=$1 dist=$(cd "$2" && pwd) work=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tag="package-$mode"
rm -rf "$work" && mkdir -p "$work"
source "$root/tools/ardour/ardour_common.sh"
skip() { log "SKIPPED: $*"; exit $SKIP; }
uri=urn:veldmoor:quillane
# The validator tools/setup.sh built, found before the check's fresh home hides it.
export QUILLANE_VALIDATOR="${QUILLANE_VALIDATOR:-${QUILLANE_CACHE:-$HOME/.cache/quillane}/vst3sdk-build/bin/Release/validator}"

command -v dpkg >/dev/null || skip "no dpkg on this machine"
command -v lv2ls >/dev/null || skip "no lv2ls (lilv-utils) on this machine"
version=$(sed -n 's/^Version: //p' <(dpkg-deb -f "$dist"/quillane_*_amd64.deb 2>/dev/null) || true)
[ -n "$version" ] || fail "no quillane_<version>_amd64.deb in $dist"

validate() { # bundle
  bash "$root/tools/host-check/run-validator.sh" "$1" >"$work/validator.log" 2>&1 \
    || { cat "$work/validator.log"; fail "the validator fails on $1"; }
  log "validator: $(grep -E '^Result:' "$work/validator.log")"
}

lv2_lists() { # folder
  local listed
  listed=$(LV2_PATH="$1" lv2ls)
  [ "$(grep -cx "$uri" <<<"$listed")" -eq 1 ] || fail "lv2ls with LV2_PATH=$1 lists $uri not once: $listed"
  log "lv2ls with LV2_PATH=$1 lists $uri ($(wc -l <<<"$listed") plug-ins in all)"
}

# A fresh home: nothing in ~/.vst3 or ~/.lv2, Ardour's settings and cache apart.
fresh_home() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
  unset LV2_PATH VST3_PATH
  mkdir -p "$HOME/.vst3" "$HOME/.lv2"
}

if [ "$mode" = archive ]; then
  name="quillane-$version-linux-x86_64"
  (cd "$dist" && sha256sum -c "$name.tar.gz.sha256") >"$work/sha256.log" 2>&1 \
    || { cat "$work/sha256.log"; fail "the checksum does not match $name.tar.gz"; }
  log "checksum: $(cat "$work/sha256.log")"
  fresh_home
  tar -C "$work" -xzf "$dist/$name.tar.gz"
  grep -q "$version" "$work/$name/INSTALL.txt" || fail "INSTALL.txt names no version $version"
  # The install commands exactly as INSTALL.txt gives them, run from the unpacked folder.
  sed -n '/^Install for your user/,/^Hosts/{/^  /p}' "$work/$name/INSTALL.txt" | sed 's/^  //' >"$work/install.sh"
  [ "$(grep -c . "$work/install.sh")" -ge 3 ] || { cat "$work/install.sh"; fail "INSTALL.txt gives no install commands"; }
  (cd "$work/$name" && bash -eu "$work/install.sh") || fail "INSTALL.txt's commands fail"
  log "installed as INSTALL.txt says: $(tr '\n' ';' <"$work/install.sh")"
  [ -f "$HOME/.vst3/Quillane.vst3/Contents/x86_64-linux/Quillane.so" ] || fail "no VST3 in ~/.vst3 after the install"
  lv2_lists "$HOME/.lv2"
  validate "$HOME/.vst3/Quillane.vst3"
  ensure_ardour
  # Ardour takes a scan cache that is not a whole second newer than the bundle as
  # stale; a bundle copied a moment ago would then not be found at all.
  find "$HOME/.vst3/Quillane.vst3" -exec touch -h -d '1 minute ago' {} +
  log "Ardour: scanning ~/.vst3/Quillane.vst3 from the archive and loading Quillane"
  export QUILLANE_PLUGIN_TYPE=VST3 QUILLANE_PLUGIN_ID=Quillane
  export QUILLANE_SESSION_DIR="$work/session" QUILLANE_SESSION_NAME=quillane
  run scan env LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -v "$HOME/.vst3/Quillane.vst3"
  grep -q "Found Plugin: Quillane" "$work/scan.log" || fail "Ardour's scanner does not find Quillane in ~/.vst3"
  run create ardour7-lua "$root/tools/ardour/create_session.lua"
  grep -q '^created' "$work/create.log" || fail "Ardour did not create the session with Quillane from ~/.vst3"
  log "PASS"
  exit 0
fi

[ "$mode" = deb ] || fail "usage: package_check.sh deb|archive <dist-dir> <work-dir>"
deb=$(ls "$dist"/quillane_"$version"_amd64.deb)
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null && sudo -n true 2>/dev/null && sudo="sudo -n" || skip "this user cannot install packages"
fi
if dpkg-query -W -f '${Status}' quillane 2>/dev/null | grep -q "installed"; then
  skip "the quillane package is installed on this machine already; this check would remove it"
fi
for f in /usr/lib/vst3/Quillane.vst3 /usr/lib/lv2/Quillane.lv2 /usr/bin/quillane-preview; do
  [ ! -e "$f" ] || fail "$f is there without the package"
done
ensure_ardour

# dpkg waits for no one: another check's apt-get may hold the lock for a while.
dpkg_locked() { # command...
  local i
  for i in $(seq 60); do
    "$@" >"$work/dpkg.log" 2>&1 && return 0
    grep -qi "lock" "$work/dpkg.log" || return 1
    sleep 5
  done
  return 1
}
apt=(env DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=300 -y -q)
remove() { dpkg_locked $sudo dpkg -P quillane || cat "$work/dpkg.log"; }
trap remove EXIT

log "installing $deb"
if ! dpkg_locked $sudo dpkg -i "$deb"; then
  grep -q "dependency problems" "$work/dpkg.log" || { cat "$work/dpkg.log"; fail "dpkg -i fails"; }
  log "dpkg -i leaves dependencies missing; apt-get install -f"
  "${apt[@]}" install -f >"$work/apt-f.log" 2>&1 || { tail -n 20 "$work/apt-f.log"; fail "apt-get install -f fails"; }
fi
dpkg-query -W -f '${Status} ${Version}\n' quillane | grep -qx "install ok installed $version" \
  || fail "the package is not installed: $(dpkg-query -W -f '${Status} ${Version}' quillane)"
dpkg -L quillane | sort >"$work/files.txt"
log "installed $(wc -l <"$work/files.txt") paths"

lv2_lists /usr/lib/lv2
validate /usr/lib/vst3/Quillane.vst3

fresh_home
log "Ardour with nothing in ~/.vst3: scanning /usr/lib/vst3/Quillane.vst3 and loading Quillane"
export QUILLANE_PLUGIN_TYPE=VST3 QUILLANE_PLUGIN_ID=Quillane
export QUILLANE_SESSION_DIR="$work/session" QUILLANE_SESSION_NAME=quillane
run scan env LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -v /usr/lib/vst3/Quillane.vst3
grep -q "Found Plugin: Quillane" "$work/scan.log" || fail "Ardour's scanner does not find Quillane in /usr/lib/vst3"
[ -z "$(ls -A "$HOME/.vst3")" ] || fail "something is in ~/.vst3"
run create ardour7-lua "$root/tools/ardour/create_session.lua"
grep -q '^created' "$work/create.log" || fail "Ardour did not create the session with Quillane"

# The desktop entry's command, its field codes dropped, on a virtual display.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/quillane-preview.desktop | sed 's/ *%[fFuUik]//g')
[ -n "$exec_line" ] || fail "the desktop entry has no Exec"
log "starting the desktop entry's command: $exec_line"
cat >"$work/preview.sh" <<EOF
set -u
$exec_line >"$work/preview.log" 2>&1 &
app=\$!
for i in \$(seq 100); do
  window=\$(xdotool search --name "Quillane Preview" 2>/dev/null | head -n 1)
  [ -n "\$window" ] && break
  kill -0 \$app 2>/dev/null || break
  sleep 0.2
done
[ -n "\${window:-}" ] || { kill \$app 2>/dev/null; echo "no window"; exit 1; }
echo "window \$window"
xdotool windowactivate --sync "\$window" 2>/dev/null || true
xdotool key --window "\$window" ctrl+q
for i in \$(seq 50); do kill -0 \$app 2>/dev/null || break; sleep 0.2; done
if kill -0 \$app 2>/dev/null; then kill \$app; echo "still running after Ctrl+Q"; exit 1; fi
wait \$app
EOF
bash "$root/tools/virtual-display.sh" bash "$work/preview.sh" >"$work/preview-run.log" 2>&1 \
  || { cat "$work/preview-run.log" "$work/preview.log"; fail "quillane-preview did not open and close its window"; }
grep -q "hosting Quillane $version from /usr/lib/vst3/Quillane.vst3" "$work/preview.log" \
  || { cat "$work/preview.log"; fail "quillane-preview does not host the installed bundle"; }
log "quillane-preview: $(grep -o "hosting Quillane.*Quillane.vst3" "$work/preview.log"), $(head -n 1 "$work/preview-run.log"), closed with Ctrl+Q"

trap - EXIT
dpkg_locked $sudo dpkg -P quillane || { cat "$work/dpkg.log"; fail "dpkg -P fails"; }
left=()
while read -r path; do
  # Folders shared with other packages (/usr/lib/vst3 ...) may stay; the package's own may not.
  [ -e "$path" ] || [ -L "$path" ] || continue
  [ -d "$path" ] && [[ "$path" != *[Qq]uillane* ]] && continue
  left+=("$path")
done <"$work/files.txt"
[ ${#left[@]} -eq 0 ] || fail "dpkg -P leaves behind: ${left[*]}"
log "dpkg -P leaves none of its files behind"
log "PASS"
