#!/usr/bin/env python3
"""The pitch of a clip's sound, to tell which channel's sound it carries (the recording generator gives
channel n a tone of 440 + 110 (n - 1) Hz): its first sound stream decoded by ffmpeg to 8 kHz mono, the
rising zero crossings a second.
    tone.py FILE    prints the frequency in Hz; exit 1 without sound."""
import struct
import subprocess
import sys

pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", sys.argv[1], "-vn", "-f", "s16le", "-ac", "1", "-ar", "8000", "-"],
                     check=True, capture_output=True).stdout
samples = struct.unpack("<%dh" % (len(pcm) // 2), pcm[:len(pcm) // 2 * 2])
if len(samples) < 8000:
    print(f"{sys.argv[1]}: less than a second of sound", file=sys.stderr)
    sys.exit(1)
rising = sum(1 for a, b in zip(samples, samples[1:]) if a < 0 <= b)
print(round(rising * 8000 / len(samples)))
