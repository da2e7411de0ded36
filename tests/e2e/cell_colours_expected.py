#!/usr/bin/env python3
"""The picture the map window must show with "Cell colours" checked, drawn
literally from a charset, a map file and a colour file (one byte a cell, row
by row, as the map file), as each machine shows its screens:

- c64: the byte is colour RAM (its low nibble). A hi-res cell draws a set
  pixel in that colour and a clear one in the background $D021. In the
  multicolour view a cell of colour 8-15 is a multicolour cell: a pair a
  pixel, 00 $D021, 01 $D022, 10 $D023, 11 the colour & 7; a cell of 0-7 is
  drawn hi-res as before.
- zx: the attribute byte, INK bits 0-2, PAPER 3-5, BRIGHT 6, FLASH 7; a
  flashing cell in its first phase (ink and paper as they are).
- pc: the text mode's attribute byte, foreground bits 0-3, background 4-6,
  bit 7 blink, drawn in its visible phase.

Each glyph pixel is 2 x 2 screen pixels (a multicolour pair 4 x 2). The grid
dots each cell's top edge and left edge as the map draws them, in the cell's
clear colour and its ink (the colour of pair 11 in a multicolour cell): on the
top edge the ink at even offsets, on the left edge the clear colour at even
offsets, the corner clear. The text cursor's cell has its glyph's bytes
inverted and its grid's two colours swapped.

  cell_colours_expected.py OUT.ppm FONT MAP COL WIDTH HEIGHT c64|zx|pc hires|c64mc [cursor COLUMN,ROW]
"""
import sys

# VICE's "Pepto" PAL palette, in colour-register order.
PEPTO = [0x000000, 0xFFFFFF, 0x68372B, 0x70A4B2, 0x6F3D86, 0x588D43, 0x352879, 0xB8C76F,
         0x6F4F25, 0x433900, 0x9A6759, 0x444444, 0x6C6C6C, 0x9AD284, 0x6C5EB5, 0x959595]
# The CGA's 16 colours; colour 6 is brown (its green halved), not dark yellow.
CGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
# The editor's C64 shared colours at start: $D021 blue, $D022 white, $D023 red.
D021, D022, D023 = 6, 1, 2


def rgb(value):
    return bytes(((value >> 16) & 255, (value >> 8) & 255, value & 255))


def spectrum(colour, bright):
    """The ULA's colour 0-7 (bit 0 blue, 1 red, 2 green) at its normal
    level 0xD7 or its bright level 0xFF; black is black at both."""
    level = 0xFF if bright else 0xD7
    return bytes((level if colour & 2 else 0, level if colour & 4 else 0, level if colour & 1 else 0))


def look(machine, view, byte):
    """(pairs, colours by pixel value, grid ink)."""
    if machine == "c64":
        colour = byte & 15
        if view == "c64mc" and colour >= 8:
            colours = [rgb(PEPTO[D021]), rgb(PEPTO[D022]), rgb(PEPTO[D023]), rgb(PEPTO[colour & 7])]
            return True, colours, colours[3]
        colours = [rgb(PEPTO[D021]), rgb(PEPTO[colour])]
    elif machine == "zx":
        bright = bool(byte & 0x40)
        colours = [spectrum((byte >> 3) & 7, bright), spectrum(byte & 7, bright)]
    elif machine == "pc":
        colours = [rgb(CGA[(byte >> 4) & 7]), rgb(CGA[byte & 15])]
    else:
        sys.exit(f"{sys.argv[0]}: unknown machine {machine}")
    return False, colours, colours[1]


def main():
    out, font_path, map_path, col_path = sys.argv[1:5]
    width, height, machine, view = int(sys.argv[5]), int(sys.argv[6]), sys.argv[7], sys.argv[8]
    cursor = None
    rest = sys.argv[9:]
    if rest[:1] == ["cursor"]:
        cursor = tuple(int(v) for v in rest[1].split(","))
    font = open(font_path, "rb").read()
    codes = open(map_path, "rb").read()
    colours = open(col_path, "rb").read()
    if len(codes) != width * height or len(colours) != width * height:
        sys.exit(f"{sys.argv[0]}: {len(codes)} codes and {len(colours)} colours for a {width}x{height} map")
    stride = 16 * width
    image = bytearray(3 * stride * 16 * height)

    def put(x, y, colour):
        image[3 * (y * stride + x):3 * (y * stride + x) + 3] = colour

    for row in range(height):
        for column in range(width):
            at = width * row + column
            pairs, paint, ink = look(machine, view, colours[at])
            clear = paint[0]
            glyph = font[8 * codes[at]:8 * codes[at] + 8]
            if (column, row) == cursor:
                glyph = bytes(255 - b for b in glyph)
                clear, ink = ink, clear
            left, top = 16 * column, 16 * row
            for gy, bits in enumerate(glyph):
                for gx in range(8):
                    if pairs:
                        value = (bits >> (6 - 2 * (gx // 2))) & 3
                    else:
                        value = (bits >> (7 - gx)) & 1
                    for dy in (0, 1):
                        for dx in (0, 1):
                            put(left + 2 * gx + dx, top + 2 * gy + dy, paint[value])
            for s in range(0, 16, 2):
                put(left + s, top, ink)
                put(left + s + 1, top, clear)
                put(left, top + s, clear)
                put(left, top + s + 1, ink)
    with open(out, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (stride, 16 * height))
        f.write(image)


main()
