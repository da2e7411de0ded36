#!/usr/bin/env python3
"""Prints "x y", where the main window's client area starts in a screenshot
(PPM on standard input): the overview, black inside a 2-pixel border, is the
client area's top-left control. Searched from the window's corner X Y: down
a column 100 pixels to its right for the first black pixel, then along the
row 10 pixels below that for the first black one.

    convert shot.png ppm:- | wl_client_origin.py X Y
"""
import sys

from ppm import read_ppm

x0, y0 = int(sys.argv[1]), int(sys.argv[2])
data = sys.stdin.buffer.read()
width, height, pixels = read_ppm(data)


def black(x, y):
    i = 3 * (y * width + x)
    return pixels[i:i + 3] == b"\0\0\0"


ys = [y for y in range(y0, min(height, y0 + 200)) if black(x0 + 100, y)]
if not ys:
    sys.exit("no overview")
row = ys[0] + 10
xs = [x for x in range(x0, min(width, x0 + 200)) if black(x, row)]
if not xs:
    sys.exit("no overview")
print(xs[0] - 2, ys[0] - 2)
