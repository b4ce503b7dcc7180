# Shared by the checks that use Quillane in a host's own window (sourced): a
# private home, a virtual display with a window manager, the plug-in's window
# found, opened and closed, the lane's labels read off screenshots, and the
# stages that fail. Each stage leaves a screenshot.
#
# The caller sets $check (its name in messages), $work (an empty folder of its
# own), $out (the screenshot folder), $host (the host's name) and host_log (its
# log, once it runs), and defines host_alive, find_plugin_window (which sets
# $pluginwin) and open_plugin_window.

log() { printf '[%s] %s\n' "$check" "$*"; }

started=$SECONDS
stage="setup"
failures=()
shot() { import -window root "$out/$1.png" 2>/dev/null || true; }
# A fault that leaves the rest of the run meaningful is noted and the run goes on,
# so one run shows every stage that fails.
fault() {
  log "FAIL ($stage): $*"
  failures+=("$stage: $*")
  shot "FAILED-$stage"
}
fail() {
  fault "$@"
  if [ -n "${host_log:-}" ] && [ -f "$host_log" ]; then
    log "from $host_log:"
    { grep -A3 'X Window System error' "$host_log" || tail -5 "$host_log"; } | sed "s/^/[$check]   /"
  fi
  summary
}
summary() {
  log "took $((SECONDS - started)) s"
  if [ ${#failures[@]} -gt 0 ]; then
    log "FAILED stages:"
    printf "[$check]   %s\n" "${failures[@]}"
    log "screenshots in $out"
    exit 1
  fi
  log "PASS (screenshots in $out)"
  exit 0
}

# Polls a command ten times a second until it succeeds or the seconds run out.
wait_for() { # seconds command...
  local polls=$(($1 * 10)); shift
  until "$@"; do ((polls-- > 0)) || return 1; sleep 0.1; done
}
# xdotool waits forever for some events; nothing here may hang the run.
xdo() { timeout 10 xdotool "$@"; }

# A private home, where the host writes its configuration, caches and recent files.
private_home() {
  home="$work/home"
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
  export XDG_RUNTIME_DIR="$home/run" NO_AT_BRIDGE=1
  unset XDG_DATA_HOME XDG_STATE_HOME DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# Xvfb with openbox, as a desktop has a window manager; stop_display ends both.
xvfb_pid="" wm_pid=""
start_display() {
  Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp -noreset 9>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 20 test -s "$work/display" || fail "Xvfb does not start (log: $work/xvfb.log)"
  export DISPLAY=":$(head -1 "$work/display")"
  openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  wait_for 20 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || fail "openbox does not start (log: $work/openbox.log)"
}
stop_display() {
  local pid
  for pid in "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
}

# The client area of a window on the screen: X Y W H.
geometry() {
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/{print "X="$4} /Absolute upper-left Y/{print "Y="$4}
                                    /Width:/{print "W="$2} /Height:/{print "H="$2}')"
}
# The framework's window inside the host's plug-in window, the innermost one at
# least 300 pixels wide: its id and EX EY on the screen.
find_editor() {
  local found
  found=$(xwininfo -id "$pluginwin" -tree | awk '$NF ~ /^[+]-?[0-9]+[+]-?[0-9]+$/ {
      split($(NF-1), g, /[x+]/); split($NF, a, "+"); if (g[1] >= 300) { id = $1; x = a[2]; y = a[3] } }
    END { if (x != "") print id, x, y }')
  [ -n "$found" ] || return 1
  read -r editorwin EX EY <<<"$found"
}
plugin_window_gone() { ! find_plugin_window; }
close_plugin_window() {
  # The close button on the right of openbox's title bar.
  geometry "$pluginwin"
  xdo mousemove $((X + W - 11)) $((Y - 10)) click 1
  wait_for 5 plugin_window_gone
}
# Keeps the pointer off the lane so that no hover shows in a screenshot.
park_pointer() { xdo mousemove 5 995; sleep 0.4; }

# Where the X focus is, by name: xdotool's plain getwindowfocus reports the
# top-level client, so the focused window itself comes from -f.
focus_owner() {
  local focus
  focus=$(xdo getwindowfocus -f 2>/dev/null || echo 0)
  if [ "$focus" -eq $((editorwin)) ]; then
    echo "the framework's window $editorwin"
  elif [ "$focus" -eq "$pluginwin" ]; then
    printf "%s's plug-in window 0x%x, which holds the framework's\n" "$host" "$pluginwin"
  else
    printf '0x%x (%s)\n' "$focus" "$(xdo getwindowname "$focus" 2>/dev/null || echo "no name")"
  fi
}

# The notes typed into the lane, each with a space; the fourth is dropped with Escape.
texts=("Verse one" "Chorus two" "Bridge three")
dropped="Dropped note"
# Where they go, in the editor's pixels: on the empty lane, under the ruler band,
# far enough apart that no label covers the next click.
lane_x=(60 310 560 790)
lane_y=46

# Clicks the empty lane where note index goes, types its text and the finishing key
# (Return or Escape), and leaves screenshot-name-clicked of the moment after the click.
click_type() { # note-index text finishing-key screenshot-name
  xdo mousemove $((EX + lane_x[$1])) $((EY + lane_y)) click 1
  sleep 0.6
  shot "$4-clicked"
  log "  X focus 0.6 s after the click: $(focus_owner)"
  xdo type --delay 40 "$2"
  xdo key "$3"
  park_pointer
}

# The width of a note's label: the pixels in the note label's fill colour (the
# lane painter's 0xff4fa3ff) along a row through the labels' band, from the click
# to the widest a label can be. A label without text is 40 pixels wide.
label_width() { # screenshot note-index
  convert "$1" -crop "236x1+$((EX + lane_x[$2] - 4))+$((EY + 39))" +repage -fuzz 8% \
    -fill black +opaque '#4fa3ff' -fill white -opaque '#4fa3ff' -format '%[fx:round(mean*w)]' info:
}
has_text_label() { [ "$(label_width "$1" "$2")" -ge 48 ]; }
no_label() { [ "$(label_width "$1" "$2")" -le 2 ]; }
# Whether the labels' band at a note's place looks as in the empty lane (the
# screenshot 02-plugin-window), with neither a label nor an open text box there.
band_as_empty() { # screenshot note-index
  # Clipped to the editor, whose right edge the last note's band runs past.
  local width=236 editor_w diff area
  editor_w=$(xwininfo -id "$editorwin" 2>/dev/null | awk '/Width:/ { print $2 }' || true)
  [ -n "$editor_w" ] && [ $((editor_w - lane_x[$2] + 4)) -lt $width ] && width=$((editor_w - lane_x[$2] + 4))
  area="${width}x24+$((EX + lane_x[$2] - 4))+$((EY + 34))"
  convert "$1" -crop "$area" +repage "$work/band.png"
  convert "$out/02-plugin-window.png" -crop "$area" +repage "$work/band-empty.png"
  diff=$(compare -metric AE -fuzz 12% "$work/band.png" "$work/band-empty.png" null: 2>&1 || true)
  [ "$diff" -le 20 ] 2>/dev/null
}
# The three notes typed, each with its label, and nothing where the fourth was dropped.
expect_notes_on_lane() { # screenshot where-it-was-taken
  local i
  for i in 0 1 2; do
    has_text_label "$1" $i || fault "no label for \"${texts[$i]}\" $2"
  done
  band_as_empty "$1" 3 || fault "something shows where the dropped note was $2"
}

# Closes and opens the plug-in's window, a random moment apart, with the host
# alive after each step.
cycle_plugin_window() { # cycles
  local cycle
  log "closing and opening the plug-in window $1 times"
  for ((cycle = 1; cycle <= $1; cycle++)); do
    close_plugin_window || fail "cycle $cycle: the close button does not close the plug-in window"
    sleep "0.$((RANDOM % 5 + 1))"
    host_alive || fail "$host exited after closing the plug-in window in cycle $cycle"
    open_plugin_window || { host_alive || fail "$host exited while opening the plug-in window in cycle $cycle"
                            fail "cycle $cycle: the plug-in window does not open"; }
    sleep "0.$((RANDOM % 5 + 1))"
    host_alive || fail "$host exited after opening the plug-in window in cycle $cycle"
  done
}
