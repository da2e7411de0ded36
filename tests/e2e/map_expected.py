#!/usr/bin/env python3
"""Makes the picture the map window must show from the converter's picture
of the same map (grid, scale 2): the hover outline of a cell in red, the text
cursor's cell with its two colours swapped.

  map_expected.py IN.ppm OUT.ppm [outline COLUMN,ROW] [invert COLUMN,ROW PAPER,INK]...

PAPER and INK are the set's colours as RRGGBB.
"""
import sys

from ppm import read_ppm


width, height, pixels = read_ppm(open(sys.argv[1], "rb").read())
out = bytearray(pixels[:3 * width * height])
args = sys.argv[3:]


def cell(arg):
    column, row = (int(v) for v in arg.split(","))
    return 16 * column, 16 * row


while args:
    what = args.pop(0)
    left, top = cell(args.pop(0))
    if what == "outline":
        for y in range(top, top + 16):
            for x in range(left, left + 16):
                if x in (left, left + 15) or y in (top, top + 15):
                    out[3 * (y * width + x):3 * (y * width + x) + 3] = b"\xff\x00\x00"
    elif what == "invert":
        paper, ink = (bytes.fromhex(c) for c in args.pop(0).split(","))
        for y in range(top, top + 16):
            for x in range(left, left + 16):
                at = 3 * (y * width + x)
                out[at:at + 3] = paper if bytes(out[at:at + 3]) == ink else ink
    else:
        sys.exit(f"{sys.argv[0]}: unknown step {what}")
with open(sys.argv[2], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (width, height))
    f.write(out)
