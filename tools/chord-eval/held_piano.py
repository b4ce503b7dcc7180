#!/usr/bin/env python3
"""The held-piano song of the host checks: C, G, Am and F, one bar each at 120 BPM
in 4/4 from the start, each struck once at its bar line and left to ring, then a
bar of silence. It is written as the chord evaluation writes its held-chord songs
and rendered in stereo by fluidsynth with a General MIDI soundfont.

    held_piano.py WAV SOUNDFONT [RATE]
"""

import os
import subprocess
import sys
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_songs  # noqa: E402

# As a pickup, so that no count-in bar leads and C starts at the song's start.
SONG = ("ardour-held", [], "held", 1,
        {"pickup": ((4, 4), 120, [("C", 4), ("G", 4), ("Am", 4), ("F", 4)]), "arrangements": ("piano",)})
# What listening must write: the chords at their bars in quarter notes, N.C. after the last.
CHORDS = ("C@0", "G@4", "Am@8", "F@12", "N.C.@16")


def render(wav_path, soundfont, rate=48000):
    """Writes the song's rendering to wav_path; fails unless it holds the whole progression."""
    midi = os.path.splitext(wav_path)[0] + ".mid"
    make_songs.write_song(midi, SONG, "piano")
    subprocess.run(["fluidsynth", "-ni", "-q", "-r", str(rate), "-F", wav_path, soundfont, midi],
                   check=True, stdout=subprocess.DEVNULL)
    with wave.open(wav_path) as w:
        if w.getnchannels() != 2 or w.getframerate() != rate:
            sys.exit("FAIL: the rendering is not stereo at %d Hz" % rate)
        # Four bars of 2 s and the silent bar after them.
        if w.getnframes() < 9 * rate:
            sys.exit("FAIL: the rendering holds %d frames, less than the progression" % w.getnframes())


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        sys.exit(2)
    render(sys.argv[1], sys.argv[2], *(int(a) for a in sys.argv[3:]))
