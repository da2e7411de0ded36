#!/usr/bin/python3
"""The title screen of README's tape picture: title.txt, text in the ZX
Spectrum's characters, and title.col, its attributes: bands of PAPER with
a contrasting INK, BRIGHT every other band, and a row of all 15 colours.
The bottom two rows are left for the ROM's report after the loader."""
text = {
    2: "        tilvero-convert",
    4: "   a charset, a map and the",
    5: "   colour of every cell, on a",
    6: "   tape the Spectrum loads:",
    10: ' 10 CLEAR 63231: LOAD "" CODE',
    11: '    : LOAD "" SCREEN$',
    12: "    : POKE 23606,0",
    13: "    : POKE 23607,247",
    14: "    : PAUSE 0",
    16: "   INK 0-7  PAPER 0-7  BRIGHT",
    19: "      CHARS points at the",
    20: "      charset's glyph 0",
}
COLOUR_ROW = 17
with open("title.txt", "w") as f:
    f.write("".join(text.get(row, "").ljust(32) + "\n" for row in range(24)))

attributes = bytearray()
for row in range(24):
    for column in range(32):
        if row == COLOUR_ROW:
            # Two cells of each PAPER, normal then BRIGHT.
            paper, bright, ink = column // 2 % 8, column >= 16, 0
        else:
            band = row // 3
            paper, bright = band % 8, band % 2 == 1
            ink = 7 if paper < 4 else 0
        attributes.append(ink | paper << 3 | (0x40 if bright else 0))
with open("title.col", "wb") as f:
    f.write(attributes)
