#!/usr/bin/python3
"""Opens a BDF font in FontForge and writes it out again as FontForge sees
it; prints the encoding slot of every glyph and its 8 rows placed in the 8x8
cell, one line a glyph: "CODE HEX". Glyphs FontForge dropped are missing."""
import glob
import os
import sys

import fontforge

font = fontforge.open(sys.argv[1])
slots = {g.glyphname: g.encoding for g in font.glyphs()}
out = os.path.join(sys.argv[2], "ff.")
font.generate(out, bitmap_type="bdf")
(written,) = glob.glob(os.path.join(sys.argv[2], "ff*.bdf"))

ascent = 7
lines = iter(open(written).read().splitlines())
for line in lines:
    if line.startswith("FONT_ASCENT "):
        ascent = int(line.split()[1])
    if not line.startswith("STARTCHAR "):
        continue
    name = line.split()[1]
    rows = [0] * 8
    for line in lines:
        if line.startswith("BBX "):
            w, h, x, y = map(int, line.split()[1:])
        elif line == "BITMAP":
            top = ascent - (y + h)
            for r in range(h):
                rows[top + r] = (int(next(lines)[:2], 16) >> x) & 0xFF
        elif line == "ENDCHAR":
            break
    print(slots[name], bytes(rows).hex())
