#!/usr/bin/env python3
"""Song files for the window test, written and read without the plug-in's code.

  song_files.py make DIR        writes lead-sheet.musicxml, coda.mxl, song.mid, sections.txt, picture.png
  song_files.py midi FILE       prints a MIDI file's events, read with mido, one per line
  song_files.py musicxml FILE   prints a MusicXML file's harmonies and words with their positions

One tab-separated line per item; positions are in quarter notes, printed with %g."""
import os
import sys
import xml.etree.ElementTree as ET
import zipfile

import mido

LEAD_SHEET = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 4.0 Partwise//EN" "http://www.musicxml.org/dtds/partwise.dtd">
<score-partwise version="4.0">
  <part-list><score-part id="P1"><part-name>Lead</part-name></score-part></part-list>
  <part id="P1">
    <measure number="1">
      <attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>
      <direction><direction-type><rehearsal>Intro</rehearsal></direction-type></direction>
      <harmony><root><root-step>C</root-step></root><kind>major</kind></harmony>
      <note><pitch><step>E</step><octave>4</octave></pitch><duration>4</duration><type>half</type></note>
      <harmony><root><root-step>G</root-step></root><kind>dominant</kind></harmony>
      <note><pitch><step>D</step><octave>4</octave></pitch><duration>4</duration><type>half</type></note>
    </measure>
    <measure number="2">
      <harmony><root><root-step>B</root-step><root-alter>-1</root-alter></root><kind>dominant</kind>
        <degree><degree-value>9</degree-value><degree-alter>-1</degree-alter><degree-type>add</degree-type></degree></harmony>
      <note><pitch><step>D</step><octave>4</octave></pitch><duration>4</duration><type>half</type></note>
      <direction><direction-type><words>  Verse
        one </words></direction-type></direction>
      <note><rest/><duration>4</duration><type>half</type></note>
    </measure>
  </part>
</score-partwise>
"""

CODA = """<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  <part-list><score-part id="P1"><part-name>Coda</part-name></score-part></part-list>
  <part id="P1">
    <measure number="1">
      <attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>
      <note><rest measure="yes"/><duration>4</duration></note>
    </measure>
    <measure number="2"><note><rest measure="yes"/><duration>4</duration></note></measure>
    <measure number="3">
      <direction><direction-type><rehearsal>Coda</rehearsal></direction-type></direction>
      <harmony><root><root-step>C</root-step></root><kind>minor-seventh</kind>
        <bass><bass-step>B</bass-step><bass-alter>-1</bass-alter></bass></harmony>
      <note><pitch><step>G</step><octave>4</octave></pitch><duration>2</duration></note>
      <harmony><root><root-step>F</root-step></root><kind>suspended-fourth</kind>
        <degree><degree-value>7</degree-value><degree-alter>0</degree-alter><degree-type>add</degree-type></degree></harmony>
      <note><pitch><step>F</step><octave>4</octave></pitch><duration>2</duration></note>
    </measure>
  </part>
</score-partwise>
"""

CONTAINER = """<?xml version="1.0" encoding="UTF-8"?>
<container><rootfiles><rootfile full-path="score/coda.xml" media-type="application/vnd.recordare.musicxml+xml"/></rootfiles></container>
"""

# The smallest valid PNG: one transparent pixel.
PNG = bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
                    "0000000d4944415478da63f8ffff3f0005fe02fea7d6a4f20000000049454e44ae426082")


def make(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "lead-sheet.musicxml"), "w", encoding="utf-8") as f:
        f.write(LEAD_SHEET)
    with zipfile.ZipFile(os.path.join(folder, "coda.mxl"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("mimetype", "application/vnd.recordare.musicxml")
        z.writestr("META-INF/container.xml", CONTAINER)
        z.writestr("score/coda.xml", CODA)

    song = mido.MidiFile(type=1, ticks_per_beat=480)
    song.tracks.append(mido.MidiTrack([
        mido.MetaMessage("track_name", name="Song", time=0),
        mido.MetaMessage("set_tempo", tempo=500000, time=0),
        mido.MetaMessage("marker", text="Bridge", time=12 * 480),
        mido.MetaMessage("end_of_track", time=0)]))
    song.tracks.append(mido.MidiTrack([
        mido.MetaMessage("track_name", name="Keys", time=0),
        mido.MetaMessage("text", text="Dm7", time=13 * 480),
        mido.Message("note_on", note=62, velocity=90, time=0),
        mido.MetaMessage("lyrics", text="la", time=480),
        mido.MetaMessage("cue_marker", text="Solo", time=0),
        mido.Message("note_off", note=62, velocity=0, time=480),
        mido.MetaMessage("text", text="play softly", time=0),
        mido.MetaMessage("end_of_track", time=0)]))
    song.save(os.path.join(folder, "song.mid"))

    with open(os.path.join(folder, "sections.txt"), "w", encoding="utf-8") as f:
        f.write("Bar 2 Beat 3 - Chorus\nBar 5 Beat 1 - Outro\n")
    with open(os.path.join(folder, "picture.png"), "wb") as f:
        f.write(PNG)


def midi(path):
    """One tab-separated line per event: track (from 1), position, kind, values."""
    song = mido.MidiFile(path)
    print("type\t%d\tticks\t%d\ttracks\t%d" % (song.type, song.ticks_per_beat, len(song.tracks)))
    for number, track in enumerate(song.tracks, 1):
        tick = 0
        for message in track:
            tick += message.time
            at = "%d\t%g\t%s" % (number, tick / song.ticks_per_beat, message.type)
            if message.type in ("marker", "text", "cue_marker", "lyrics"):
                print("%s\t%s" % (at, message.text))
            elif message.type == "track_name":
                print("%s\t%s" % (at, message.name))
            elif message.type in ("note_on", "note_off"):
                kind = "on" if message.type == "note_on" and message.velocity > 0 else "off"
                print("%d\t%g\t%s\t%d\t%d\t%d" % (number, tick / song.ticks_per_beat, kind,
                                                  message.channel + 1, message.note, message.velocity))
            elif message.type == "time_signature":
                print("%s\t%d/%d" % (at, message.numerator, message.denominator))
            elif message.type == "set_tempo":
                print("%s\t%g" % (at, round(mido.tempo2bpm(message.tempo), 2)))


def musicxml(path):
    """Walks every part's measures: notes move the time unless they are chord or
    grace notes, backups and forwards move it, offsets shift an element."""
    score = ET.parse(path).getroot()
    if score.tag != "score-partwise":
        sys.exit("root element is " + score.tag)
    for part in score.findall("part"):
        print("part\t%s\t%s" % (part.get("id"), score.findtext("part-list/score-part[@id='%s']/part-name" % part.get("id"))))
        divisions, start = 1, 0.0
        for measure in part.findall("measure"):
            time, longest = 0.0, 0.0
            for element in measure:
                offset = float(element.findtext("offset") or 0)
                if element.tag == "attributes" and element.findtext("divisions"):
                    divisions = float(element.findtext("divisions"))
                elif element.tag == "note":
                    if element.find("chord") is None and element.find("grace") is None:
                        time += float(element.findtext("duration"))
                elif element.tag == "backup":
                    time -= float(element.findtext("duration"))
                elif element.tag == "forward":
                    time += float(element.findtext("duration"))
                elif element.tag == "harmony":
                    kind = element.find("kind")
                    degrees = ["%s%+d%s" % (d.findtext("degree-value"), int(d.findtext("degree-alter") or 0),
                                            d.findtext("degree-type")) for d in element.findall("degree")]
                    bass = element.findtext("bass/bass-step")
                    print("harmony\t%g\t%s %+d %s%s%s%s" % (
                        start + (time + offset) / divisions, element.findtext("root/root-step"),
                        int(float(element.findtext("root/root-alter") or 0)), kind.text,
                        " text=" + kind.get("text") if kind.get("text") is not None else "",
                        "".join(" " + d for d in degrees),
                        " /%s%+d" % (bass, int(float(element.findtext("bass/bass-alter") or 0))) if bass else ""))
                elif element.tag == "direction":
                    for words in element.iter("words"):
                        print("words\t%g\t%s" % (start + (time + offset) / divisions, " ".join((words.text or "").split())))
                    for mark in element.iter("rehearsal"):
                        print("rehearsal\t%g\t%s" % (start + (time + offset) / divisions, mark.text))
                longest = max(longest, time)
            start += longest / divisions


{"make": make, "midi": midi, "musicxml": musicxml}[sys.argv[1]](sys.argv[2])
