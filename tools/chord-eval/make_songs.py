#!/usr/bin/env python3
"""Writes the evaluation songs as Standard MIDI files: every progression as solo
piano, as strummed guitar and as a band (bass, drums, pad, melody). The chord of
every stretch is written into the file itself as a marker event with its symbol,
so the ground truth travels with the music. Deterministic: the same files on
every run.

    make_songs.py OUT_DIR [--subset]
"""
import os
import random
import struct
import sys

PPQ = 480
NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
QUALITIES = {
    "": (0, 4, 7), "m": (0, 3, 7), "7": (0, 4, 7, 10), "maj7": (0, 4, 7, 11), "m7": (0, 3, 7, 10),
    "dim": (0, 3, 6), "m7b5": (0, 3, 6, 10), "sus4": (0, 5, 7),
}

# name, time signature, tempo in quarter notes per minute, piano feel, chords as
# (symbol, beats) with beats of the time signature, repeats of the whole line.
SONGS = [
    ("pop-c", (4, 4), 96, "block", [("C", 4), ("G", 4), ("Am", 4), ("F", 4)], 3),
    ("pop-g-slash", (4, 4), 120, "arpeggio",
     [("G", 4), ("D/F#", 4), ("Em", 4), ("C", 4), ("G/B", 4), ("C", 4), ("D", 4), ("G", 4)], 2),
    ("pop-e-halves", (4, 4), 104, "block",
     [("E", 2), ("B", 2), ("C#m", 2), ("A", 2), ("E", 2), ("B", 2), ("A", 4)], 3),
    ("jazz-bb", (4, 4), 112, "comp",
     [("Cm7", 4), ("F7", 4), ("Bbmaj7", 8), ("Ebmaj7", 4), ("Am7b5", 4), ("D7", 4), ("Gm7", 4)], 2),
    ("jazz-f-two", (4, 4), 132, "comp",
     [("Gm7", 2), ("C7", 2), ("Fmaj7", 4), ("Em7b5", 2), ("A7", 2), ("Dm7", 4),
      ("Bbmaj7", 2), ("Eb7", 2), ("Am7", 2), ("D7", 2), ("Gm7", 2), ("C7", 2), ("Fmaj7", 4)], 2),
    ("minor-a", (4, 4), 88, "arpeggio",
     [("Am", 4), ("Dm", 4), ("E7", 4), ("Am", 4), ("F", 4), ("Dm", 4), ("E", 4), ("Am", 4)], 2),
    ("minor-e-descent", (4, 4), 100, "block", [("Em", 4), ("D", 4), ("C", 4), ("B7", 4)], 3),
    ("slash-c", (4, 4), 84, "arpeggio",
     [("C", 4), ("C/B", 4), ("Am", 4), ("Am/G", 4), ("F", 4), ("C/E", 4), ("Dm7", 4), ("G7", 4)], 2),
    ("waltz-d", (3, 4), 150, "waltz",
     [("D", 3), ("A7", 3), ("D", 6), ("G", 3), ("D", 3), ("A7", 3), ("D", 3)], 3),
    ("waltz-g-minor", (3, 4), 138, "waltz",
     [("Gm", 3), ("Cm", 3), ("D7", 3), ("Gm", 3), ("Eb", 3), ("Cm", 3), ("D7", 6)], 3),
    ("six-eight-eb", (6, 8), 96, "arpeggio", [("Eb", 6), ("Cm", 6), ("Ab", 6), ("Bb", 6)], 3),
    ("blues-a", (4, 4), 126, "comp",
     [("A7", 4), ("D7", 4), ("A7", 8), ("D7", 8), ("A7", 8), ("E7", 4), ("D7", 4), ("A7", 4), ("E7", 4)], 2),
    ("soul-c", (4, 4), 92, "block",
     [("Dm7", 4), ("G7", 4), ("Cmaj7", 4), ("Am7", 4), ("Fmaj7", 4), ("Em7", 4), ("Dm7", 4), ("G7", 4)], 2),
    ("sus-f", (4, 4), 108, "block",
     [("F", 4), ("Fsus4", 2), ("F", 2), ("Bb", 4), ("C", 4), ("Dm", 4), ("Bdim", 4), ("Csus4", 2), ("C", 2), ("F", 4)], 2),
]

# The songs the test command scores: one per arrangement, few enough to take seconds.
SUBSET = {("pop-c", "piano"), ("jazz-bb", "guitar"), ("waltz-d", "band")}
ARRANGEMENTS = ("piano", "guitar", "band")


def parse_chord(symbol):
    """Root pitch class, chord tones as pitch classes, bass pitch class."""
    main, _, slash = symbol.partition("/")

    def note(text):
        pc = NOTE_NAMES[text[0]]
        rest = text[1:]
        if rest.startswith("#"):
            return (pc + 1) % 12, rest[1:]
        if rest.startswith("b") and not rest.startswith("b5"):
            return (pc - 1) % 12, rest[1:]
        return pc, rest

    root, quality = note(main)
    tones = [(root + i) % 12 for i in QUALITIES[quality]]
    bass = note(slash)[0] if slash else root
    return root, tones, bass


def pitch_in(pc, low):
    """The lowest pitch of pitch class pc at or above low."""
    return low + (pc - low) % 12


def close_voicing(tones, low, previous):
    """Chord tones in one octave from about low, the inversion nearest the previous voicing."""
    best = None
    for start in range(len(tones)):
        order = tones[start:] + tones[:start]
        notes, p = [], low - 1
        for pc in order:
            p = pitch_in(pc, p + 1)
            notes.append(p)
        while notes[-1] > low + 15:
            notes = [n - 12 for n in notes]
        cost = abs(sum(notes) / len(notes) - (sum(previous) / len(previous) if previous else low + 6))
        if best is None or cost < best[0]:
            best = (cost, notes)
    return best[1]


def guitar_voicing(tones, bass):
    """Six strings' worth: the bass from the low E string, chord tones stacked above it."""
    notes = [pitch_in(bass, 40)]
    order = sorted(set(tones), key=lambda pc: (pc - bass) % 12)
    p = notes[0]
    while len(notes) < 6:
        for pc in order:
            if len(notes) == 6:
                break
            q = pitch_in(pc, p + 3)
            if q > 71:
                return notes
            notes.append(q)
            p = q
    return notes


class Track:
    def __init__(self):
        self.events = []  # (tick, order, bytes)

    def add(self, tick, data, order=1):
        self.events.append((max(0, int(round(tick))), order, bytes(data)))

    def note(self, tick, length, channel, pitch, velocity):
        velocity = max(1, min(127, int(velocity)))
        self.add(tick, [0x90 | channel, pitch, velocity], 2)
        self.add(tick + max(length, 10), [0x80 | channel, pitch, 0], 0)

    def meta(self, tick, kind, payload, order=1):
        self.add(tick, [0xFF, kind] + vlq(len(payload)) + list(payload), order)

    def encode(self):
        out, last = bytearray(), 0
        for tick, _, data in sorted(self.events, key=lambda e: (e[0], e[1])):
            out += bytes(vlq(tick - last)) + data
            last = tick
        out += bytes(vlq(0)) + b"\xff\x2f\x00"
        return b"MTrk" + struct.pack(">I", len(out)) + bytes(out)


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return out


def write_song(path, song, arrangement):
    name, (num, den), bpm, feel, line, repeats = song
    rng = random.Random(f"{name}/{arrangement}")
    beat = PPQ * 4 // den
    bar = beat * num
    ticks_per_ms = PPQ * bpm / 60000.0

    def jitter(ms):
        return rng.uniform(-ms, ms) * ticks_per_ms

    conductor = Track()
    conductor.meta(0, 0x51, struct.pack(">I", int(round(60_000_000 / bpm)))[1:])
    conductor.meta(0, 0x58, [num, {1: 0, 2: 1, 4: 2, 8: 3, 16: 4}[den], 24, 8])
    conductor.meta(0, 0x03, (f"{name} ({arrangement})").encode())

    # One bar of count-in, the progression, one bar of silence.
    chords, tick = [], bar
    for _ in range(repeats):
        for symbol, beats in line:
            chords.append((tick, beats * beat, symbol))
            tick += beats * beat
    end = tick + bar

    conductor.meta(0, 0x06, b"N.C.")
    for start, _, symbol in chords:
        conductor.meta(start, 0x06, symbol.encode())
    conductor.meta(chords[-1][0] + chords[-1][1], 0x06, b"N.C.")

    tracks = [conductor]
    if arrangement == "piano":
        tracks.append(piano_part(chords, beat, bar, num, feel, rng, jitter))
    elif arrangement == "guitar":
        tracks.append(guitar_part(chords, beat, num, den, rng, jitter, ticks_per_ms))
    else:
        tracks += band_parts(chords, beat, bar, num, den, rng, jitter)

    # A silent controller at the end keeps the last bar in the rendering.
    tracks[-1].add(end, [0xB0 | 15, 7, 0])

    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), PPQ))
        for t in tracks:
            f.write(t.encode())


def program(track, channel, number):
    track.add(0, [0xC0 | channel, number], 0)


def piano_part(chords, beat, bar, num, feel, rng, jitter):
    t = Track()
    program(t, 0, 0)
    previous = None
    for start, length, symbol in chords:
        _, tones, bass = parse_chord(symbol)
        right = close_voicing(tones, 58, previous)
        previous = right
        low = pitch_in(bass, 36)
        if feel == "waltz":
            # Bass on one, the chord on two and three.
            for b in range(0, length // beat):
                at = start + b * beat
                if b % num == 0:
                    t.note(at + jitter(8), beat * 0.95, 0, low, 84 + rng.randint(-6, 6))
                else:
                    for n in right:
                        t.note(at + jitter(8), beat * 0.7, 0, n, 62 + rng.randint(-6, 6))
        elif feel == "arpeggio":
            # Broken chord in eighths over a held bass.
            t.note(start + jitter(6), length * 0.98, 0, low, 80 + rng.randint(-5, 5))
            t.note(start + jitter(6), length * 0.98, 0, low + 12, 66 + rng.randint(-5, 5))
            pattern = right + [right[-1] + 12 if len(right) < 4 else right[-1]] + right[::-1]
            steps = length // (beat // 2)
            for i in range(steps):
                n = pattern[i % len(pattern)]
                t.note(start + i * beat // 2 + jitter(8), beat * 1.5, 0, n, 62 + rng.randint(-8, 8))
        elif feel == "comp":
            # Rootless-leaning comping: bass on the chord's start, short chords off the beat.
            t.note(start + jitter(6), length * 0.9, 0, low, 78 + rng.randint(-5, 5))
            hits = [0, 1.5, 2.5] if length >= 3 * beat else [0, 1.5]
            for h in hits:
                at = start + h * beat
                if at < start + length:
                    for n in right:
                        t.note(at + jitter(10), beat * 0.8, 0, n, 66 + rng.randint(-8, 8))
        else:
            # Block chords on every beat over a bass on the bar's strong beats.
            for b in range(0, length // beat):
                at = start + b * beat
                if b % 2 == 0:
                    t.note(at + jitter(6), beat * 1.9, 0, low, 82 + rng.randint(-5, 5))
                accent = 10 if (at % bar) == 0 else 0
                for n in right:
                    t.note(at + jitter(8), beat * 0.9, 0, n, 60 + accent + rng.randint(-6, 6))
    return t


def guitar_part(chords, beat, num, den, rng, jitter, ticks_per_ms):
    t = Track()
    program(t, 1, 25)
    eighth = beat // 2 if den == 4 else beat
    # Down and up strokes on the eighths of a bar, by time signature.
    patterns = {(4, 4): "D.DU.UDU", (3, 4): "D.DUDU", (6, 8): "D.UD.U"}
    pattern = patterns.get((num, den), "D" * num)
    for start, length, symbol in chords:
        _, tones, bass = parse_chord(symbol)
        strings = guitar_voicing(tones, bass)
        steps = length // eighth
        for i in range(steps):
            at = start + i * eighth
            stroke = pattern[(at // eighth) % len(pattern)]
            if stroke == ".":
                continue
            notes = strings if stroke == "D" else strings[::-1][:4]
            velocity = 84 if stroke == "D" else 64
            spread = 14 if stroke == "D" else 9  # milliseconds between strings
            for k, n in enumerate(notes):
                offset = k * spread * ticks_per_ms
                t.note(at + offset + jitter(5), eighth * 2.2, 1, n, velocity + rng.randint(-8, 8))
    return t


def band_parts(chords, beat, bar, num, den, rng, jitter):
    bass, drums, pad, melody = Track(), Track(), Track(), Track()
    program(bass, 2, 33)
    program(pad, 3, 89)
    program(melody, 4, 73)
    pad.add(0, [0xB0 | 3, 7, 70], 0)

    # Drums from the count-in to the last chord's end.
    first, last = chords[0][0], chords[-1][0] + chords[-1][1]
    eighth = beat // 2 if den == 4 else beat
    for at in range(first - bar, last, eighth):
        pos = (at % bar) // eighth
        drums.note(at + jitter(4), eighth // 2, 9, 42, 60 + rng.randint(-10, 10))
        if den == 4:
            in_beats = pos // 2 if pos % 2 == 0 else None
            if in_beats is not None and in_beats in ((0, 2) if num == 4 else (0,)):
                drums.note(at + jitter(3), eighth, 9, 36, 96)
            if in_beats is not None and in_beats in ((1, 3) if num == 4 else (1, 2) if num == 3 else ()):
                drums.note(at + jitter(3), eighth, 9, 38, 90 if num == 4 else 70)
        else:
            if pos == 0:
                drums.note(at + jitter(3), eighth, 9, 36, 96)
            if pos == 3:
                drums.note(at + jitter(3), eighth, 9, 38, 90)

    previous = None
    scale_step = [2, 2, 1, 2, 2, 2, 1]
    for start, length, symbol in chords:
        root, tones, bass_pc = parse_chord(symbol)
        low = pitch_in(bass_pc, 28)
        fifth = pitch_in(tones[2 if len(tones) > 2 else 1], low + 1)
        for b in range(0, length // beat):
            at = start + b * beat
            if den == 8 and b % 3 != 0:
                continue
            n = low if b % 2 == 0 or den == 8 else fifth
            bass.note(at + jitter(5), beat * (2.8 if den == 8 else 0.9), 2, n, 92 + rng.randint(-6, 6))

        voicing = close_voicing(tones, 55, previous)
        previous = voicing
        for n in voicing:
            pad.note(start + jitter(5), length * 0.97, 3, n, 58)

        # A melody of chord tones on the beats and steps between them.
        chord_top = [pitch_in(pc, 72) for pc in tones]
        at = start
        while at < start + length:
            n = rng.choice(chord_top)
            on_beat = (at - start) % beat == 0
            if not on_beat:
                n = n + rng.choice([-2, -1, 1, 2])
            duration = rng.choice([eighth, beat, beat]) if on_beat else eighth
            duration = min(duration, start + length - at)
            melody.note(at + jitter(6), duration * 0.9, 4, n, 74 + rng.randint(-8, 8))
            at += duration
    return [bass, drums, pad, melody]


def main():
    out = sys.argv[1]
    subset = "--subset" in sys.argv[2:]
    os.makedirs(out, exist_ok=True)
    for song in SONGS:
        for arrangement in ARRANGEMENTS:
            if subset and (song[0], arrangement) not in SUBSET:
                continue
            write_song(os.path.join(out, f"{song[0]}-{arrangement}.mid"), song, arrangement)


if __name__ == "__main__":
    main()
