#!/usr/bin/env python3
"""A PC text screen in colour for the picture drop, and the check of the map
window that shows it.

  coloured_screen.py make OUT.ppm [third]
      40 x 25 cells of a few glyph shapes, each cell a random foreground
      (CGA colour 0-15) on a random background (0-7), two screen pixels a
      glyph pixel; with "third", cell (5,3) gets a pixel of a third colour.
  coloured_screen.py check SEEN.ppm PICTURE.ppm
      The map window shows the picture: every pixel off the grid (a cell's
      top row and left column) as it is, each grid pixel one of its cell's
      colours (in a cell of one colour, also the empty glyph's unseen ink).
      Exit 1 naming the first that is not.
"""
import random
import sys

from ppm import read_ppm

CGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
COLUMNS, ROWS = 40, 25


def rgb(value):
    return bytes(((value >> 16) & 255, (value >> 8) & 255, value & 255))


def make(out, third):
    rng = random.Random(28)
    shapes = [bytes(rng.randrange(256) for _ in range(8)) for _ in range(40)]
    width, height = 16 * COLUMNS, 16 * ROWS
    image = bytearray(3 * width * height)
    for row in range(ROWS):
        for column in range(COLUMNS):
            glyph = rng.choice(shapes)
            ink, paper = rgb(CGA[rng.randrange(16)]), rgb(CGA[rng.randrange(8)])
            for gy in range(8):
                for gx in range(8):
                    colour = ink if (glyph[gy] >> (7 - gx)) & 1 else paper
                    for dy in (0, 1):
                        for dx in (0, 1):
                            at = 3 * ((16 * row + 2 * gy + dy) * width + 16 * column + 2 * gx + dx)
                            image[at:at + 3] = colour
    if third:
        # A colour neither of the cell's: white at full level, or brown.
        left, top = 16 * 5, 16 * 3
        cell = {bytes(image[3 * ((top + y) * width + left + x):][:3]) for y in range(16) for x in range(16)}
        stray = next(rgb(c) for c in (0xFFFFFF, 0xAA5500, 0x55FF55) if rgb(c) not in cell)
        for dy in (0, 1):
            for dx in (0, 1):
                at = 3 * ((top + 6 + dy) * width + left + 6 + dx)
                image[at:at + 3] = stray
    with open(out, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(image)


def check(seen_path, picture_path):
    width, height, seen = read_ppm(open(seen_path, "rb").read())
    pw, ph, picture = read_ppm(open(picture_path, "rb").read())
    if (width, height) != (pw, ph):
        sys.exit(f"the window shows {width}x{height} pixels, the picture has {pw}x{ph}")
    for y in range(height):
        for x in range(width):
            at = 3 * (y * width + x)
            if x % 16 and y % 16:
                if seen[at:at + 3] != picture[at:at + 3]:
                    sys.exit(f"pixel ({x},{y}) is #{bytes(seen[at:at + 3]).hex()}, "
                             f"not #{bytes(picture[at:at + 3]).hex()}")
                continue
            left, top = x - x % 16, y - y % 16
            cell = {bytes(picture[3 * ((top + cy) * width + left + cx):][:3]) for cy in range(16) for cx in range(16)}
            if len(cell) == 1:
                # An empty glyph's unseen ink: light grey on black, else black.
                cell.add(rgb(CGA[7] if cell == {rgb(0)} else 0))
            if bytes(seen[at:at + 3]) not in cell:
                sys.exit(f"grid pixel ({x},{y}) is #{bytes(seen[at:at + 3]).hex()}, none of its cell's colours")


if sys.argv[1] == "make":
    make(sys.argv[2], sys.argv[3:] == ["third"])
else:
    check(sys.argv[2], sys.argv[3])
