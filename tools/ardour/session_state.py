#!/usr/bin/env python3
"""Reads and writes Quillane's saved state inside an Ardour session file, and
compares rendered audio.

Ardour keeps a VST3 plug-in's state as a base64 <chunk> holding a .vstpreset
container ("VST3" header, chunk data, then a "List" of named chunks). The
"Comp" chunk is the component state that JUCE's VST3 wrapper wrote: the
plug-in's own blob (magic "VC2!", uint32 length, UTF-8 XML text with a
terminating 0 that the length leaves out) followed by the wrapper's private trailer.

An LV2 plug-in's state lives beside the session file, in
plugins/<processor id>/<state-dir>/state.ttl: JUCE's LV2 wrapper stores the same
blob there, with no trailer, as one string in the framework's own base64 form
("<byte count>.<characters>"). Whichever of the two the session holds is used.

  session_state.py plant  <file.ardour>   write the known notes into Quillane's state
  session_state.py expect <file.ardour>   fail unless the state holds exactly the known notes
                                          and was written by the plug-in, not by plant
  session_state.py put <file.ardour> <blob>
                                          write a blob of the plug-in's own form (magic, length,
                                          text, 0) as Quillane's state, whatever the text says
  session_state.py restored <file.ardour> <blob> ITEMS
                                          fail unless the state holds exactly ITEMS ("position
                                          kind text" joined by ";", kind 1 for a chord; empty for
                                          none) and is not the blob that put wrote
  session_state.py audio  <with.wav> <without.wav> <source-L.wav> <source-R.wav>
  session_state.py chords <file.ardour> [SYMBOL@PPQ...]
                                          fail unless the state holds exactly these chords
                                          (none given: no note at all)
"""

import array
import base64
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

XML_MAGIC = b"VC2!"  # 0x21324356 little-endian

# (ppq, text, chord): positions off the beat grid, a negative one, markup
# characters, quotes and non-ASCII text, in an order that is not sorted.
KNOWN_NOTES = [
    (0.0, "Intro", False),
    (4.0, "Dm", True),
    (6.5, "G#dim", True),
    (16.0, 'Verse <A> & "hook"', False),
    (12.25, "Fmaj7", True),
    (-2.0, "Count-in", False),
    (33.0, "Brücke – ñ", False),
]

# Planted in a form the plug-in accepts but never writes itself (integer
# positions, "true"/"yes" for chords, line breaks), so a saved state that
# parses to the same notes in the plug-in's own form proves it was restored
# into the instance and written back by it.
def planted_xml():
    def esc(s):
        return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")

    def num(x):
        return str(int(x)) if x == int(x) else repr(x)

    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<QuillaneState>"]
    for i, (ppq, text, chord) in enumerate(KNOWN_NOTES):
        flag = ("true" if i % 2 else "yes") if chord else "0"
        lines.append('  <Note text="%s" chord="%s" ppq="%s"/>' % (esc(text), flag, num(ppq)))
    lines.append("</QuillaneState>")
    return "\n".join(lines)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


# --- .vstpreset container --------------------------------------------------------

def parse_preset(blob):
    if blob[:4] != b"VST3" or len(blob) < 48:
        fail("state chunk is not a VST3 preset container")
    class_id = blob[8:40]
    (list_offset,) = struct.unpack_from("<q", blob, 40)
    if blob[list_offset:list_offset + 4] != b"List":
        fail("VST3 preset container has no chunk list")
    (count,) = struct.unpack_from("<i", blob, list_offset + 4)
    chunks = []
    for i in range(count):
        entry = list_offset + 8 + i * 20
        cid = blob[entry:entry + 4]
        offset, size = struct.unpack_from("<qq", blob, entry + 4)
        chunks.append((cid, blob[offset:offset + size]))
    return class_id, chunks


def build_preset(class_id, chunks):
    body = b""
    entries = b""
    offset = 48
    for cid, data in chunks:
        entries += cid + struct.pack("<qq", offset, len(data))
        body += data
        offset += len(data)
    header = b"VST3" + struct.pack("<i", 1) + class_id + struct.pack("<q", offset)
    return header + body + b"List" + struct.pack("<i", len(chunks)) + entries


# --- the plug-in's blob inside the component state -------------------------------

def split_component(comp):
    """Returns (xml text, wrapper trailer) of a component state."""
    if comp[:4] != XML_MAGIC:
        fail("component state does not start with the XML magic: %r" % comp[:8])
    # The length counts the text without its terminating 0.
    (length,) = struct.unpack_from("<I", comp, 4)
    text = comp[8:8 + length]
    if len(text) != length or comp[8 + length:9 + length] != b"\0" or b"\0" in text:
        fail("XML blob length %d does not match a 0-terminated text" % length)
    return text.decode("utf-8"), comp[9 + length:]


def join_component(xml_text, trailer):
    text = xml_text.encode("utf-8")
    return XML_MAGIC + struct.pack("<I", len(text)) + text + b"\0" + trailer


# --- the session file ------------------------------------------------------------

QUILLANE_CHUNK = re.compile(
    r'(<Processor [^>]*name="Quillane"[^>]*type="vst3".*?<chunk>)(.*?)(</chunk>)', re.S)


def read_session_chunk(path):
    session = open(path, encoding="utf-8").read()
    found = QUILLANE_CHUNK.findall(session)
    if len(found) != 1:
        fail("%s holds %d Quillane VST3 state chunks, expected 1" % (path, len(found)))
    return session, base64.b64decode(found[0][1].strip())


def component_xml(path):
    if lv2_state_file(path):
        return split_component(read_lv2_blob(lv2_state_file(path)))[0]
    _, blob = read_session_chunk(path)
    _, chunks = parse_preset(blob)
    comps = [data for cid, data in chunks if cid == b"Comp"]
    if len(comps) != 1:
        fail("%s: expected one component chunk, found %d" % (path, len(comps)))
    return split_component(comps[0])[0]


# --- LV2: the state file beside the session ---------------------------------------

LV2_URI = "urn:veldmoor:quillane"
LV2_PROCESSOR = re.compile(
    r'<Processor [^>]*id="(\d+)"[^>]*type="lv2"[^>]*unique-id="%s".*?<lv2 [^>]*state-dir="([^"]+)"' % LV2_URI, re.S)
LV2_STATE_STRING = re.compile(r'(<%s:StateString>\s*")([^"]*)(")' % LV2_URI)

# The framework's base64: the byte count, a dot, then 6 bits a character, lowest bits first.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


# Three bytes make four characters, so a state of a megabyte is coded in one pass.
def juce_base64_encode(data):
    count = (len(data) * 8 + 5) // 6
    padded = data + bytes(-len(data) % 3)
    chars = []
    for at in range(0, len(padded), 3):
        value = int.from_bytes(padded[at:at + 3], "little")
        chars += [JUCE_BASE64[(value >> shift) & 63] for shift in (0, 6, 12, 18)]
    return "%d.%s" % (len(data), "".join(chars[:count]))


def juce_base64_decode(text):
    size, dot, chars = text.partition(".")
    if not dot or not size.isdigit() or any(c not in JUCE_BASE64 for c in chars):
        fail("not the framework's base64: %r" % text[:40])
    digits = {c: i for i, c in enumerate(JUCE_BASE64)}
    data = bytearray()
    for at in range(0, len(chars), 4):
        value = sum(digits[c] << (6 * i) for i, c in enumerate(chars[at:at + 4]))
        data += value.to_bytes(3, "little")
    size = int(size)
    return bytes(data[:size]) + bytes(max(0, size - len(data)))


def lv2_state_file(path):
    """The state.ttl of the session's Quillane LV2, or None when the session holds none."""
    found = LV2_PROCESSOR.findall(open(path, encoding="utf-8").read())
    if not found:
        return None
    if len(found) != 1:
        fail("%s holds %d Quillane LV2 processors, expected 1" % (path, len(found)))
    processor_id, state_dir = found[0]
    return os.path.join(os.path.dirname(path), "plugins", processor_id, state_dir, "state.ttl")


def read_lv2_blob(state_file):
    found = LV2_STATE_STRING.findall(open(state_file, encoding="utf-8").read())
    if len(found) != 1:
        fail("%s holds %d Quillane state strings, expected 1" % (state_file, len(found)))
    return juce_base64_decode(found[0][1])


def put_lv2(state_file, blob):
    turtle = open(state_file, encoding="utf-8").read()
    turtle = LV2_STATE_STRING.sub(lambda m: m.group(1) + juce_base64_encode(blob) + m.group(3), turtle)
    open(state_file, "w", encoding="utf-8").write(turtle)


def notes_of(xml_text):
    root = ET.fromstring(xml_text.encode("utf-8"))
    return [(float(n.get("ppq")), n.get("text"), n.get("chord")) for n in root if n.tag == "Note"]


def put_blob(path, blob):
    """Writes the blob as the state; returns the file that now holds it."""
    if lv2_state_file(path):
        put_lv2(lv2_state_file(path), blob)
        return lv2_state_file(path)
    session, preset = read_session_chunk(path)
    class_id, chunks = parse_preset(preset)
    planted = []
    for cid, data in chunks:
        if cid == b"Comp":
            # The framework's wrapper keeps its own trailer after the plug-in's blob.
            _, trailer = split_component(data)
            data = blob + trailer
        planted.append((cid, data))
    encoded = base64.b64encode(build_preset(class_id, planted)).decode("ascii")
    session = QUILLANE_CHUNK.sub(lambda m: m.group(1) + encoded + m.group(3), session)
    open(path, "w", encoding="utf-8").write(session)
    return path


def plant(path):
    written = put_blob(path, join_component(planted_xml(), b""))
    print("planted %d notes into %s" % (len(KNOWN_NOTES), written))


def put(path, blob_path):
    written = put_blob(path, open(blob_path, "rb").read())
    print("put %s into %s" % (os.path.basename(blob_path), written))


def restored(path, blob_path, items):
    xml_text = component_xml(path)
    if xml_text == split_component(open(blob_path, "rb").read())[0]:
        fail("%s: the state is the blob as it was put there, not one the plug-in wrote" % path)
    # Never handed to a parser: a declaration left in the state is the fault itself.
    if "<!" in xml_text:
        fail("%s: the state still holds markup declarations: %r" % (path, xml_text[:120]))
    got = sorted((ppq, 1 if chord == "1" else 0, text) for ppq, text, chord in notes_of(xml_text))
    want = sorted((float(position), int(kind), text)
                  for position, kind, text in (item.split(" ", 2) for item in items.split(";") if item))
    if got != want:
        fail("%s: notes differ\n  want %r\n  got  %r" % (path, want, got))
    print("%s: %s, written back by the plug-in" % (path, "%d notes" % len(got) if got else "no notes"))


def expect(path):
    xml_text = component_xml(path)
    got = notes_of(xml_text)
    want = [(ppq, text, "1" if chord else "0") for ppq, text, chord in KNOWN_NOTES]
    if got != want:
        fail("%s: notes differ\n  want %r\n  got  %r" % (path, want, got))
    if xml_text == planted_xml():
        fail("%s: state is the planted text, not one the plug-in wrote" % path)
    print("%s: %d notes as planted, written back by the plug-in" % (path, len(got)))


def chords(path, *wanted):
    """Fails unless the state holds exactly the chords given as SYMBOL@PPQ, and nothing else."""
    want = sorted((float(ppq), symbol, "1") for symbol, _, ppq in (w.rpartition("@") for w in wanted))
    got = sorted(notes_of(component_xml(path)))
    if got != want:
        fail("%s: recognised chords differ\n  want %r\n  got  %r" % (path, want, got))
    print("%s: recognised %s" % (path, " ".join("%s@%g" % (text, ppq) for ppq, text, _ in got) or "no chord"))


# --- audio -----------------------------------------------------------------------

def read_float_wav(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        fail("%s is not a WAV file" % path)
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid = data[pos:pos + 4]
        (size,) = struct.unpack_from("<I", data, pos + 4)
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", data, pos + 8)
        elif cid == b"data":
            samples = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[0] != 3 or fmt[5] != 32:
        fail("%s is not 32-bit float WAV (fmt %r)" % (path, fmt))
    values = array.array("f")
    values.frombytes(samples)
    channels = fmt[1]
    return [values[c::channels] for c in range(channels)]


def audio(with_path, without_path, left_path, right_path):
    rendered = read_float_wav(with_path)
    reference = read_float_wav(without_path)
    source = [read_float_wav(left_path)[0], read_float_wav(right_path)[0]]

    if len(rendered) != 2 or len(reference) != 2:
        fail("renders are not stereo")
    for ch in range(2):
        if rendered[ch] != reference[ch]:
            diff = [i for i, (a, b) in enumerate(zip(rendered[ch], reference[ch])) if a != b]
            fail("channel %d differs with Quillane inserted: lengths %d/%d, %d samples differ, first at %s"
                 % (ch, len(rendered[ch]), len(reference[ch]), len(diff), diff[:1]))

    # The render must carry the recorded test signal, not silence: away from
    # the host's gain ramp at the start it equals the recording bit for bit.
    frames = len(source[0])
    if frames < 48000 or len(rendered[0]) < frames:
        fail("recorded %d frames, rendered %d" % (frames, len(rendered[0])))
    ramp = 8192
    for ch in range(2):
        peak = max(abs(v) for v in source[ch])
        if peak < 0.01:
            fail("recorded test signal on channel %d is silent (peak %g)" % (ch, peak))
        if rendered[ch][ramp:frames] != source[ch][ramp:frames]:
            fail("channel %d of the render is not the recorded signal" % ch)
    print("render with Quillane equals the render without it (%d frames x 2), and the recorded signal"
          % len(rendered[0]))


if __name__ == "__main__":
    # Each command with the fewest and the most arguments it takes (None: no limit).
    commands = {"plant": (plant, 1, 1), "expect": (expect, 1, 1), "put": (put, 2, 2), "restored": (restored, 3, 3), "audio": (audio, 4, 4), "chords": (chords, 1, None)}
    command, fewest, most = commands.get(sys.argv[1] if len(sys.argv) > 1 else "", (None, 0, 0))
    count = len(sys.argv) - 2
    if command is None or count < fewest or (most is not None and count > most):
        print(__doc__)
        sys.exit(2)
    command(*sys.argv[2:])
