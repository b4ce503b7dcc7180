# Sourced by the preview's menu and dialog checks (after xvfb-session.sh) and by
# tools/ardour/chart_check.sh: a fresh home, opening and ending the preview,
# finding windows by name, the "More..." menu's items, and the framework's native
# save and open dialogs (zenity's). They use the caller's $app_pid $ex $ey $step,
# shot, wait_for and fail (and the preview's $app $bundle $out $log).

visible_window() { # name: prints the id of the visible window with exactly that name
  local w
  for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do echo "$w"; return 0; done
  return 1
}
window_gone() { ! visible_window "$1" >/dev/null; }
shown() { found=$(visible_window "$1"); }
# Named apart from the host checks' geometry, which sources this file too.
window_box() { eval "$(xdotool getwindowgeometry --shell "$1")"; echo "$X $Y $WIDTH $HEIGHT"; }

# Clicks the "More..." button and the item that stands rows above the menu's last one.
more_item() { # rows from the bottom: 0 "Export MusicXML...", 1 "Export MIDI file...", 2 "Import MusicXML or MIDI...",
              # 3 "Export ChordPro...", 4 "Export chart (PDF)..."; [separators among them, 10 pixels each]
  local mx my mw mh item_y attempt
  # On a loaded machine a click on the button is now and then lost: again, twice.
  for attempt in 1 2 3; do
    xdotool mousemove $((ex + 480)) $((ey + 127)) click 1
    wait_for 5 shown menu && break
  done
  shown menu || fail "no menu from the More... button"
  read -r mx my mw mh < <(window_box "$found")
  item_y=$((my + mh - 14 - 22 * $1 - 10 * ${2:-0}))
  # The menu only takes a click on an item that the pointer has moved onto.
  xdotool mousemove $((mx + 60)) $((item_y - 4))
  sleep 0.2
  xdotool mousemove $((mx + 60)) "$item_y"
  sleep 0.2
  shot "$step-menu"
  xdotool click 1
  # On a loaded machine a menu now and then takes no click on its item: once more, the
  # pointer still on it.
  if ! wait_for 2 window_gone menu; then
    xdotool click 1
    wait_for 5 window_gone menu || fail "the menu stayed open"
  fi
}

# Answers the framework's native dialog (zenity's): a name for a save dialog, a
# path after Ctrl+L for an open dialog.
answer_dialog() { # title name-or-path
  wait_for 15 shown "$1" || fail "no \"$1\" dialog appeared"
  pgrep -x -P "$app_pid" zenity >/dev/null || fail "the \"$1\" dialog is not zenity's"
  xdotool windowfocus --sync "$found" 2>/dev/null || true
  sleep 0.8
  shot "$step-dialog"
  case "$1" in Import*) xdotool key --delay 100 ctrl+l; sleep 0.3 ;; esac
  xdotool key ctrl+a
  xdotool type --delay 20 "$2"
  sleep 0.3
  xdotool key Return
  wait_for 10 window_gone "$1" || { shot "$step-stuck"; fail "the \"$1\" dialog did not close"; }
}

# The flow's own display ($out), once the preview app ($app), the plug-in ($bundle)
# and the native dialogs' zenity are known to be there.
start_flow_display() {
  start_display "$out"
  unset WAYLAND_DISPLAY
  [ -x "$app" ] || fail "no preview app at $app"
  [ -d "$bundle" ] || fail "no bundle at $bundle"
  command -v zenity >/dev/null || fail "zenity is missing (tools/setup.sh installs it)"
}

# A fresh home in $home: the dialogs open in its ~/Documents, and the user's files stay untouched.
fresh_home() {
  home=$(mktemp -d)
  mkdir -p "$home/Documents" "$home/run"
  chmod 700 "$home/run"
  export HOME=$home XDG_RUNTIME_DIR=$home/run NO_AT_BRIDGE=1 GDK_BACKEND=x11
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME DBUS_SESSION_BUS_ADDRESS KDE_FULL_SESSION
}

# A fresh home for a flow on its own display, and the flow's end on exit: what the
# flow names in $before_flow_end (a command), the preview and its dialogs, the home
# and the display.
start_flow_home() {
  fresh_home
  app_pid=""
  trap 'eval "${before_flow_end:-}"; stop_app; rm -rf "$home"; end_session' EXIT
  trap 'fail "timed out"' TERM
}
shot() { import -window root "$out/$1.png"; }

app_gone() { ! kill -0 "$app_pid" 2>/dev/null; }
started() { grep -q "editor at" "$log" || app_gone; }

# Opens $app with $bundle on a project, logging to $log; sets $ex $ey (the editor
# on the screen) and $win (the host's window).
open_preview() { # project [more of the preview's options]
  "$app" "$bundle" --project "$1" "${@:2}" --window-at 0,0 --no-audio-device >"$log" 2>"$out/app.err" &
  app_pid=$!
  wait_for 20 started || fail "the preview did not open a window"
  grep -q "editor at" "$log" || fail "the preview exited at start: $(cat "$out/app.err")"
  read -r ex ey < <(sed -n 's/.*editor at \([0-9-]*\),\([0-9-]*\) .*/\1 \2/p' "$log")
  wait_for 5 shown "Quillane Preview - $(basename "$1")" || fail "no preview window on the screen"
  win=$found
}

# Ends the preview and the dialogs it started. end_session must not try again: a
# failed kill there would end the caller's trap early.
stop_app() {
  [ -n "$app_pid" ] || return 0
  local child
  for child in $(pgrep -P "$app_pid" || true); do kill "$child" 2>/dev/null || true; done
  kill "$app_pid" 2>/dev/null || true
  wait_for 5 app_gone || kill -9 "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
