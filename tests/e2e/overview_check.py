#!/usr/bin/env python3
"""Compares the overview canvas in a screenshot with the picture a font must
give: 2 x 2 squares, white set pixels on black, the cursor highlight on
glyph 0.  Usage: overview_check.py SHOT.ppm X Y FONT|- [c64mc]
With c64mc, the C64 multicolour view in its start colours: each bit pair a
4 x 2 block, 00 blue, 01 white, 10 red, 11 yellow (VICE's Pepto palette)."""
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
    multicolour = len(sys.argv) > 5 and sys.argv[5] == "c64mc"
    c64 = [(0x35, 0x28, 0x79), (0xFF, 0xFF, 0xFF), (0x68, 0x37, 0x2B), (0xB8, 0xC7, 0x6F)]
    charset = bytearray(2048)
    if font != "-":
        raw = open(font, "rb").read()[:2048]
        charset[: len(raw)] = raw
    w, h, pix = read_ppm(shot)
    bad = 0
    for y in range(256):
        for x in range(256):
            g = (y // 16) * 16 + x // 16
            row = charset[8 * g + (y % 16) // 2]
            if multicolour:
                want = c64[row >> (6 - 2 * ((x % 16) // 4)) & 3]
            else:
                want = (255, 255, 255) if row >> (7 - (x % 16) // 2) & 1 else (0, 0, 0)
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
