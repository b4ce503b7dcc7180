"""Writes a MIDI file with mido, an independent writer, for the MIDI import tests:
type 1 at 480 ticks per beat, a conductor track with markers and a cue point, and
a track with chord symbols and free text as text events between lyrics, a track
name and notes. The test knows what it must read from it."""
import sys

try:
    import mido
except ImportError:
    sys.exit("python3-mido is missing; tools/setup.sh installs it")

def track(*timed):
    """Messages at absolute ticks, written as mido's delta times."""
    result, last = mido.MidiTrack(), 0
    for tick, message in timed:
        result.append(message.copy(time=tick - last))
        last = tick
    return result

meta = mido.MetaMessage
midi = mido.MidiFile(type=1, ticks_per_beat=480, charset="utf-8")
midi.tracks.append(track(
    (0, meta("set_tempo", tempo=500000)),
    (0, meta("time_signature", numerator=3, denominator=4)),
    (0, meta("marker", text="Intro")),
    (5760, meta("marker", text="  Verse   one ")),
    (7200, meta("cue_marker", text="Guitar in")),
    (11520, meta("marker", text="Refrain \u00fcber alles")),
))
midi.tracks.append(track(
    (0, meta("track_name", name="Am7")),
    (0, meta("text", text="Am7")),
    (0, mido.Message("note_on", note=57, velocity=90)),
    (240, meta("lyrics", text="Dm7")),
    (720, mido.Message("note_off", note=57)),
    (720, meta("text", text="D7/F#")),
    (1200, meta("text", text="take it slow")),
    (1440, meta("text", text="N.C.")),
    (1680, meta("text", text="   ")),
    (2160, meta("text", text="Bbmaj7")),
))
midi.save(sys.argv[1])
