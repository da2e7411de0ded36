#!/usr/bin/python3
"""The title screen of README's XBin picture: title.txt, 80 x 25 cells of
code page 437 characters, and title.col, their attribute bytes: a framed
screen in white on blue and the 16 foregrounds on each of the 8
backgrounds."""
ROWS, COLUMNS = 25, 80
CHART_TOP, CHART_LEFT = 9, 14

text = [[" "] * COLUMNS for _ in range(ROWS)]
colours = [[0x17] * COLUMNS for _ in range(ROWS)]


def put(row, column, words, colour=None):
    for i, c in enumerate(words):
        text[row][column + i] = c
        if colour is not None:
            colours[row][column + i] = colour


# A double frame in bright cyan.
for column in range(COLUMNS):
    for row in (0, ROWS - 1):
        put(row, column, "═", 0x1B)
for row in range(ROWS):
    for column in (0, COLUMNS - 1):
        put(row, column, "║", 0x1B)
for row, column, corner in ((0, 0, "╔"), (0, COLUMNS - 1, "╗"), (ROWS - 1, 0, "╚"), (ROWS - 1, COLUMNS - 1, "╝")):
    put(row, column, corner, 0x1B)

put(2, 4, "tilvero-convert", 0x1E)
put(3, 4, "a map, its charset and the colour of every cell as the PC's text mode keeps")
put(4, 4, "it: an attribute byte a cell, foreground bits 0-3, background 4-6, blink 7")
put(6, 4, "XBin out, drawn here by ansilove with the file's own font", 0x1A)

# The 16 foregrounds (columns, two cells each) on the 8 backgrounds (rows).
put(CHART_TOP - 1, CHART_LEFT, "".join("%X " % fg for fg in range(16)), 0x17)
for background in range(8):
    put(CHART_TOP + background, CHART_LEFT - 3, "%d" % background, 0x17)
    for foreground in range(16):
        put(CHART_TOP + background, CHART_LEFT + 2 * foreground, "▒█", background << 4 | foreground)

put(20, 4, "tilvero-convert title.map --size 80x25 --font cga.fnt", 0x1F)
put(21, 4, "    --cell-colours title.col title.xb", 0x1F)

with open("title.txt", "w", encoding="utf-8") as f:
    f.write("".join("".join(row) + "\n" for row in text))
with open("title.col", "wb") as f:
    f.write(bytes(c for row in colours for c in row))
