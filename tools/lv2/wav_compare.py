#!/usr/bin/env python3
"""Writes a test signal as 32-bit float WAV, and compares two such files sample
for sample.

  wav_compare.py write <file.wav> <frames>   stereo noise with values arithmetic would not keep
  wav_compare.py same  <a.wav> <b.wav>       fail unless both hold the same samples, bit for bit
"""

import os
import random
import struct
import sys

# The float WAV reader of the Ardour check.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ardour"))
from session_state import fail, read_float_wav  # noqa: E402


def write(path, frames):
    rng = random.Random(1729)
    samples = [rng.uniform(-1.0, 1.0) for _ in range(2 * frames)]
    # Negative zero, the smallest denormal, a huge value: a gain stage or a
    # conversion would change them.
    samples[0], samples[3], samples[4] = -0.0, 1.4e-45, 1.0e30
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, 2, 48000, 48000 * 8, 8, 32)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        out.write(b"data" + struct.pack("<I", len(data)) + data)


def same(a, b):
    # Bytes, not values: -0.0 equals 0.0 and NaN equals nothing.
    channels_a = [c.tobytes() for c in read_float_wav(a)]
    channels_b = [c.tobytes() for c in read_float_wav(b)]
    if len(channels_a) != 2 or len(channels_b) != 2:
        fail("%d and %d channels, expected 2" % (len(channels_a), len(channels_b)))
    for ch, (data_a, data_b) in enumerate(zip(channels_a, channels_b)):
        if len(data_a) != len(data_b):
            fail("channel %d: %d frames in, %d frames out" % (ch, len(data_a) // 4, len(data_b) // 4))
        if data_a != data_b:
            first = next(i for i in range(0, len(data_a), 4) if data_a[i:i + 4] != data_b[i:i + 4])
            fail("channel %d differs from frame %d on" % (ch, first // 4))
    print("%d stereo frames, bit for bit" % (len(channels_a[0]) // 4))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "write":
        write(sys.argv[2], int(sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == "same":
        same(sys.argv[2], sys.argv[3])
    else:
        print(__doc__)
        sys.exit(2)
