#!/usr/bin/env python3
"""Compares the overview canvas in a screenshot with the picture a font must
give: 2 x 2 squares, white set pixels on black, the cursor highlight on
glyph 0.  Usage: overview_check.py SHOT.ppm X Y FONT|-"""
import sys

def read_ppm(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6", "not a binary PPM"
    w, h, maxval = int(parts[1]), int(parts[2]), int(parts[3])
    assert maxval == 255
    return w, h, parts[4]

def main():
    shot, x0, y0, font = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    charset = bytearray(2048)
    if font != "-":
        raw = open(font, "rb").read()[:2048]
        charset[: len(raw)] = raw
    w, h, pix = read_ppm(shot)
    bad = 0
    for y in range(256):
        for x in range(256):
            g = (y // 16) * 16 + x // 16
            bit = charset[8 * g + (y % 16) // 2] >> (7 - (x % 16) // 2) & 1
            want = (255, 255, 255) if bit else (0, 0, 0)
            if g == 0 and (x % 16 + y % 16) % 2 == 1:
                want = (0, 255, 127)
            o = 3 * ((y0 + y) * w + x0 + x)
            got = tuple(pix[o : o + 3])
            if got != want:
                if bad < 5:
                    print(f"pixel ({x},{y}): got {got}, want {want}")
                bad += 1
    if bad:
        print(f"{bad} pixels differ")
        sys.exit(1)

main()
