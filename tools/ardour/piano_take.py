#!/usr/bin/env python3
"""Puts a rendered piano in place of the take that create_session.lua recorded on
the track: C, G, Am and F, one bar each at the session's 120 BPM in 4/4 from its
start, each struck once at its bar line and left to ring, then a bar of silence.
The song is written as the chord evaluation writes its held-chord songs and
rendered by fluidsynth with a General MIDI soundfont; both channels of the
rendering replace the take's two files, and the take's regions and the
session's range are stretched to the rendering's length, so that Ardour plays
it as it would an imported file.

    piano_take.py SESSION_FILE SOUNDFONT WORK_DIR
"""

import glob
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "chord-eval"))
import held_piano  # noqa: E402

RATE = 48000


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def frames_of(path):
    output = subprocess.run(["soxi", "-s", path], capture_output=True, text=True, check=True).stdout
    return int(output.strip())


def main(session_file, soundfont, work):
    rendering = os.path.join(work, "held-piano.wav")
    held_piano.render(rendering, soundfont, RATE)
    frames = frames_of(rendering)

    folders = glob.glob(os.path.join(os.path.dirname(session_file), "interchange", "*", "audiofiles"))
    if len(folders) != 1:
        fail("expected one folder of audio files in the session, found %r" % folders)
    audiofiles = folders[0]
    takes = sorted(f for f in os.listdir(audiofiles) if f.endswith(".wav"))
    if len(takes) != 2 or not takes[0].endswith("%L.wav") or not takes[1].endswith("%R.wav"):
        fail("expected one recorded take in two files in %s, found %r" % (audiofiles, takes))
    recorded = frames_of(os.path.join(audiofiles, takes[0]))
    for channel, name in ((1, takes[0]), (2, takes[1])):
        subprocess.run(["sox", rendering, "-e", "floating-point", "-b", "32",
                        os.path.join(audiofiles, name), "remix", str(channel)], check=True)

    # Lengths are kept in the engine's own clock, a whole number of ticks a sample.
    session = open(session_file, encoding="utf-8").read()
    lengths = set(re.findall(r'<Region [^>]*\slength="a(\d+)@a0"', session))
    if len(lengths) != 1:
        fail("the take's regions have lengths %r, expected one length" % sorted(lengths))
    old = int(lengths.pop())
    if old == 0 or old % recorded:
        fail("a region of %d ticks does not hold the %d recorded frames" % (old, recorded))
    stretched = old // recorded * frames
    # The regions and the session's range, which ended with the recording.
    for attribute in (' length="a%d@a0"', ' end="a%d"'):
        session = session.replace(attribute % old, attribute % stretched)
    open(session_file, "w", encoding="utf-8").write(session)
    # Peaks of the recording would show the old waveform; Ardour makes them again.
    peaks = os.path.join(os.path.dirname(session_file), "peaks")
    for name in os.listdir(peaks):
        os.remove(os.path.join(peaks, name))
    print("laid %d frames of held piano (C G Am F) over the %d recorded ones" % (frames, recorded))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__)
        sys.exit(2)
    main(*sys.argv[1:])
