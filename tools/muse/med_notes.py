#!/usr/bin/env python3
"""Reads the notes that Quillane's LV2 saved in a MusE song file (.med).

MusE keeps an LV2 plug-in's state in the <plugin> element's <customData>: base64
(with line breaks) of Qt's qCompress (a big-endian uint32 length, then zlib) of a
QDataStream holding a QMap<QString, QPair<QString, QVariant>>, keyed by the state
property's URI. The framework's LV2 wrapper keeps the plug-in's blob under
<urn:veldmoor:quillane:StateString> as the framework's base64 text.

  med_notes.py expect <file.med> [TEXT...]   fail unless the saved notes are exactly
                                             these text notes, in this order along the song
"""

import base64
import os
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ardour"))
import session_state  # noqa: E402

STATE_KEY = session_state.LV2_URI + ":StateString"


class Stream:
    """The few QDataStream types (Qt 5, big-endian) that MusE's state map holds."""

    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, size):
        if self.pos + size > len(self.data):
            session_state.fail("the plug-in state ends inside a value")
        chunk = self.data[self.pos:self.pos + size]
        self.pos += size
        return chunk

    def uint32(self):
        return struct.unpack(">I", self.take(4))[0]

    def string(self):
        size = self.uint32()
        return None if size == 0xFFFFFFFF else self.take(size).decode("utf-16-be")

    def byte_array(self):
        size = self.uint32()
        return None if size == 0xFFFFFFFF else self.take(size)

    def variant(self):
        kind = self.uint32()
        self.take(1)  # the null flag
        readers = {
            1: lambda: self.take(1) != b"\0",                      # bool
            2: lambda: struct.unpack(">i", self.take(4))[0],       # int
            6: lambda: struct.unpack(">d", self.take(8))[0],       # double
            10: self.string,                                       # QString
            12: self.byte_array,                                   # QByteArray
        }
        if kind not in readers:
            session_state.fail("the plug-in state holds a QVariant of type %d" % kind)
        return readers[kind]()


def state_map(custom_data):
    packed = base64.b64decode("".join(custom_data.split()))
    if len(packed) < 4:
        session_state.fail("the customData is too short for qCompress")
    stream = Stream(zlib.decompress(packed[4:]))
    values = {}
    for _ in range(stream.uint32()):
        key = stream.string()
        values[key] = (stream.string(), stream.variant())
    return values


def component_xml(path):
    plugins = [p for p in ET.parse(path).getroot().iter("plugin") if p.get("uri") == session_state.LV2_URI]
    if len(plugins) != 1:
        session_state.fail("%s holds %d Quillane LV2 plug-ins, expected 1" % (path, len(plugins)))
    custom = plugins[0].findtext("customData")
    if not custom:
        session_state.fail("%s: Quillane's <plugin> has no customData" % path)
    values = state_map(custom)
    if STATE_KEY not in values:
        session_state.fail("%s: no %s in the plug-in state (keys %r)" % (path, STATE_KEY, sorted(values)))
    text = values[STATE_KEY][1]
    if isinstance(text, bytes):
        text = text.rstrip(b"\0").decode("ascii")
    return session_state.split_component(session_state.juce_base64_decode(text))[0]


def expect(path, texts):
    notes = sorted(session_state.notes_of(component_xml(path)))
    got = [(text, chord) for _, text, chord in notes]
    want = [(text, "0") for text in texts]
    if got != want:
        session_state.fail("%s: notes differ\n  want %r\n  got  %r" % (path, want, got))
    print("%s: %s" % (path, ", ".join("%r at %g" % (text, ppq) for ppq, text, _ in notes) or "no notes"))


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] != "expect":
        print(__doc__)
        sys.exit(2)
    expect(sys.argv[2], sys.argv[3:])
