#!/usr/bin/env bash
# Song files in the preview host on a private virtual display: a MusicXML, a MIDI
# and a text file dragged onto the editor by a real XDND source, an unsupported
# file refused with a message on the lane, a compressed MusicXML imported through
# the "More..." menu and the real dialog, the MIDI and MusicXML exports read back
# by independent readers, and one Ctrl+Z taking the whole last import away.
#
#   song_files_flow.sh [APP BUNDLE OUTPUT_DIR]
#
# Without arguments it uses the build in $QUILLANE_BUILD_DIR (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tests/gui"
build="${QUILLANE_BUILD_DIR:-$root/build}"
app=${1:-$build/tools/preview/quillane-preview_artefacts/Release/quillane-preview}
bundle=${2:-$build/Quillane_artefacts/Release/VST3/Quillane.vst3}
out=${3:-$build/test-output/song-files}
# Debian's interpreter: python3-mido and python3-xlib are installed for it.
python=/usr/bin/python3

limit=90
. "$here/flow_start.sh"
"$python" -c 'import mido, Xlib' 2>/dev/null || fail "python3-mido or python3-xlib is missing (tools/setup.sh installs them)"
rm -f "$out"/*.png "$out"/*.mid "$out"/*.musicxml

start_flow_home
drag_pid=""
before_flow_end='[ -z "$drag_pid" ] || kill "$drag_pid" 2>/dev/null || true'
files="$home/song-files"
"$python" "$here/song_files.py" make "$files"

# Pixels of a rectangle of the editor in a shot that are of a kind: "label" the
# label colour exactly, "light" near white as the message's text, "blue" bright
# bluish as the hover words.
count_pixels() { # shot x y w h kind
  convert "$out/$1.png" -crop "$4x$5+$((ex + $2))+$((ey + $3))" -depth 8 rgb:- | "$python" -c '
import sys
kinds = {"label": lambda r, g, b: (r, g, b) == (79, 163, 255),
         "light": lambda r, g, b: min(r, g, b) > 190,
         "blue": lambda r, g, b: b > 150 and b - r > 60}
test, data = kinds[sys.argv[1]], sys.stdin.buffer.read()
print(sum(1 for i in range(0, len(data) - 2, 3) if test(data[i], data[i + 1], data[i + 2])))' "$6"
}

# Takes shots until the count of a kind of pixels in a rectangle passes a bound
# (at least the bound, or below it), or the seconds run out; prints the last count.
shot_until() { # shot seconds x y w h kind at-least|below bound
  local deadline=$((SECONDS + $2)) count
  while :; do
    shot "$1"
    count=$(count_pixels "$1" "$3" "$4" "$5" "$6" "$7")
    if [ "$8" = at-least ]; then [ "$count" -ge "$9" ] && break; else [ "$count" -lt "$9" ] && break; fi
    [ $SECONDS -lt "$deadline" ] || break
    sleep 0.2
  done
  echo "$count"
}

title_saved() { xdotool getwindowname "$win" | grep -q 'quillane-preview$'; }
title_marked() { xdotool getwindowname "$win" | grep -q ' \*$'; }

# The notes as "position kind text" (kind 1 for a chord), sorted and joined by ";".
sorted_items() { LC_ALL=C sort -t' ' -k1,1g -k2,2n -k3 | paste -sd';'; }
expect() { printf '%s\n' "$@" | sorted_items; }
plus() { local before=$1; shift; { printf '%s\n' "$before" | tr ';' '\n'; printf '%s\n' "$@"; } | sorted_items; } # notes items...

# Saves the project and reads its notes into $notes. changed: the host must have
# marked a change first; unchanged: it must not have.
save_and_read() { # changed|unchanged
  if [ "$1" = changed ]; then
    wait_for 5 title_marked || fail "the host saw no change: $(xdotool getwindowname "$win")"
  else
    sleep 0.5
    title_saved || fail "the host saw a change: $(xdotool getwindowname "$win")"
  fi
  # A closed menu or dialog leaves the keyboard nowhere; no window manager hands it back.
  xdotool windowfocus --sync "$win"
  xdotool mousemove $((ex + 450)) $((ey + 100)) key ctrl+s
  wait_for 5 title_saved || fail "Ctrl+S did not save the project: $(xdotool getwindowname "$win")"
  notes=$("$python" "$root/tools/preview/tests/project_state.py" notes "$project" |
          awk -F'\t' '{ printf "%g %s %s\n", $1, $2, $3 }' | sorted_items)
}
check_notes() { # what expected
  [ "$notes" = "$2" ] || fail "$1: the project holds [$notes], expected [$2]"
  echo "$1: $notes"
}

# Drags files onto the middle of the lane and drops them.
drop() { # file...
  "$python" "$here/xdnd_drop.py" $((ex + 450)) $((ey + 70)) "$@" || fail "the drag of $* failed"
  sleep 0.3
}

project="$out/song-files.quillane-preview"
log="$out/app.log"
rm -f "$project" "$log"
open_preview "$project"

# 1. Dropped files: each adds its items at their positions in quarter notes.
step=1-musicxml-dropped
drop "$files/lead-sheet.musicxml"
save_and_read changed
after_musicxml=$(expect "0 0 Intro" "0 1 C" "2 1 G7" "4 1 Bb7b9" "6 0 Verse one")
check_notes "$step" "$after_musicxml"
# Beats 0 and 6 at the initial 40 pixels per beat.
[ "$(shot_until "$step" 3 0 36 40 20 label at-least 100)" -ge 100 ] && [ "$(count_pixels "$step" 240 36 40 20 label)" -ge 100 ] \
  || fail "the dropped text notes' labels are not drawn (see $out/$step.png)"

step=2-midi-dropped
drop "$files/song.mid"
save_and_read changed
shot "$step"
after_midi=$(plus "$after_musicxml" "12 0 Bridge" "13 1 Dm7" "14 0 Solo" "15 0 play softly")
check_notes "$step" "$after_midi"

# While files hover, the lane says that it takes them: a frame along its edges
# and "Drop to import" in the middle; leaving takes that away and adds nothing.
step=3-hovering
shot "$step-before"
rm -f "$out/release"
"$python" "$here/xdnd_drop.py" --hold-until "$out/release" --leave $((ex + 450)) $((ey + 70)) "$files/sections.txt" \
  >"$out/drag.log" 2>&1 &
drag_pid=$!
wait_for 10 grep -q hovering "$out/drag.log" || fail "the editor did not take the hovering file: $(cat "$out/drag.log")"
# The frame's right edge stands two pixels in from the editor's; no label reaches there.
frame=$(shot_until "$step" 3 896 30 4 80 label at-least 150)
touch "$out/release"
wait "$drag_pid" || fail "the drag that left failed: $(cat "$out/drag.log")"
drag_pid=""
frame_after=$(shot_until "$step-left" 3 896 30 4 80 label below 1)
frame_before=$(count_pixels "$step-before" 896 30 4 80 label)
words=$(count_pixels "$step" 390 60 120 20 blue)
words_after=$(count_pixels "$step-left" 390 60 120 20 blue)
echo "hover frame pixels: $frame_before before, $frame hovering, $frame_after after; words: $words hovering, $words_after after"
[ "$frame" -ge 150 ] && [ "$frame_before" -eq 0 ] && [ "$frame_after" -eq 0 ] \
  || fail "no frame around the lane while files hover, or one without (see $out/$step*.png)"
[ "$words" -gt 40 ] && [ "$words_after" -lt 5 ] || fail "no \"Drop to import\" while files hover (see $out/$step.png)"
save_and_read unchanged
check_notes "$step" "$after_midi"

step=4-text-dropped
drop "$files/sections.txt"
save_and_read changed
shot "$step"
after_text=$(plus "$after_midi" "6 0 Chorus" "16 0 Outro")
check_notes "$step" "$after_text"

# An unsupported file: a message over the lane for two seconds, nothing added.
step=5-unsupported
shot "$step-before"
dropped_at=$(date +%s%3N)
drop "$files/picture.png"
# The message box: 460 by 24 in the middle of the lane, white text on dark grey.
message=$(shot_until "$step" 2 220 58 460 24 light at-least 150)
shown_after=$(($(date +%s%3N) - dropped_at))
message_after=$(shot_until "$step-gone" 4 220 58 460 24 light below 10)
gone_after=$(($(date +%s%3N) - dropped_at))
message_before=$(count_pixels "$step-before" 220 58 460 24 light)
echo "message pixels: $message_before before, $message after ${shown_after} ms, $message_after after ${gone_after} ms"
# Two seconds from the drop, which began before the clock was read.
[ "$gone_after" -ge 1900 ] || fail "the message went away after ${gone_after} ms"
[ "$message" -ge 150 ] && [ "$message_before" -lt 10 ] && [ "$message_after" -lt 10 ] \
  || fail "no short message over the lane for the unsupported file (see $out/$step*.png)"
save_and_read unchanged
check_notes "$step" "$after_text"

# 2. The menu: a compressed MusicXML through the real open dialog.
step=6-menu-import
more_item 2
answer_dialog "Import MusicXML or MIDI..." "$files/coda.mxl"
sleep 0.5
shot "$step"
save_and_read changed
after_menu=$(plus "$after_text" "8 0 Coda" "8 1 Cm7/Bb" "10 1 F7sus4")
check_notes "$step" "$after_menu"

chords="0 C|2 G7|4 Bb7b9|8 Cm7/Bb|10 F7sus4|13 Dm7"
texts="0 Intro|6 Chorus|6 Verse one|8 Coda|12 Bridge|14 Solo|15 play softly|16 Outro"
tab_items() { awk -F'\t' -v k="$1" -v t="$2" '$1 == t && $3 == k { print $2 " " $4 }' | LC_ALL=C sort -k1,1g -k2 | paste -sd'|'; }

# Exports through a menu item and its save dialog into ~/Documents, and keeps a copy.
export_via_menu() { # rows-from-the-bottom title file-name
  more_item "$1"
  answer_dialog "$2" "$3"
  wait_for 5 test -s "$home/Documents/$3" || fail "the export wrote no ~/Documents/$3"
  cp "$home/Documents/$3" "$out/"
}

step=7-export-midi
export_via_menu 1 "Export MIDI file..." song-export.mid
events=$("$python" "$here/song_files.py" midi "$out/song-export.mid") || fail "mido cannot read the MIDI export"
echo "$events" >"$out/song-export-mido.txt"
[ "$(echo "$events" | head -1)" = "$(printf 'type\t1\tticks\t960\ttracks\t2')" ] \
  || fail "the MIDI export is not type 1 at 960 ticks with two tracks: $(echo "$events" | head -1)"
echo "$events" | grep -qx "$(printf '1\t0\ttime_signature\t4/4')" && echo "$events" | grep -qx "$(printf '1\t0\tset_tempo\t120')" \
  || fail "the MIDI export lacks the transport's 120 BPM and 4/4 at the start"
echo "$events" | grep -qx "$(printf '2\t0\ttrack_name\tChords')" || fail "the MIDI export's second track is not named Chords"
[ "$(echo "$events" | tab_items marker 1)" = "$texts" ] \
  || fail "the MIDI export's markers are [$(echo "$events" | tab_items marker 1)], expected [$texts]"
[ "$(echo "$events" | tab_items text 2)" = "$chords" ] \
  || fail "the MIDI export's chord texts are [$(echo "$events" | tab_items text 2)], expected [$chords]"
# Each chord sounds from its position to the next chord's, the last for a bar.
starts=(0 2 4 8 10 13) ends=(2 4 8 10 13 17)
for i in "${!starts[@]}"; do
  struck=$(echo "$events" | awk -F'\t' -v p="${starts[$i]}" '$1 == 2 && $3 == "on" && $2 == p && $4 == 1 && $6 == 80' | wc -l)
  released=$(echo "$events" | awk -F'\t' -v p="${ends[$i]}" '$1 == 2 && $3 == "off" && $2 == p' | wc -l)
  [ "$struck" -ge 3 ] && [ "$released" -eq "$struck" ] \
    || fail "the chord at ${starts[$i]}: $struck keys struck on channel 1 at velocity 80, $released released at ${ends[$i]}"
done
c_major=$(echo "$events" | awk -F'\t' '$1 == 2 && $3 == "on" && $2 == 0 { print $5 }' | sort -n | paste -sd' ')
[ "$c_major" = "48 60 64 67" ] || fail "C is played as [$c_major], expected C E G from middle C over the C an octave lower"
echo "$step: markers, chord texts and chord notes read back by mido"

step=8-export-musicxml
export_via_menu 0 "Export MusicXML..." song-export.musicxml
items=$("$python" "$here/song_files.py" musicxml "$out/song-export.musicxml") || fail "the MusicXML export is not readable XML"
echo "$items" >"$out/song-export-items.txt"
[ "$(echo "$items" | grep -c '^part')" -eq 1 ] && echo "$items" | grep -q "$(printf '^part\t[^\t]*\tChords$')" \
  || fail "the MusicXML export has other parts than one named Chords: $(echo "$items" | grep '^part')"
harmonies=$(echo "$items" | awk -F'\t' '$1 == "harmony" { print $2 " " $3 }' | paste -sd'|')
# Root, alter, kind with the suffix as typed, added degrees, bass.
expected_harmonies="0 C +0 major text=|2 G +0 dominant text=7|4 B -1 dominant text=7b9 9-1add|8 C +0 minor-seventh text=m7 /B-1"
expected_harmonies+="|10 F +0 suspended-fourth text=7sus4 7+0add|13 D +0 minor-seventh text=m7"
[ "$harmonies" = "$expected_harmonies" ] || fail "the MusicXML export's harmonies are [$harmonies], expected [$expected_harmonies]"
words=$(echo "$items" | awk -F'\t' '$1 == "words" { print $2 " " $3 }' | LC_ALL=C sort -k1,1g -k2 | paste -sd'|')
[ "$words" = "$texts" ] || fail "the MusicXML export's words are [$words], expected [$texts]"
echo "$step: harmonies and words at their positions"
save_and_read unchanged
check_notes "$step" "$after_menu"

# 3. A click on a label gives the lane the keyboard; one Ctrl+Z takes the whole
# menu import away and leaves the drops.
step=9-undone
xdotool mousemove $((ex + 645)) $((ey + 46)) click 1
sleep 0.3
xdotool key ctrl+z
sleep 0.3
shot "$step"
save_and_read changed
check_notes "$step" "$after_text"

echo "song files flow passed; screenshots in $out"
