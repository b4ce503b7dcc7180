# Shared by the checks that use Quillane in Ardour 7's own window (sourced after
# tools/gui-check-common.sh): Ardour installed when missing, a private home with
# exactly the bundle under test, a session made headless with Quillane on a
# stereo track, the virtual display, and Ardour started on the session with the
# plug-in's window found and opened from the mixer strip.
#
# The caller sets $here (this folder), $bundle (a .vst3 or .lv2 bundle), $work
# and $out, and calls prepare_session: then the session is made and the display
# runs.

scanner=/usr/lib/ardour7/ardour-vst3-scanner
py=/usr/bin/python3
[ -x "$py" ] || py=python3

skip() { log "SKIPPED: $*"; exit $SKIP; }

have_ardour() { command -v ardour && command -v ardour7-lua && [ -x "$scanner" ]; } >/dev/null
ensure_ardour() {
  have_ardour && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null || skip "Ardour 7 is not installed and this user cannot install packages"
    sudo="sudo -n"
  fi
  log "installing Ardour from Debian's packages (takes a few minutes)"
  { DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q ardour \
    || { $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q ardour; }
  } >"$work/apt.log" 2>&1 || skip "Ardour 7 cannot be installed on this machine (apt-get install ardour failed)"
  have_ardour || skip "the installed ardour package lacks ardour, ardour7-lua or $scanner"
}

ardour_pid="" host_log=""
host_alive() { kill -0 "$ardour_pid" 2>/dev/null; }
cleanup() {
  [ -n "$ardour_pid" ] && kill "$ardour_pid" 2>/dev/null || true
  stop_display
}
trap cleanup EXIT

prepare_session() {
  rm -rf "$work" "$out"
  mkdir -p "$work" "$out"
  ensure_ardour
  for tool in Xvfb openbox xdotool xwininfo xprop import convert compare; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
  done
  # An LV2 plug-in is found by its URI, a VST3 one by its name (create_session.lua).
  case "$bundle" in
    *.lv2|*.lv2/) format=LV2 binary=libQuillane.so installed=.lv2/Quillane.lv2 ;;
    *) format=VST3 binary=Contents/x86_64-linux/Quillane.so installed=.vst3/Quillane.vst3 ;;
  esac
  [ -f "$bundle/$binary" ] || fail "no plug-in binary in $bundle"
  bundle=$(cd "$bundle" && pwd)
  export QUILLANE_PLUGIN_TYPE="$format"
  [ "$format" = LV2 ] && export QUILLANE_PLUGIN_ID="urn:veldmoor:quillane" || export QUILLANE_PLUGIN_ID="Quillane"

  # A private home with exactly this build's bundle. Ardour changes its working
  # directory to the home, so every path it is given is absolute.
  private_home
  export GDK_BACKEND=x11
  unset LV2_PATH
  mkdir -p "$HOME/$(dirname "$installed")" "$XDG_CONFIG_HOME/ardour7"
  cp -r "$bundle" "$HOME/$installed"
  # Ardour takes a scan cache that is not newer than the bundle as stale.
  find "$HOME/$installed" -exec touch -h -d '1 minute ago' {} +

  # What the first-run wizard leaves behind (it ignores a session named on the
  # command line), with the dummy backend listed and chosen as the engine that
  # the session was made with, so Ardour opens the session without a dialog.
  touch "$XDG_CONFIG_HOME/ardour7/.a7"
  cat >"$XDG_CONFIG_HOME/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Sine Wave" input-device="" output-device="" sample-rate="48000" buffer-size="512" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

  export QUILLANE_SESSION_DIR="$work/session" QUILLANE_SESSION_NAME="quillane"
  session="$QUILLANE_SESSION_DIR/$QUILLANE_SESSION_NAME.ardour"

  stage="create-session"
  log "creating the session with the $format Quillane on a stereo track, headless"
  # Ardour reads LV2 bundles as it starts, VST3 ones from its scanner's cache.
  [ "$format" = LV2 ] || LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" "$HOME/$installed" >"$work/scan.log" 2>&1 \
    || fail "the VST3 scanner fails (log: $work/scan.log)"
  bash "$here/create_session.sh" "$work/create.log" && grep -q '^created' "$work/create.log" \
    || fail "the session cannot be created (log: $work/create.log)"

  stage="display"
  start_display
  log "display $DISPLAY with openbox"
}

# The track's take becomes a rendered piano (piano_take.py): chords to listen to.
# The recorded test signal is two sines at frequencies the backend picks afresh each
# time, chords one time and none the next.
lay_piano_take() {
  local soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2
  stage="piano-take"
  for tool in fluidsynth sox soxi; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
  done
  [ -f "$soundfont" ] || fail "$soundfont is missing (tools/setup.sh installs it)"
  "$py" "$here/piano_take.py" "$session" "$soundfont" "$work" >"$work/piano-take.log" 2>&1 \
    || fail "the piano take cannot be laid on the track: $(tail -3 "$work/piano-take.log" | tr '\n' ' ')"
  log "$(cat "$work/piano-take.log")"
}

find_main() {
  main=$(xdotool search --onlyvisible --name '^\*?quillane - Ardour$' 2>/dev/null | head -1)
  [ -n "$main" ]
}
title_modified() { [[ "$(xdo getwindowname "$main")" == \** ]]; }
title_clean() { [[ "$(xdo getwindowname "$main")" != \** ]]; }
find_plugin_window() {
  pluginwin=$(xdotool search --onlyvisible --name '^Test: Quillane' 2>/dev/null | head -1)
  [ -n "$pluginwin" ]
}

start_ardour() { # log-name
  host_log="$work/$1.log"
  ardour "$session" >"$host_log" 2>&1 &
  ardour_pid=$!
  wait_for 120 find_main || fail "Ardour shows no window for the session (log: $host_log)"
  # Let the session finish loading before the clicks start.
  sleep 3
  host_alive || fail "Ardour exited after showing the session (log: $host_log)"
}

# Offsets in the main window of the Mix button (from the right edge) and of the
# first processor of the track's mixer strip, which is Quillane.
show_mixer() {
  geometry "$main"
  xdo mousemove $((X + W - 22)) $((Y + 72)) click 1
  sleep 1.5
  geometry "$main"
  strip_x=$((X + 330)) strip_y=$((Y + 207))
}
open_plugin_window() {
  local attempt
  # Ardour reopens the plug-in windows that were open when the session was saved.
  find_plugin_window && find_editor && return 0
  for attempt in 1 2; do
    # A double-click on the processor shows its window.
    xdo mousemove "$strip_x" "$strip_y" click --repeat 2 --delay 60 1
    wait_for 5 find_plugin_window && break
    sleep 0.5
  done
  find_plugin_window && find_editor
}

# Pixels of one colour on a screenshot, in rows of the framework's window.
editor_pixels() { # screenshot colour [first-row rows]
  geometry "$editorwin"
  convert "$1" -crop "${W}x${4:-$H}+${X}+$((Y + ${3:-0}))" +repage -fuzz 8% \
    -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:
}
marker_pixels() { editor_pixels "$1" '#e5484d'; }
# Chord texts are white on the lane, under the ruler; the empty lane's hint is grey.
chord_pixels() { editor_pixels "$1" '#ffffff' 25 70; }
