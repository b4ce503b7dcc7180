#!/usr/bin/env python3
"""Writes the evaluation songs as Standard MIDI files: every progression as solo
piano, as strummed guitar and as a band (bass, drums, pad, melody), and a few as
chords struck once a bar and held (piano, electric piano) or as a pad with drum
fills. The chord of every stretch is written into the file itself as a marker
event with its symbol, and the tempo and time signatures as a sequencer writes
them (meter changes, a pickup bar, a tempo change), so the ground truth and the
transport travel with the music. Deterministic: the same files on every run.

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

# Songs whose transport moves: each as name, sections of (time signature, tempo,
# chords) played in turn, piano feel, repeats of the sections, and options: a
# pickup section played once before them and no count-in, or other arrangements.
# Beats may be halves: a change on the "and" of a beat.
MOVING_SONGS = [
    ("held-c", [((4, 4), 76, [("C", 4), ("Am", 4), ("Dm7", 4), ("G7", 4), ("Cmaj7", 4), ("F", 4), ("Em", 4), ("G", 4)])],
     "held", 2, {"arrangements": ("piano", "epiano")}),
    ("held-bb-minor", [((4, 4), 63, [("Bbm", 4), ("Gb", 4), ("Db", 4), ("Ab7", 4), ("Ebm7", 4), ("F7", 4)])],
     "held", 2, {"arrangements": ("piano", "epiano")}),
    ("pad-d", [((4, 4), 100, [("D", 4), ("Bm", 4), ("G", 4), ("A", 4), ("Em7", 4), ("A7", 4), ("D", 8)])],
     "held", 2, {"arrangements": ("pad",)}),
    ("meter-mix", [((4, 4), 112, [("C", 4), ("F", 4)]), ((7, 8), 112, [("G", 7)]), ((4, 4), 112, [("Am", 4)]),
                   ((3, 4), 112, [("F", 3)]), ((4, 4), 112, [("G7", 4), ("C", 4)])], "block", 3, {}),
    ("pickup-g", [((4, 4), 104, [("G", 4), ("C", 4), ("Em", 4), ("D7", 4)])], "block", 3,
     {"pickup": ((2, 4), 104, [("D7", 2)])}),
    ("tempo-change", [((4, 4), 88, [("Am", 4), ("F", 4), ("C", 4), ("G", 4)] * 2),
                      ((4, 4), 132, [("Am", 4), ("F", 4), ("C", 4), ("E7", 4)] * 2)], "block", 1, {}),
    ("anticipated", [((4, 4), 100, [("C", 3.5), ("Am", 4), ("F", 4), ("G", 4.5)])], "block", 3, {}),
]

# The songs the test command scores: one per arrangement, a held-chord song and a
# song whose meter changes, few enough to take seconds.
SUBSET = {("pop-c", "piano"), ("jazz-bb", "guitar"), ("waltz-d", "band"), ("held-c", "piano"), ("meter-mix", "band")}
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
    """Six strings' worth: the bass from the low E string, chord tones stacked above it,
    every tone of the chord among them as a guitarist keeps them."""
    notes = [pitch_in(bass, 40)]
    order = sorted(set(tones), key=lambda pc: (pc - bass) % 12)
    p = notes[0]
    while len(notes) < 6:
        for pc in order:
            if len(notes) == 6:
                break
            q = pitch_in(pc, p + 3)
            if q > 71:
                return keep_every_tone(notes, tones)
            notes.append(q)
            p = q
    return keep_every_tone(notes, tones)


def keep_every_tone(notes, tones):
    """A tone the stack left out goes on a free string where it fits, else in place of
    the doubled root (or another doubling, or the fifth): a seventh chord keeps its seventh."""
    notes = sorted(notes)
    for pc in tones:
        if pc in {n % 12 for n in notes}:
            continue
        fits = [q for q in range(notes[0] + 3, 72) if q % 12 == pc and all(abs(q - n) >= 3 for n in notes)]
        if fits and len(notes) < 6:
            notes = sorted(notes + [fits[0]])
            continue
        pcs = [n % 12 for n in notes]
        doubled = sorted((n for n in notes[1:] if pcs.count(n % 12) > 1), key=lambda n: n % 12 != tones[0])
        fifth = [n for n in notes[1:] if len(tones) > 2 and n % 12 == tones[2]]
        if not (doubled or fifth):
            continue
        dropped = (doubled or fifth)[0]
        nearest = min((q for q in range(notes[0] + 1, 72) if q % 12 == pc), key=lambda q: abs(q - dropped))
        notes = sorted([n for n in notes if n != dropped] + [nearest])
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


def normalise(song):
    """Any song as name, sections to play in turn, feel, whether a count-in bar leads, arrangements."""
    if len(song) == 6:
        name, meter, bpm, feel, line, repeats = song
        return name, [(meter, bpm, line)] * repeats, feel, True, ARRANGEMENTS
    name, sections, feel, repeats, options = song
    pickup = options.get("pickup")
    played = ([pickup] if pickup else []) + sections * repeats
    return name, played, feel, pickup is None, options.get("arrangements", ARRANGEMENTS)


def write_song(path, song, arrangement):
    name, sections, feel, count_in, _ = normalise(song)
    rng = random.Random(f"{name}/{arrangement}")
    (num, den), bpm, _ = sections[0]
    ticks_per_ms = PPQ * bpm / 60000.0

    def jitter(ms):
        return rng.uniform(-ms, ms) * ticks_per_ms

    conductor = Track()
    conductor.meta(0, 0x51, tempo_bytes(bpm))
    conductor.meta(0, 0x58, meter_bytes(num, den))
    conductor.meta(0, 0x03, (f"{name} ({arrangement})").encode())

    # One bar of count-in (unless a pickup leads), the sections, one bar of silence.
    # bars: (start tick, numerator, denominator) of every bar with music or count-in.
    chords, bars, tempos, tick = [], [], [(0, bpm)], 0
    if count_in:
        bars.append((0, num, den))
        tick = bar_ticks(num, den)
    meter, tempo = (num, den), bpm
    for (n, d), b, line in sections:
        if (n, d) != meter:
            conductor.meta(tick, 0x58, meter_bytes(n, d))
            meter = (n, d)
        if b != tempo:
            conductor.meta(tick, 0x51, tempo_bytes(b))
            tempos.append((tick, b))
            tempo = b
        section_start, beat = tick, PPQ * 4 // d
        for symbol, beats in line:
            length = int(round(beats * beat))
            chords.append((tick, length, symbol))
            tick += length
        bars += [(at, n, d) for at in range(section_start, tick, bar_ticks(n, d))]
    end = tick + bar_ticks(*meter)

    conductor.meta(0, 0x06, b"N.C.")
    for start, _, symbol in chords:
        conductor.meta(start, 0x06, symbol.encode())
    conductor.meta(chords[-1][0] + chords[-1][1], 0x06, b"N.C.")

    def meter_at(at):
        """numerator, denominator, beat, start of the bar and its length at a tick."""
        start, n, d = [bar for bar in bars if bar[0] <= at][-1]
        return n, d, PPQ * 4 // d, start, bar_ticks(n, d)

    def ticks_per_ms_at(at):
        return PPQ * [t for t in tempos if t[0] <= at][-1][1] / 60000.0

    tracks = [conductor]
    if arrangement in ("piano", "epiano"):
        tracks.append(piano_part(chords, meter_at, feel, rng, jitter, 4 if arrangement == "epiano" else 0))
    elif arrangement == "guitar":
        tracks.append(guitar_part(chords, meter_at, rng, jitter, ticks_per_ms_at))
    elif arrangement == "pad":
        tracks += pad_parts(chords, bars, rng, jitter)
    else:
        tracks += band_parts(chords, bars, meter_at, rng, jitter)

    # A silent controller at the end keeps the last bar in the rendering.
    tracks[-1].add(end, [0xB0 | 15, 7, 0])

    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), PPQ))
        for t in tracks:
            f.write(t.encode())


def tempo_bytes(bpm):
    return struct.pack(">I", int(round(60_000_000 / bpm)))[1:]


def meter_bytes(num, den):
    return [num, {1: 0, 2: 1, 4: 2, 8: 3, 16: 4}[den], 24, 8]


def bar_ticks(num, den):
    return PPQ * 4 // den * num


def program(track, channel, number):
    track.add(0, [0xC0 | channel, number], 0)


def piano_part(chords, meter_at, feel, rng, jitter, instrument):
    t = Track()
    program(t, 0, instrument)
    previous = None
    for start, length, symbol in chords:
        num, _, beat, bar_start, bar = meter_at(start)
        _, tones, bass = parse_chord(symbol)
        right = close_voicing(tones, 58, previous)
        previous = right
        low = pitch_in(bass, 36)
        if feel == "held":
            # Struck on the chord's start and on every bar line it spans, held until the next.
            strikes = [start] + [at for at in range(start + 1, start + length) if (at - bar_start) % bar == 0]
            for i, at in enumerate(strikes):
                until = strikes[i + 1] if i + 1 < len(strikes) else start + length
                t.note(at + jitter(6), (until - at) * 0.98, 0, low, 78 + rng.randint(-5, 5))
                for n in right:
                    t.note(at + jitter(10), (until - at) * 0.98, 0, n, 64 + rng.randint(-6, 6))
        elif feel == "waltz":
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
                accent = 10 if (at - bar_start) % bar == 0 else 0
                for n in right:
                    t.note(at + jitter(8), beat * 0.9, 0, n, 60 + accent + rng.randint(-6, 6))
    return t


def guitar_part(chords, meter_at, rng, jitter, ticks_per_ms_at):
    t = Track()
    program(t, 1, 25)
    # Down and up strokes on the eighths of a bar, by time signature.
    patterns = {(4, 4): "D.DU.UDU", (3, 4): "D.DUDU", (6, 8): "D.UD.U"}
    for start, length, symbol in chords:
        num, den, beat, bar_start, _ = meter_at(start)
        eighth = beat // 2 if den == 4 else beat
        pattern = patterns.get((num, den), "D" * num)
        ticks_per_ms = ticks_per_ms_at(start)
        _, tones, bass = parse_chord(symbol)
        strings = guitar_voicing(tones, bass)
        steps = length // eighth
        for i in range(steps):
            at = start + i * eighth
            stroke = pattern[((at - bar_start) // eighth) % len(pattern)]
            if stroke == ".":
                continue
            notes = strings if stroke == "D" else strings[::-1][:4]
            velocity = 84 if stroke == "D" else 64
            spread = 14 if stroke == "D" else 9  # milliseconds between strings
            for k, n in enumerate(notes):
                offset = k * spread * ticks_per_ms
                t.note(at + offset + jitter(5), eighth * 2.2, 1, n, velocity + rng.randint(-8, 8))
    return t


def pad_parts(chords, bars, rng, jitter):
    """A held pad, silent drums but for a fill over the last two beats of every fourth bar."""
    pad, drums = Track(), Track()
    program(pad, 3, 89)
    pad.add(0, [0xB0 | 3, 7, 90], 0)
    previous = None
    for start, length, symbol in chords:
        _, tones, bass_pc = parse_chord(symbol)
        voicing = close_voicing(tones, 55, previous)
        previous = voicing
        pad.note(start + jitter(5), length * 0.97, 3, pitch_in(bass_pc, 40), 54)
        for n in voicing:
            pad.note(start + jitter(5), length * 0.97, 3, n, 58)

    first, last = chords[0][0], chords[-1][0] + chords[-1][1]
    music = [bar for bar in bars if first <= bar[0] < last]
    toms = [50, 50, 48, 48, 47, 47, 45, 45]
    for index, (start, num, den) in enumerate(music):
        if index % 4 != 3:
            continue
        beat = PPQ * 4 // den
        sixteenth = beat // 4
        fill_start = start + (num - 2) * beat
        for k in range(8):
            at = fill_start + k * sixteenth
            drums.note(at + jitter(3), sixteenth, 9, 38 if k < 4 else toms[k], 88 + rng.randint(-8, 8))
        crash = start + num * beat
        if crash < last:
            drums.note(crash + jitter(3), beat * 2, 9, 49, 96)
            drums.note(crash + jitter(3), beat, 9, 36, 100)
    return [pad, drums]


def band_parts(chords, bars, meter_at, rng, jitter):
    bass, drums, pad, melody = Track(), Track(), Track(), Track()
    program(bass, 2, 33)
    program(pad, 3, 89)
    program(melody, 4, 73)
    pad.add(0, [0xB0 | 3, 7, 70], 0)

    # Drums from the count-in (or the pickup) to the last chord's end.
    last = chords[-1][0] + chords[-1][1]
    for bar_start, num, den in bars:
        beat = PPQ * 4 // den
        eighth = beat // 2 if den == 4 else beat
        for at in range(bar_start, min(last, bar_start + beat * num), eighth):
            pos = (at - bar_start) // eighth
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
    for start, length, symbol in chords:
        _, den, beat, _, _ = meter_at(start)
        eighth = beat // 2 if den == 4 else beat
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
    for song in SONGS + MOVING_SONGS:
        for arrangement in normalise(song)[4]:
            if subset and (song[0], arrangement) not in SUBSET:
                continue
            write_song(os.path.join(out, f"{song[0]}-{arrangement}.mid"), song, arrangement)


if __name__ == "__main__":
    main()
