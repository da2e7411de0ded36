#!/usr/bin/env python3
"""Checks that the centre pixel of every listed 16 x 16 cell of a screenshot
is white; prints the cells that are not and exits 1 when there are any.

  cells_painted.py SHOT.ppm X0 Y0 COLUMN,ROW ...
"""
import sys

from ppm import read_ppm


width, _, pixels = read_ppm(open(sys.argv[1], "rb").read())
x0, y0 = int(sys.argv[2]), int(sys.argv[3])
missing = []
for arg in sys.argv[4:]:
    column, row = (int(v) for v in arg.split(","))
    at = 3 * ((y0 + 16 * row + 8) * width + x0 + 16 * column + 8)
    if pixels[at:at + 3] != b"\xff\xff\xff":
        missing.append(arg)
if missing:
    print(f"{len(missing)} of {len(sys.argv) - 4} cells not painted: {' '.join(missing)}")
    sys.exit(1)
