#!/usr/bin/env python3
"""Finds a colour swatch of a dialog in a screenshot: a solid square of one
colour, 12 to 18 pixels a side (a swatch's inside within its frame), and
prints the screen position of its centre as "X Y".

  swatch.py SHOT.ppm X Y W H RRGGBB NTH
  swatch.py SHOT.ppm X Y W H box BELOW

X Y W H is the dialog's part of the screen. NTH counts the squares of that
colour from the top (0: the first row of swatches that shows it, -1: the
last). "box" finds an unchecked check box below the screen row BELOW: the
white square of its mark, 9 to 16 pixels a side. Exits 1 naming what it saw
when there is no such square.
"""
import sys

from ppm import read_ppm


def squares(pixels, width, x0, y0, w, h, colour, low, high):
    """Bounding boxes (left, top, right, bottom) of the areas of exactly
    `colour` that fill their box and are `low`..`high` pixels a side."""
    seen = bytearray(w * h)

    def at(x, y):
        i = 3 * ((y0 + y) * width + x0 + x)
        return bytes(pixels[i:i + 3])

    found = []
    for y in range(h):
        for x in range(w):
            if seen[y * w + x] or at(x, y) != colour:
                continue
            # Flood fill the area, counting its pixels.
            stack, count = [(x, y)], 0
            seen[y * w + x] = 1
            left, top, right, bottom = x, y, x, y
            while stack:
                px, py = stack.pop()
                count += 1
                left, right, top, bottom = min(left, px), max(right, px), min(top, py), max(bottom, py)
                for nx, ny in ((px + 1, py), (px - 1, py), (px, py + 1), (px, py - 1)):
                    if 0 <= nx < w and 0 <= ny < h and not seen[ny * w + nx] and at(nx, ny) == colour:
                        seen[ny * w + nx] = 1
                        stack.append((nx, ny))
            sw, sh = right - left + 1, bottom - top + 1
            if low <= sw <= high and low <= sh <= high and count == sw * sh:
                found.append((x0 + left, y0 + top, x0 + right, y0 + bottom))
    return sorted(found, key=lambda b: (b[1], b[0]))


def main():
    shot = sys.argv[1]
    x0, y0, w, h = (int(v) for v in sys.argv[2:6])
    width, height, pixels = read_ppm(open(shot, "rb").read())
    w, h = min(w, width - x0), min(h, height - y0)
    if sys.argv[6] == "box":
        below = int(sys.argv[7])
        boxes = [b for b in squares(pixels, width, x0, y0, w, h, b"\xff\xff\xff", 9, 16) if b[1] > below]
        if not boxes:
            sys.exit(f"no check box below y {below}")
        b = boxes[0]
    else:
        colour, nth = bytes.fromhex(sys.argv[6]), int(sys.argv[7])
        found = squares(pixels, width, x0, y0, w, h, colour, 12, 18)
        if not found or not -len(found) <= nth < len(found):
            sys.exit(f"no swatch {nth} of #{sys.argv[6]}: squares of it at {found}")
        b = found[nth]
    print((b[0] + b[2]) // 2, (b[1] + b[3]) // 2)


main()
