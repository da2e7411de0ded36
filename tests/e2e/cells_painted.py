#!/usr/bin/env python3
"""Checks that the centre pixel of every listed 16 x 16 cell of a screenshot
is white; prints the cells that are not and exits 1 when there are any.

  cells_painted.py SHOT.ppm X0 Y0 COLUMN,ROW ...
"""
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit("cells_painted.py: not an 8-bit P6 picture")
    return int(fields[1]), data[pos + 1:]


width, pixels = read_ppm(sys.argv[1])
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
