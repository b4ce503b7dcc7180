# Shared by the headless Ardour checks (sourced): Ardour 7 from Debian's packages,
# a private home that holds exactly the bundle under test, and runs of Ardour's
# tools that end the check when they fail. The caller sets $work, an existing
# folder for logs, and may set $tag, the name its log lines start with.
SKIP=77
tag="${tag:-ardour}"
# Lines of a run's log that are shown in the check's own log.
shown='^(Quillane|recorded|played|planted|render|.*notes as planted|.*recognised)'

log() { printf '[%s] %s\n' "$tag" "$*"; }
fail() { printf '[%s] FAIL: %s\n' "$tag" "$*"; exit 1; }

scanner=/usr/lib/ardour7/ardour-vst3-scanner
have_ardour() {
  local tool path
  for tool in ardour7-lua ardour7-export "$scanner"; do
    path=$(command -v "$tool") && [ -f "$path" ] && [ -x "$path" ] || return 1
  done
}

# Installs Ardour when it is missing; exits 77 (skipped) only when that is impossible.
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

# use_bundle BUNDLE: the bundle's suffix picks the format. Sets $format, $bundle
# (absolute) and $installed (its place in the home), and makes a private home
# where Ardour finds exactly this bundle in ~/.vst3 or ~/.lv2 and keeps its
# configuration and plug-in cache away from the user's.
use_bundle() {
  local binary
  bundle=$1
  case "$bundle" in
    *.lv2|*.lv2/) format=LV2 binary="$bundle/libQuillane.so" installed=.lv2/Quillane.lv2 ;;
    *) format=VST3 binary="$bundle/Contents/x86_64-linux/Quillane.so" installed=.vst3/Quillane.vst3 ;;
  esac
  [ -f "$binary" ] || fail "no plug-in binary in $bundle"
  bundle=$(cd "$bundle" && pwd)
  log "checking the $format bundle $bundle"

  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
  unset LV2_PATH
  mkdir -p "$HOME/$(dirname "$installed")"
  cp -r "$bundle" "$HOME/$installed"
  # Ardour stamps its scan cache with whole seconds and takes a cache that is not
  # newer than the bundle as stale (the Lua tool then finds no plug-in at all).
  find "$HOME/$installed" -exec touch -h -d '1 minute ago' {} +
  # An LV2 plug-in is found by its URI, a VST3 one by its name.
  export QUILLANE_PLUGIN_TYPE="$format"
  [ "$format" = LV2 ] && export QUILLANE_PLUGIN_ID="urn:veldmoor:quillane" || export QUILLANE_PLUGIN_ID="Quillane"
}

# Ardour reads LV2 bundles through lilv as it starts, and VST3 ones only from the
# cache its scanner writes, which the scan leaves in $work/scan.log too.
scan_bundle() {
  [ "$format" = VST3 ] || return 0
  log "scanning $HOME/$installed as Ardour does"
  run scan env LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -v "$HOME/$installed"
  grep -q "Found Plugin: Quillane" "$work/scan.log" || fail "the scanner does not find Quillane"
}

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
  grep -E "$shown" "$work/$name.log" | sed "s/^/[$tag]   /" || true
}
