#!/usr/bin/env python3
"""Writes the hostile-input corpus: files built to make a careless reader crash,
hang or allocate without bound, each next to the sound files of the same kinds
that must still import, and a list of what each must do.

  make_corpus.py DIR

DIR/cases.tsv has one tab-separated line per case:

  group  name  file  expected  [route=expected ...]

group "song" goes through the song-file import (menu and drop), "text" through
the text import (toolbar and drop), "state" through a host's restore (file is
the plug-in's blob; file.quillane-preview a preview project holding it).
expected is "refused" (the "Import failed" warning), "nothing" ("Nothing to
import in" on the lane), or "items:" and the notes that must then be there,
"position kind text" joined by ";" (kind 1 for a chord), sorted. A further
column "route=expected" says what one route does instead."""
import base64
import os
import random
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SONG_FILES = os.path.join(HERE, "..", "..", "tests", "gui", "song_files.py")

NESTING = 100_000
# Every hostile score carries an item that a reader which reads past the fault would add.
BAIT_HARMONY = "<harmony><root><root-step>E</root-step></root><kind>minor</kind></harmony>"


def score(doctype, words, extra=""):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n' + doctype + "\n"
            '<score-partwise version="4.0">\n'
            '  <part-list><score-part id="P1"><part-name>Lead</part-name></score-part></part-list>\n'
            '  <part id="P1"><measure number="1">\n'
            '    <attributes><divisions>1</divisions></attributes>\n'
            '    <direction><direction-type><words>' + words + '</words></direction-type></direction>\n'
            '    ' + BAIT_HARMONY + extra + '\n'
            '    <note><rest/><duration>4</duration></note>\n'
            '  </measure></part>\n'
            '</score-partwise>\n')


# A ten-fold chain that makes &lol9; a thousand million "lol"s.
LAUGHS = " ".join(['<!ENTITY lol "lol">'] + ['<!ENTITY lol%d "%s">' % (i, ("&lol%s;" % (i - 1 if i > 1 else "")) * 10)
                                            for i in range(1, 10)])

# Declarations that a reader which expands entities follows, each with the reference that sets it off.
ENTITIES = {
    "entity": ('<!ENTITY e "Expanded">', "&e;"),
    "entity-self": ('<!ENTITY a "x&a;">', "&a;"),
    "entity-mutual": ('<!ENTITY a "&b;"> <!ENTITY b "&a;">', "&a;"),
    "billion-laughs": (LAUGHS, "&lol9;"),
    "external-entity": ('<!ENTITY x SYSTEM "file:///etc/passwd">', "&x;"),
    "parameter-entity": ('<!ENTITY % p "<!ENTITY q \'x\'>"> %p;', "&q;"),
}


def doctype(root, declarations):
    return "<!DOCTYPE %s [ %s ]>" % (root, declarations)


def nested(depth):
    return "<a>" * depth + "</a>" * depth


MUSICXML = {name: score(doctype("score-partwise", declarations), reference)
            for name, (declarations, reference) in ENTITIES.items()}
MUSICXML["deep-nesting"] = score("", "Deep", nested(NESTING))

CONTAINER = ('<?xml version="1.0" encoding="UTF-8"?>\n%s\n<container><rootfiles>%s'
             '<rootfile full-path="%s" media-type="application/vnd.recordare.musicxml+xml"/></rootfiles></container>\n')


# --- zip files written by hand, so that their headers can say what they like --------------

def zip_file(entries):
    """entries: (name, stored bytes, method, crc, compressed size, uncompressed size)."""
    local, central = b"", b""
    for name, data, method, crc, csize, usize in entries:
        name = name.encode()
        fields = struct.pack("<HHHHHIII", 20, 0, method, 0, 0x21, crc, csize, usize)
        central += struct.pack("<IH", 0x02014B50, 20) + fields + struct.pack("<HHHHHII", len(name), 0, 0, 0, 0, 0, len(local)) + name
        local += struct.pack("<I", 0x04034B50) + fields + struct.pack("<HH", len(name), 0) + name + data
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(local), 0)
    return local + central + end


def deflated(name, data, csize=None, usize=None):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(data) + packer.flush()
    return (name, packed, 8, zlib.crc32(data), len(packed) if csize is None else csize,
            len(data) if usize is None else usize)


def bomb(name, blocks, usize=None):
    """An entry of blocks times 16 MiB of spaces in about a thousandth of that: each
    block after a full flush compresses to the same bytes, so one is repeated."""
    block = b" " * (16 << 20)
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed_block = packer.compress(block) + packer.flush(zlib.Z_FULL_FLUSH)
    packed = packed_block * blocks + packer.flush()
    crc = 0
    for _ in range(blocks):
        crc = zlib.crc32(block, crc)
    return (name, packed, 8, crc, len(packed), len(block) * blocks if usize is None else usize)


def mxl(score_entry, container=None):
    container = container or CONTAINER % ("", "", score_entry[0])
    return zip_file([("mimetype", b"application/vnd.recordare.musicxml", 0,
                      zlib.crc32(b"application/vnd.recordare.musicxml"), 34, 34),
                     deflated("META-INF/container.xml", container.encode()), score_entry])


SMALL_SCORE = score("", "Lying sizes").encode()
SMALL_SCORE_ITEMS = "0 0 Lying sizes;0 1 Em"

MXL = {
    # 240 blocks: 3.75 GiB, just under what a 32-bit size can say.
    "zip-bomb": lambda: mxl(bomb("score.xml", 240)),
    "zip-bomb-size-lies": lambda: mxl(bomb("score.xml", 64, usize=len(SMALL_SCORE))),
    "zip-size-lies-large": lambda: mxl(deflated("score.xml", SMALL_SCORE, usize=0xFFFFFFF0)),
    "container-deep-nesting": lambda: mxl(deflated("score.xml", SMALL_SCORE),
                                          CONTAINER % ("", nested(NESTING), "score.xml")),
    "container-billion-laughs": lambda: mxl(deflated("score.xml", SMALL_SCORE),
                                            CONTAINER % (doctype("container", LAUGHS), "", "&lol9;")),
}


# --- MIDI ------------------------------------------------------------------------------------

def vlq(value):
    out = [value & 0x7F]
    while value > 0x7F:
        value >>= 7
        out.insert(0, 0x80 | (value & 0x7F))
    return bytes(out)


def meta(kind, data, delta=0):
    return vlq(delta) + bytes([0xFF, kind]) + vlq(len(data)) + data


def chunk(tag, body, length=None):
    return tag + struct.pack(">I", len(body) if length is None else length) + body


BAIT_TRACK = chunk(b"MTrk", meta(0x06, b"Leak") + meta(0x2F, b""))


def midi(tracks, count=None, header_length=6):
    header = struct.pack(">HHH", 1, len(tracks) if count is None else count, 480)
    return chunk(b"MThd", header, header_length) + b"".join(tracks)


MIDI = {
    "midi-track-beyond-file": midi([BAIT_TRACK, chunk(b"MTrk", meta(0x06, b"Short"), 4000)]),
    "midi-track-length-near-4g": midi([BAIT_TRACK, chunk(b"MTrk", meta(0x06, b"Huge"), 0xFFFFFFF8)]),
    "midi-meta-beyond-chunk": midi([BAIT_TRACK, chunk(b"MTrk", b"\x00\xff\x06" + vlq(0x0FFFFFFF) + b"Long")]),
    "midi-vlq-over-4-bytes": midi([chunk(b"MTrk", meta(0x06, b"Leak") + b"\x81\x82\x83\x84\x85\x86\x00\xff\x06\x01x"
                                         + meta(0x2F, b""))]),
    "midi-header-length-near-4g": midi([BAIT_TRACK], header_length=0xFFFFFFF0),
    "midi-track-count-lies": midi([BAIT_TRACK], count=65535),
}


# --- the plug-in's state ---------------------------------------------------------------------

BLOB_MAGIC = struct.pack("<I", 0x21324356)
NOTE = '<Note ppq="1" text="%s" chord="0"/>'


def blob(xml):
    text = xml.encode("utf-8") + b"\0"
    return BLOB_MAGIC + struct.pack("<I", len(text) - 1) + text


def state(doctype, text, extra=""):
    return blob('<?xml version="1.0" encoding="UTF-8"?>\n%s<QuillaneState>%s%s</QuillaneState>'
                % (doctype, NOTE % text, extra))


STATES = {"state-" + name: state(doctype("QuillaneState", declarations), reference)
          for name, (declarations, reference) in ENTITIES.items()}
STATES["state-doctype"] = state("<!DOCTYPE QuillaneState>", "Declared")
STATES["state-deep-nesting"] = state("", "Deep", nested(NESTING))
SOUND_STATE = ("sound-state", blob('<?xml version="1.0" encoding="UTF-8"?> <QuillaneState>'
                                   '<Note ppq="2" text="Verse" chord="0"/><Note ppq="4" text="Am7" chord="1"/></QuillaneState>'),
               "2 0 Verse;4 1 Am7")

# The framework's "size.chars" base64 in which its VST3 hosting keeps the component state.
FRAMEWORK_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def framework_base64(data):
    # Six bits a character, least significant first: three bytes make four characters.
    count = len(data) * 8 // 6 + 3
    padded = data + bytes(-(-count * 6 // 8) - len(data) + 3)
    chars = []
    for at in range(0, len(padded) - 2, 3):
        value = int.from_bytes(padded[at:at + 3], "little")
        chars += [FRAMEWORK_BASE64[(value >> shift) & 63] for shift in (0, 6, 12, 18)]
    return "%d.%s" % (len(data), "".join(chars[:count]))


def preview_project(component):
    """A preview project as the preview writes it, whose host state carries the blob."""
    host = blob('<?xml version="1.0" encoding="UTF-8"?>\n<VST3PluginState><IComponent>%s</IComponent></VST3PluginState>'
                % framework_base64(component))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<QuillanePreviewProject version="1">'
            '<Transport bpm="120.0" numerator="4" denominator="4" looping="0" loopBars="4"/>'
            '<PluginState>%s</PluginState></QuillanePreviewProject>\n' % base64.b64encode(host).decode("ascii"))


# --- writing it all --------------------------------------------------------------------------

def random_bytes(seed, size, avoid=b""):
    # Seeded, so a failure names the same bytes on every run.
    generator = random.Random(seed)
    data = bytes(generator.getrandbits(8) for _ in range(size))
    return bytes(b for b in data if b not in avoid)


def make(folder):
    os.makedirs(folder, exist_ok=True)
    cases = []

    def write(group, name, data, expected):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        cases.append((group, os.path.splitext(name)[0], name, expected))

    # The sound files of the window test, with the notes that test reads back.
    subprocess.run([sys.executable, SONG_FILES, "make", folder], check=True)
    cases += [("song", "sound-musicxml", "lead-sheet.musicxml", "items:0 0 Intro;0 1 C;2 1 G7;4 1 Bb7b9;6 0 Verse one"),
              ("song", "sound-mxl", "coda.mxl", "items:8 0 Coda;8 1 Cm7/Bb;10 1 F7sus4"),
              ("song", "sound-midi", "song.mid", "items:12 0 Bridge;13 1 Dm7;14 0 Solo;15 0 play softly"),
              ("text", "sound-text", "sections.txt", "items:6 0 Chorus;16 0 Outro")]

    for name, text in MUSICXML.items():
        write("song", name + ".musicxml", text, "refused")
    for name, make_zip in MXL.items():
        write("song", name + ".mxl", make_zip(), "refused")
    # A packed size past the archive's end only bounds a stream that ends with the
    # archive; the entry inflates whole to the size the directory gives, and is read.
    write("song", "zip-packed-size-beyond-file.mxl",
          mxl(deflated("score.xml", SMALL_SCORE, csize=0x7FFFFFF0)), "items:" + SMALL_SCORE_ITEMS)
    for name, data in MIDI.items():
        write("song", name + ".mid", data, "refused")
    for seed, extension in enumerate(("musicxml", "mxl", "mid")):
        write("song", "random-bytes-" + extension + "." + extension, random_bytes(seed, 4096), "refused")
    # Neither a "[" nor a "B" can start a line that the text import reads.
    write("text", "random-bytes-txt.txt", random_bytes(3, 4096, avoid=b"[Bb"), "nothing")

    # Over the 64 MiB limit by one byte, sparse; its first line would import.
    huge = os.path.join(folder, "over-64-mib.txt")
    with open(huge, "wb") as f:
        f.write(b"Bar 1 Beat 1 - Hidden\n")
        f.truncate((64 << 20) + 1)
    # The toolbar's text import has never warned about a file it cannot read.
    cases.append(("text", "over-64-mib", "over-64-mib.txt", "refused", "text=nothing"))

    for name, data in list(STATES.items()) + [SOUND_STATE[:2]]:
        expected = "items:" + (SOUND_STATE[2] if name == SOUND_STATE[0] else "")
        write("state", name + ".state", data, expected)
        with open(os.path.join(folder, name + ".state.quillane-preview"), "w", encoding="ascii") as f:
            f.write(preview_project(data))

    with open(os.path.join(folder, "cases.tsv"), "w", encoding="utf-8") as f:
        for case in cases:
            f.write("\t".join(case) + "\n")


make(sys.argv[1])
