#!/usr/bin/env python3
"""Prints how far into its bar the editor's playhead stands, from 0 to 1, read off a
screenshot of the editor alone: the red playhead column against the bar lines of the
ruler. While the view follows the playhead, the playhead keeps its x and the ruler
moves under it, so its x alone would not show whether it follows the host.

  bar_phase.py <shot>
"""

import subprocess
import sys

# A row of the ruler band, below the bar numbers, and the lane painter's colours there.
RULER_ROW = 20
BAR_LINE = (77, 77, 84)


def main(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True)
    width, height = map(int, size.stdout.split())
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    if height <= RULER_ROW or len(rgb) != width * height * 3:
        sys.exit("%s: not an editor screenshot" % path)

    def pixel(x, y):
        i = 3 * (y * width + x)
        return tuple(rgb[i:i + 3])

    row = [pixel(x, RULER_ROW) for x in range(width)]
    red = [x for x, (r, g, b) in enumerate(row) if r > 170 and g < 100 and b < 100]
    bars = [x for x, p in enumerate(row) if p == BAR_LINE]
    if not red or red[-1] - red[0] > 3:
        sys.exit("%s: no single playhead column in the ruler (found %r)" % (path, red[:8]))
    playhead = (red[0] + red[-1]) / 2
    if len(bars) < 3:
        sys.exit("%s: too few bar lines in the ruler to measure a bar by (found %r)" % (path, bars))
    # The playhead may hide a bar line, which leaves the others a bar apart.
    spacing = min(b - a for a, b in zip(bars, bars[1:]))
    print("%.4f" % (((playhead - bars[0]) / spacing) % 1.0))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    main(sys.argv[1])
