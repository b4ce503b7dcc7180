# Sourced by the preview's window tests: starts a private X display so that no
# other test's windows overlap ours, and ends it (and the app) on exit.
xvfb_pid=""
app_pid=""

end_session() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  return 0
}
trap end_session EXIT

start_display() { # dir
  local fifo="$1/displayfd"
  rm -f "$fifo"; mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >"$1/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local n
  read -r -t 20 n <"$fifo" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$n"
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs a command until it succeeds or the seconds run out.
wait_for() { # seconds command...
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
