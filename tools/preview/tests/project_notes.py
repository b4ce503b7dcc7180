#!/usr/bin/env python3
"""Prints the notes kept in a preview project, one per line: ppq, chord flag, text.

The project holds the hosted plug-in's state in standard base64. That state is the
VST3 host's document (binary XML wrapping: 4-byte magic, 4-byte length, UTF-8
XML) whose IComponent element carries the plug-in's own blob in the framework's
"size.chars" base64 form; the plug-in's blob is again binary XML, a QuillaneState."""
import base64
import struct
import sys
import xml.etree.ElementTree as ET

MAGIC = struct.pack("<I", 0x21324356)
TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def binary_xml(data):
    at = data.find(MAGIC)
    if at < 0:
        sys.exit("no binary XML in the blob")
    size = struct.unpack_from("<I", data, at + 4)[0]
    return ET.fromstring(data[at + 8:at + 8 + size].rstrip(b"\0").decode("utf-8"))


def framework_base64(text):
    # Six bits per character, least significant first across the whole block.
    size, chars = text.strip().split(".", 1)
    value = 0
    for i, c in enumerate(chars):
        value |= TABLE.index(c) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


project = ET.parse(sys.argv[1]).getroot()
host_state = binary_xml(base64.b64decode(project.find("PluginState").text or ""))
plugin_state = binary_xml(framework_base64(host_state.find("IComponent").text))
if plugin_state.tag != "QuillaneState":
    sys.exit("plug-in state root is " + plugin_state.tag)
for note in plugin_state.findall("Note"):
    print("%s\t%s\t%s" % (note.get("ppq"), note.get("chord"), note.get("text")))
