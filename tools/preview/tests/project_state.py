#!/usr/bin/env python3
"""Reads and writes the notes inside a preview project file.

  project_state.py notes PROJECT      prints its notes, one per line: ppq, chord flag, text (tab-separated)
  project_state.py make PROJECT       writes a project whose plug-in state holds the notes read,
                                      in the same form, from standard input

The project holds the hosted plug-in's state in standard base64. That state is the
VST3 host's document in the framework's binary XML wrapping (4-byte magic, 4-byte
length, UTF-8 XML), whose IComponent element carries the plug-in's own blob in the
framework's "size.chars" base64 form; the plug-in's blob is binary XML again, a
QuillaneState with one Note element per note."""
import base64
import struct
import sys
import xml.etree.ElementTree as ET

MAGIC = struct.pack("<I", 0x21324356)
TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def read_binary_xml(data):
    at = data.find(MAGIC)
    if at < 0:
        sys.exit("no binary XML in the blob")
    size = struct.unpack_from("<I", data, at + 4)[0]
    return ET.fromstring(data[at + 8:at + 8 + size].rstrip(b"\0").decode("utf-8"))


def write_binary_xml(element):
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(element, encoding="unicode")).encode("utf-8") + b"\0"
    return MAGIC + struct.pack("<I", len(text)) + text


def read_framework_base64(text):
    # Six bits per character, least significant first across the whole block.
    size, chars = text.strip().split(".", 1)
    value = 0
    for i, c in enumerate(chars):
        value |= TABLE.index(c) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def write_framework_base64(data):
    value = int.from_bytes(data, "little")
    count = len(data) * 8 // 6 + 3
    return "%d.%s" % (len(data), "".join(TABLE[(value >> (6 * i)) & 63] for i in range(count)))


def notes(path):
    project = ET.parse(path).getroot()
    host_state = read_binary_xml(base64.b64decode(project.find("PluginState").text or ""))
    plugin_state = read_binary_xml(read_framework_base64(host_state.find("IComponent").text))
    if plugin_state.tag != "QuillaneState":
        sys.exit("plug-in state root is " + plugin_state.tag)
    for note in plugin_state.findall("Note"):
        print("%s\t%s\t%s" % (note.get("ppq"), note.get("chord"), note.get("text")))


def make(path):
    state = ET.Element("QuillaneState")
    for line in sys.stdin.read().splitlines():
        if line.strip():
            ppq, chord, text = line.split("\t", 2)
            ET.SubElement(state, "Note", ppq=ppq, text=text, chord=chord)
    host_state = ET.Element("VST3PluginState")
    ET.SubElement(host_state, "IComponent").text = write_framework_base64(write_binary_xml(state))
    project = ET.Element("QuillanePreviewProject", version="1")
    ET.SubElement(project, "Transport", bpm="120.0", numerator="4", denominator="4", looping="0", loopBars="4")
    ET.SubElement(project, "PluginState").text = base64.b64encode(write_binary_xml(host_state)).decode("ascii")
    ET.ElementTree(project).write(path, encoding="UTF-8", xml_declaration=True)


{"notes": notes, "make": make}[sys.argv[1]](sys.argv[2])
