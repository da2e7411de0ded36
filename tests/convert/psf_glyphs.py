#!/usr/bin/python3
"""Prints the glyph count, the glyph size and the hex bytes of the first 256
glyphs of a PSF font, read with nothing but Python's gzip and struct, so the
converter's reader can be checked against a reading of its own."""
import gzip
import struct
import sys

data = open(sys.argv[1], "rb").read()
if data[:2] == b"\x1f\x8b":
    data = gzip.decompress(data)
if data[:2] == b"\x36\x04":
    mode, height = data[2], data[3]
    count, width, size, start = (512 if mode & 1 else 256), 8, height, 4
elif data[:4] == b"\x72\xb5\x4a\x86":
    _, start, _, count, size, height, width = struct.unpack("<7I", data[4:32])
else:
    sys.exit("not a PSF font")
print(count, f"{width}x{height}")
print(data[start:start + min(count, 256) * size].hex())
