#!/usr/bin/env python3
"""Reads the notes Quillane saved in a Qtractor session file (.qtr).

Qtractor keeps an LV2 plug-in's whole state inside the session file, in the
plug-in's <configs>: one <config key="urn:qtractor:state#key"> whose text is
base64 of Qt's qCompress form (a big-endian uint32 length, then zlib) of the
Turtle that lilv writes for the instance. In that Turtle, JUCE's LV2 wrapper
keeps the plug-in's blob as one string, as it does in Ardour's state.ttl (see
tools/ardour/session_state.py for the blob and the framework's base64).

  qtr_notes.py expect <file.qtr> TEXT...   fail unless the saved notes are exactly
                                           these text notes, in this order along the song
  qtr_notes.py show <file.qtr>             print every saved note with its position
"""

import base64
import os
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ardour"))
import session_state  # noqa: E402

STATE_KEY = "urn:qtractor:state#key"


def state_turtle(path):
    root = ET.parse(path).getroot()
    found = []
    for plugin in root.iter("plugin"):
        if plugin.get("type") == "LV2" and (plugin.findtext("filename") or "").strip() == session_state.LV2_URI:
            found.append(plugin)
    if len(found) != 1:
        session_state.fail("%s holds %d Quillane LV2 plug-ins, expected 1" % (path, len(found)))
    configs = [c for c in found[0].iter("config") if c.get("key") == STATE_KEY]
    if len(configs) != 1:
        session_state.fail("%s: Quillane has %d saved LV2 states, expected 1" % (path, len(configs)))
    packed = base64.b64decode("".join(configs[0].text.split()))
    (length,) = struct.unpack_from(">I", packed)
    turtle = zlib.decompress(packed[4:])
    if len(turtle) != length:
        session_state.fail("%s: the saved state is %d bytes, its header says %d" % (path, len(turtle), length))
    return turtle.decode("utf-8")


def notes(path):
    strings = session_state.LV2_STATE_STRING.findall(state_turtle(path))
    if len(strings) != 1:
        session_state.fail("%s: the saved LV2 state holds %d Quillane state strings, expected 1" % (path, len(strings)))
    blob = session_state.juce_base64_decode(strings[0][1])
    return sorted(session_state.notes_of(session_state.split_component(blob)[0]))


def expect(path, texts):
    got = [(text, chord) for _, text, chord in notes(path)]
    want = [(text, "0") for text in texts]
    if got != want:
        session_state.fail("%s: notes differ\n  want %r\n  got  %r" % (path, want, got))
    show(path)


def show(path):
    print("%s: %s" % (path, ", ".join("%r at %g" % (text, ppq) for ppq, text, _ in notes(path)) or "no notes"))


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "expect":
        expect(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 3 and sys.argv[1] == "show":
        show(sys.argv[2])
    else:
        print(__doc__)
        sys.exit(2)
