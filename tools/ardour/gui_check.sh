#!/usr/bin/env bash
# Uses Quillane in the graphical Ardour 7 as a musician would, on a private
# virtual display with a window manager (Xvfb and openbox), driven by xdotool:
# creates the session with the plug-in headless, opens it in Ardour's window,
# types three notes into one instance and drops a fourth with Escape, checks
# that Ardour marks the session modified, saves and quits, reopens and finds the
# notes, switches on "Listen for chords", plays the track with Ardour's Space
# key, finds the recognised chords on the lane and undoes the pass, then closes
# and opens the plug-in's window 100 times with Ardour still running. Every
# stage leaves a screenshot in the output folder.
#
# Usage: gui_check.sh [path/to/Quillane.vst3] [work-dir] [screenshot-dir]
# Installs Ardour from Debian's packages when it is missing and exits 77
# (skipped) only when that is impossible. Any failure exits 1 and names its stage.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bundle="${1:-$HOME/.vst3/Quillane.vst3}"
work="${2:-${TMPDIR:-/tmp}/quillane-ardour-gui}"
out="${3:-$work/screenshots}"
cycles="${QUILLANE_GUI_CYCLES:-100}"
SKIP=77

scanner=/usr/lib/ardour7/ardour-vst3-scanner
py=/usr/bin/python3
[ -x "$py" ] || py=python3

# The notes typed into the lane, each with a space; the fourth is dropped with Escape.
texts=("Verse one" "Chorus two" "Bridge three")
dropped="Dropped note"
# Where they go, in the editor's pixels: on the empty lane, under the ruler band,
# far enough apart that no label covers the next click.
lane_x=(60 310 560 790)
lane_y=46

log() { printf '[ardour-gui] %s\n' "$*"; }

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
  if [ -n "${ardour_log:-}" ]; then
    log "from $ardour_log:"
    { grep -A3 'X Window System error' "$ardour_log" || tail -5 "$ardour_log"; } | sed 's/^/[ardour-gui]   /'
  fi
  summary
}
summary() {
  if [ ${#failures[@]} -gt 0 ]; then
    log "FAILED stages:"
    printf '[ardour-gui]   %s\n' "${failures[@]}"
    log "screenshots in $out"
    exit 1
  fi
  log "PASS (screenshots in $out)"
  exit 0
}
skip() { log "SKIPPED: $*"; exit $SKIP; }

# Polls a command ten times a second until it succeeds or the seconds run out.
wait_for() { # seconds command...
  local polls=$(($1 * 10)); shift
  until "$@"; do ((polls-- > 0)) || return 1; sleep 0.1; done
}
# xdotool waits forever for some events; nothing here may hang the run.
xdo() { timeout 10 xdotool "$@"; }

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

xvfb_pid="" wm_pid="" ardour_pid="" ardour_log=""
cleanup() {
  local pid
  for pid in "$ardour_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT

rm -rf "$work" "$out"
mkdir -p "$work" "$out"
ensure_ardour
for tool in Xvfb openbox xdotool xwininfo xprop import convert compare; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
done
[ -f "$bundle/Contents/x86_64-linux/Quillane.so" ] || fail "no plug-in binary in $bundle"
bundle=$(cd "$bundle" && pwd)

# A private home with exactly this build's bundle. Ardour changes its working
# directory to the home, so every path it is given is absolute.
home="$work/home"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/run" NO_AT_BRIDGE=1 GDK_BACKEND=x11
unset XDG_DATA_HOME XDG_STATE_HOME DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
mkdir -p "$HOME/.vst3" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/ardour7"
chmod 700 "$XDG_RUNTIME_DIR"
cp -r "$bundle" "$HOME/.vst3/Quillane.vst3"
# Ardour takes a scan cache that is not newer than the bundle as stale.
find "$HOME/.vst3" -exec touch -h -d '1 minute ago' {} +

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
log "scanning the bundle and creating the session with Quillane on a stereo track, headless"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" "$HOME/.vst3/Quillane.vst3" >"$work/scan.log" 2>&1 \
  || fail "the VST3 scanner fails (log: $work/scan.log)"
timeout 120 ardour7-lua "$here/create_session.lua" >"$work/create.log" 2>&1 && grep -q '^created' "$work/create.log" \
  || fail "the session cannot be created (log: $work/create.log)"

stage="display"
Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp -noreset 9>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 20 test -s "$work/display" || fail "Xvfb does not start (log: $work/xvfb.log)"
export DISPLAY=":$(head -1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
wait_for 20 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || fail "openbox does not start (log: $work/openbox.log)"
log "display $DISPLAY with openbox"

ardour_alive() { kill -0 "$ardour_pid" 2>/dev/null; }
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
plugin_window_gone() { ! find_plugin_window; }

# The client area of a window on the screen: X Y W H.
geometry() {
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/{print "X="$4} /Absolute upper-left Y/{print "Y="$4}
                                    /Width:/{print "W="$2} /Height:/{print "H="$2}')"
}
# The framework's window inside Ardour's plug-in window: its id and EX EY on the screen.
find_editor() {
  local found
  found=$(xwininfo -id "$pluginwin" -tree | awk '$NF ~ /^[+]-?[0-9]+[+]-?[0-9]+$/ {
      split($(NF-1), g, /[x+]/); split($NF, a, "+"); if (g[1] >= 300) { id = $1; x = a[2]; y = a[3] } }
    END { if (x != "") print id, x, y }')
  [ -n "$found" ] || return 1
  read -r editorwin EX EY <<<"$found"
}

start_ardour() { # log-name
  ardour_log="$work/$1.log"
  ardour "$session" >"$ardour_log" 2>&1 &
  ardour_pid=$!
  wait_for 120 find_main || fail "Ardour shows no window for the session (log: $ardour_log)"
  # Let the session finish loading before the clicks start.
  sleep 3
  ardour_alive || fail "Ardour exited after showing the session (log: $ardour_log)"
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
close_plugin_window() {
  # The close button on the right of openbox's title bar.
  geometry "$pluginwin"
  xdo mousemove $((X + W - 11)) $((Y - 10)) click 1
  wait_for 5 plugin_window_gone
}
# Keeps the pointer off the lane so that no hover shows in a screenshot.
park_pointer() { xdo mousemove 5 995; sleep 0.4; }

# The width of a note's label: the pixels in the note label's fill colour (the
# lane painter's 0xff4fa3ff) along a row through the labels' band, from the click
# to the widest a label can be. A label without text is 40 pixels wide.
label_width() { # screenshot note-index
  convert "$1" -crop "236x1+$((EX + lane_x[$2] - 4))+$((EY + 39))" +repage -fuzz 8% \
    -fill black +opaque '#4fa3ff' -fill white -opaque '#4fa3ff' -format '%[fx:round(mean*w)]' info:
}
has_text_label() { [ "$(label_width "$1" "$2")" -ge 48 ]; }
no_label() { [ "$(label_width "$1" "$2")" -le 2 ]; }
# Whether the labels' band at a note's place looks as in the empty lane, with
# neither a label nor an open text box there.
band_as_empty() { # screenshot note-index
  local area="236x24+$((EX + lane_x[$2] - 4))+$((EY + 34))" diff
  convert "$1" -crop "$area" +repage "$work/band.png"
  convert "$out/02-plugin-window.png" -crop "$area" +repage "$work/band-empty.png"
  diff=$(compare -metric AE -fuzz 12% "$work/band.png" "$work/band-empty.png" null: 2>&1 || true)
  [ "$diff" -le 20 ] 2>/dev/null
}

stage="open-session"
log "opening the session in Ardour's window"
start_ardour ardour-first
shot 01-session-open

stage="open-plugin-window"
show_mixer
open_plugin_window || fail "double-clicking Quillane in the mixer strip shows no plug-in window"
park_pointer
# A freshly shown window gets a moment before the first click.
sleep 1
shot 02-plugin-window
log "plug-in window $(printf 0x%x "$pluginwin"), the framework's window $editorwin at $EX,$EY"
for i in 0 1 2 3; do
  no_label "$out/02-plugin-window.png" $i || fail "the lane of the new session is not empty where the notes go"
done
title_clean || fault "the freshly opened session is already marked modified"

type_note() { # index text finishing-key screenshot-name
  find_plugin_window && find_editor || fail "the plug-in window is gone"
  xdo mousemove $((EX + lane_x[$1])) $((EY + lane_y)) click 1
  sleep 0.6
  shot "$4-clicked"
  # For the log: the keys go to the framework's window directly when it has the X
  # focus, and through Ardour's embedding when Ardour's plug-in window has it.
  local focus
  focus=$(xdo getwindowfocus 2>/dev/null || echo 0)
  if [ "$focus" -eq $((editorwin)) ]; then
    log "  X focus: the framework's window"
  elif [ "$focus" -eq "$pluginwin" ]; then
    log "  X focus: Ardour's plug-in window"
  else
    log "  X focus: $(printf '0x%x' "$focus") ($(xdo getwindowname "$focus" 2>/dev/null || echo "no name"))"
  fi
  xdo type --delay 40 "$2"
  xdo key "$3"
  park_pointer
}
for i in 0 1 2; do
  stage="note-$((i + 1))"
  log "typing note $((i + 1)): \"${texts[$i]}\" and Return"
  name="0$((i + 3))-note-$((i + 1))"
  type_note $i "${texts[$i]}" Return "$name"
  ardour_alive || fail "Ardour exited"
  find_plugin_window || fail "the plug-in window closed"
  shot "$name"
  if ! has_text_label "$out/$name.png" $i; then
    if band_as_empty "$out/$name-clicked.png" $i; then
      fault "no text box 0.6 s after the click on the lane, so \"${texts[$i]}\" went nowhere"
    else
      fault "no label with text after typing \"${texts[$i]}\" and Return: the text box did not take the typing"
    fi
  fi
  if [ $i -eq 0 ]; then
    # Nothing but the plug-in has changed yet, so a mark now is the plug-in's doing.
    stage="modified"
    wait_for 3 title_modified || fault "Ardour's title does not mark the session modified after the first note: \"$(xdo getwindowname "$main")\""
    shot 03-modified
  fi
done

stage="escape"
log "typing a fourth note and pressing Escape"
type_note 3 "$dropped" Escape 06-escape
ardour_alive || fail "Ardour exited"
shot 06-escape
if find_plugin_window; then
  band_as_empty "$out/06-escape.png" 3 || fault "the note dropped with Escape leaves a label or an open text box"
else
  fault "Escape closed the plug-in window"
fi
stage="modified"
title_modified || fault "after all the edits Ardour's title does not mark the session modified"

stage="save-and-quit"
log "saving with Ctrl+S and quitting with Ctrl+Q"
before=$(stat -c %y "$session")
xdo windowactivate --sync "$main"
xdo key --clearmodifiers ctrl+s
wait_for 10 eval '[ "$(stat -c %y "$session")" != "$before" ]' || fail "Ctrl+S does not save the session"
wait_for 5 title_clean || fault "the title still marks the session modified after saving"
shot 07-saved
xdo key --clearmodifiers ctrl+q
wait_for 60 eval '! ardour_alive' || fail "Ardour does not quit on Ctrl+Q"
ardour_pid=""

stage="saved-notes"
"$py" "$here/gui_notes.py" "$session" "${texts[@]}" >"$work/saved-notes.log" 2>&1 \
  || fault "$(grep -A2 FAIL "$work/saved-notes.log" | tr '\n' ' ')"
sed 's/^/[ardour-gui]   /' "$work/saved-notes.log"

stage="reopen"
log "reopening the session and finding the notes in Quillane's window"
start_ardour ardour-reopened
show_mixer
open_plugin_window || fail "after reopening, double-clicking Quillane shows no plug-in window"
park_pointer
shot 08-reopened
for i in 0 1 2; do
  has_text_label "$out/08-reopened.png" $i || fault "no label for \"${texts[$i]}\" in the reopened plug-in"
done
band_as_empty "$out/08-reopened.png" 3 || fault "something shows where the dropped note was"

stage="listening"
log "listening: \"Listen for chords\" in \"More...\", a pass of the track, the pass undone"
# In the editor's pixels: the "More..." button, its items (22 apart, a separator
# 10) and the mode switch at the toolbar's left.
click_editor() { xdo mousemove $((EX + $1)) $((EY + $2)) click 1; sleep 0.6; }
screen_pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-Fa-f]\{6\}' | head -1; }
# The item is clicked only once the menu covers its place: a click that comes
# before a slow menu would land on Ardour's mixer strip under it.
more_item() { # item-row-in-editor-pixels
  local x=$((EX + 500)) y=$((EY + $1)) under attempt
  under=$(screen_pixel $x $y)
  menu_open() { [ "$(screen_pixel $x $y)" != "$under" ]; }
  # On a loaded machine a click on the button is now and then lost: once more.
  for attempt in 1 2; do
    click_editor 480 127
    wait_for 4 menu_open && break
  done
  menu_open || { fault "the \"More...\" menu does not open"; return 1; }
  sleep 0.3
  click_editor 500 "$1"
}
undo_item=150 listen_item=248
switch_mode() { click_editor 35 126; park_pointer; }
# Pixels of one colour on a screenshot, in rows of the framework's window.
editor_pixels() { # screenshot colour [first-row rows]
  geometry "$editorwin"
  convert "$1" -crop "${W}x${4:-$H}+${X}+$((Y + ${3:-0}))" +repage -fuzz 8% \
    -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:
}
marker_pixels() { editor_pixels "$1" '#e5484d'; }
# Chord texts are white on the lane, under the ruler; the empty lane's hint is grey.
chord_pixels() { editor_pixels "$1" '#ffffff' 25 70; }

find_plugin_window && find_editor || fail "the plug-in window is gone"
more_item $listen_item
park_pointer
shot 09-listening
marker=$(marker_pixels "$out/09-listening.png")
[ "$marker" -ge 20 ] || fault "no listening marker after \"Listen for chords\" ($marker marker pixels)"
# Ardour's transport: Space in its main window, four seconds of the track.
xdo windowactivate --sync "$main"
xdo key --clearmodifiers space
sleep 4
xdo key --clearmodifiers space
sleep 2
ardour_alive || fail "Ardour exited while the plug-in listened"
find_plugin_window && find_editor || fail "the plug-in window is gone after playing"
xdo windowactivate --sync "$pluginwin"
sleep 0.5
switch_mode
shot 10-listened-chords
chords=$(chord_pixels "$out/10-listened-chords.png")
log "  after the pass: $chords pixels of chord text on the lane"
[ "$chords" -ge 20 ] || fault "no recognised chord on the lane after a pass"
more_item $undo_item
park_pointer
shot 11-pass-undone
chords=$(chord_pixels "$out/11-pass-undone.png")
[ "$chords" -le 2 ] || fault "Undo leaves recognised chords on the lane ($chords pixels of chord text)"
switch_mode
more_item $listen_item
park_pointer
shot 12-not-listening
marker=$(marker_pixels "$out/12-not-listening.png")
[ "$marker" -le 2 ] || fault "the listening marker stays after listening is switched off ($marker marker pixels)"

stage="window-cycles"
log "closing and opening the plug-in window $cycles times"
for ((cycle = 1; cycle <= cycles; cycle++)); do
  close_plugin_window || fail "cycle $cycle: the close button does not close the plug-in window"
  sleep "0.$((RANDOM % 5 + 1))"
  ardour_alive || fail "Ardour exited after closing the plug-in window in cycle $cycle"
  open_plugin_window || { ardour_alive || fail "Ardour exited while opening the plug-in window in cycle $cycle"
                          fail "cycle $cycle: the plug-in window does not open"; }
  sleep "0.$((RANDOM % 5 + 1))"
  ardour_alive || fail "Ardour exited after opening the plug-in window in cycle $cycle"
done
shot 13-after-cycles
log "Ardour runs after $cycles cycles"

stage="save-reopened"
xdo windowactivate --sync "$main"
xdo key --clearmodifiers ctrl+s
sleep 1
xdo key --clearmodifiers ctrl+q
wait_for 60 eval '! ardour_alive' || fail "Ardour does not quit on Ctrl+Q"
ardour_pid=""
"$py" "$here/gui_notes.py" "$session" "${texts[@]}" >"$work/reopened-notes.log" 2>&1 \
  || fault "$(grep -A2 FAIL "$work/reopened-notes.log" | tr '\n' ' ')"

summary
