# Shared by the LV2 host checks (sourced): messages, Debian's packages installed on
# first use, a private copy of the bundle, and a JACK server on the dummy backend.
# The caller sets $check (its name) and $work (an empty folder of its own).

SKIP=77
log() { printf '[%s] %s\n' "$check" "$*"; }
fail() { printf '[%s] FAIL: %s\n' "$check" "$*"; exit 1; }
skip() { printf '[%s] SKIPPED: %s\n' "$check" "$*"; exit $SKIP; }

# need <package> <command>...: installs the package when one of its commands is
# missing; skips the check when that cannot be done.
need() {
  local package=$1 command missing="" sudo=""
  shift
  for command in "$@"; do command -v "$command" >/dev/null || missing=1; done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null && sudo="sudo -n" || skip "$package is not installed and this user cannot install packages"
  fi
  log "installing $package from Debian's packages"
  local apt=(env DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=300 -y -q)
  "${apt[@]}" install "$package" >"$work/apt-$package.log" 2>&1 \
    || { "${apt[@]}" update >>"$work/apt-$package.log" 2>&1; "${apt[@]}" install "$package" >>"$work/apt-$package.log" 2>&1; } \
    || { tail -3 "$work/apt-$package.log"; skip "$package cannot be installed on this machine"; }
  for command in "$@"; do command -v "$command" >/dev/null || skip "the $package package has no $command"; done
}

# private_bundle <bundle>: copies the bundle into $work/lv2 and points LV2_PATH at
# that folder alone, so the LV2 tools see this build's bundle and no other.
private_bundle() {
  [ -f "$1/manifest.ttl" ] && [ -f "$1/libQuillane.so" ] || fail "no LV2 bundle at $1"
  mkdir -p "$work/lv2"
  cp -r "$1" "$work/lv2/Quillane.lv2"
  export LV2_PATH="$work/lv2"
  bundle="$work/lv2/Quillane.lv2"
}

# start_jack <period>: a JACK server of this check's own on the dummy backend.
start_jack() {
  export JACK_DEFAULT_SERVER="quillane-$check-$$"
  # No real-time scheduling or locked memory: a CI runner may grant neither. The
  # time limit ends a server that a killed check could not stop.
  timeout 600 jackd -n "$JACK_DEFAULT_SERVER" --no-realtime --no-mlock -d dummy -r 48000 -p "$1" >"$work/jackd.log" 2>&1 &
  jack_pid=$!
  # A write to a helper that quit fails the check instead of killing it unstopped.
  trap '' PIPE
  # A check with a clean-up of its own stops the server there.
  [ -n "$(trap -p EXIT)" ] || trap stop_jack EXIT
  jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >/dev/null 2>&1 || { cat "$work/jackd.log"; fail "the JACK server does not start"; }
}

stop_jack() {
  if [ -n "${transport_pid:-}" ]; then
    exec 3>&-
    # jack_transport does not always quit at the end of its input, nor on the
    # TERM that timeout passes on; an orphan would keep ctest waiting for ever.
    pkill -KILL -P "$transport_pid" 2>/dev/null || true
    kill "$transport_pid" 2>/dev/null || true
    wait "$transport_pid" 2>/dev/null || true
  fi
  transport_pid=""
  if [ -n "${jack_pid:-}" ]; then
    kill "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
  fi
  jack_pid=""
}

# transport_open: a jack_transport fed from a FIFO, so that it stays the timebase
# master (the source of bars and beats) while the check runs.
transport_open() {
  mkfifo "$work/transport"
  timeout 600 jack_transport -s "$JACK_DEFAULT_SERVER" <"$work/transport" >"$work/transport.log" 2>&1 &
  transport_pid=$!
  exec 3>"$work/transport"
  transport master
}

# transport <command>: one jack_transport command (play, stop, locate FRAME, tempo BPM).
transport() {
  sleep 0.1
  kill -0 "$transport_pid" 2>/dev/null || { cat "$work/transport.log"; fail "jack_transport quit"; }
  echo "$*" >&3
}
