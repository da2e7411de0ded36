#!/usr/bin/env python3
"""Prints "x y w h", the box of what weston shows over its plain background
in a screenshot (PPM on standard input): the rows and columns where more
than MIN pixels differ from the background colour, so the pointer's small
sprite is not taken for a window.

    convert shot.png ppm:- | wl_window_box.py RRGGBB [MIN]
"""
import sys

from ppm import read_ppm

bg = bytes.fromhex(sys.argv[1])
least = int(sys.argv[2]) if len(sys.argv) > 2 else 100
data = sys.stdin.buffer.read()
width, height, pixels = read_ppm(data)
rows, columns = [], [0] * width
for y in range(height):
    row = pixels[y * width * 3:(y + 1) * width * 3]
    n = 0
    for x in range(width):
        if row[3 * x:3 * x + 3] != bg:
            n += 1
            columns[x] += 1
    rows.append(n)
ys = [y for y, n in enumerate(rows) if n > least]
xs = [x for x, n in enumerate(columns) if n > least]
if not ys or not xs:
    sys.exit("nothing shown")
print(xs[0], ys[0], xs[-1] - xs[0] + 1, ys[-1] - ys[0] + 1)
