#!/usr/bin/env python3
"""Reads the editor's lane in screenshots of a host window (any format ImageMagick's
convert reads).

  editor_pixels.py playhead <shot>     prints the x of the playhead: the red column in the lane
  editor_pixels.py same <a> <b>        exit 0 when the lanes of both shots are the same, 1 when not
"""

import subprocess
import sys

# Rows of the lane: below the ruler band at the top and above the toolbar band at the bottom
# (26 pixels each), with a margin.
BAND = 30


def lane(path):
    ppm = subprocess.run(["convert", path, "ppm:-"], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    pixels = ppm[pos + 1:]
    if fields[0] != b"P6" or fields[3] != b"255" or height < 3 * BAND:
        sys.exit("%s: not an RGB image of at least %d rows" % (path, 3 * BAND))
    return width, [pixels[y * width * 3:(y + 1) * width * 3] for y in range(BAND, height - BAND)]


def playhead(path):
    width, rows = lane(path)
    red = [x for x in range(width)
           if all(r[3 * x] > 170 and r[3 * x + 1] < 100 and r[3 * x + 2] < 100 for r in rows)]
    if not red or red[-1] - red[0] > 3:
        sys.exit("%s: no single red column in the lane (found %r)" % (path, red[:8]))
    print((red[0] + red[-1]) / 2)


def same(a, b):
    sys.exit(0 if lane(a) == lane(b) else 1)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "playhead":
        playhead(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "same":
        same(sys.argv[2], sys.argv[3])
    else:
        print(__doc__)
        sys.exit(2)
