#!/usr/bin/env python3
"""Says where two pictures of the map differ: the number of 16 x 16 cells,
and the first few, each with its first differing pixel as seen and expected.

  cells_differ.py SEEN.ppm EXPECTED.ppm
"""
import sys

from ppm import read_ppm

width, height, seen = read_ppm(open(sys.argv[1], "rb").read())
ew, eh, expected = read_ppm(open(sys.argv[2], "rb").read())
if (width, height) != (ew, eh):
    sys.exit(f"the pictures are {width}x{height} and {ew}x{eh}")
cells = {}
for y in range(height):
    for x in range(width):
        at = 3 * (y * width + x)
        if seen[at:at + 3] != expected[at:at + 3]:
            cells.setdefault((x // 16, y // 16), (x % 16, y % 16, bytes(seen[at:at + 3]).hex(), bytes(expected[at:at + 3]).hex()))
print(f"{len(cells)} cells differ", end="")
for (column, row), (x, y, s, e) in sorted(cells.items(), key=lambda c: (c[0][1], c[0][0]))[:6]:
    print(f"; cell ({column},{row}) pixel ({x},{y}) is #{s}, not #{e}", end="")
print()
