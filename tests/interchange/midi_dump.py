"""Prints what mido, an independent MIDI reader, finds in a file: one JSON object
with the file type, ticks per beat and every message of every track at its
absolute tick. Used by the MIDI export tests."""
import json
import sys

try:
    import mido
except ImportError:
    sys.exit("python3-mido is missing; tools/setup.sh installs it")

midi = mido.MidiFile(sys.argv[1], charset="utf-8")
tracks = []
for track in midi.tracks:
    tick, events = 0, []
    for message in track:
        tick += message.time
        event = message.dict()
        event["time"] = tick
        event["meta"] = message.is_meta
        events.append(event)
    tracks.append(events)

json.dump({"type": midi.type, "ticks_per_beat": midi.ticks_per_beat, "tracks": tracks}, sys.stdout)
