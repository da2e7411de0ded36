#!/usr/bin/python3
"""The ZX Spectrum side of the screen tests, written from the machine's own
definitions: a random screen to convert, a snapshot that shows a SCREEN$ as
display memory, and the comparison of an emulator's window with the
converter's picture.

  zx_screen.py fixture DIR SEED       s.fnt, s.map, s.col and s-flashed.col in DIR
  zx_screen.py snapshot SCR SNA       a 48K .sna showing SCR, the processor idle
  zx_screen.py shown CAPTURE PICTURE [PICTURE...]
                                      exit 0 when the capture's screen (its
                                      border cut off) is one of the pictures
  zx_screen.py printed CAPTURE FONT   exit 0 when the bottom two character
                                      rows show glyphs of FONT's 32..127
  zx_screen.py lit CAPTURE            exit 0 when the screen is more than one colour
"""
import random
import sys

from PIL import Image

COLUMNS, ROWS = 32, 24
WIDTH, HEIGHT = 8 * COLUMNS, 8 * ROWS


def fixture(folder, seed):
    rnd = random.Random(int(seed))
    font = bytes(rnd.randrange(256) for _ in range(2048))
    codes = bytes(rnd.randrange(256) for _ in range(COLUMNS * ROWS))
    # Every INK, PAPER and BRIGHT; one cell in eight flashing.
    colours = bytes(rnd.randrange(128) | (0x80 if rnd.randrange(8) == 0 else 0) for _ in range(COLUMNS * ROWS))
    # The flash's other phase: INK and PAPER swapped.
    flashed = bytes((c & 0x40) | (c & 7) << 3 | (c >> 3) & 7 if c & 0x80 else c for c in colours)
    for name, data in (("s.fnt", font), ("s.map", codes), ("s.col", colours), ("s-flashed.col", flashed)):
        with open(f"{folder}/{name}", "wb") as f:
            f.write(data)


def snapshot(scr_path, sna_path):
    """A .sna of a 48K machine: the 27-byte register header, then RAM from
    0x4000. The processor runs `JR $` at 0x8000 with interrupts off, so
    nothing but the ULA touches the screen; RETN at load pops PC from SP."""
    scr = open(scr_path, "rb").read()
    assert len(scr) == 6912, len(scr)
    ram = bytearray(49152)
    ram[0 : len(scr)] = scr
    ram[0x8000 - 0x4000 : 0x8002 - 0x4000] = bytes([0x18, 0xFE])
    sp = 0xFFFC
    ram[sp - 0x4000 : sp - 0x4000 + 2] = (0x8000).to_bytes(2, "little")
    header = bytearray(27)
    header[15:17] = (0x5C3A).to_bytes(2, "little")  # IY as the ROM keeps it
    header[19] = 0  # IFF2 clear: interrupts off
    header[23:25] = sp.to_bytes(2, "little")
    header[25] = 1  # IM 1
    header[26] = 0  # black border
    with open(sna_path, "wb") as f:
        f.write(bytes(header) + bytes(ram))


def screen_of(capture_path):
    """The 256 x 192 display inside the emulator window's border."""
    image = Image.open(capture_path).convert("RGB")
    left, top = (image.width - WIDTH) // 2, (image.height - HEIGHT) // 2
    if left < 0 or top < 0:
        sys.exit(f"{capture_path}: {image.width}x{image.height}, smaller than the Spectrum's screen")
    return image.crop((left, top, left + WIDTH, top + HEIGHT))


def mismatch(shown, picture):
    """None when shown is picture in another palette: every colour of ours
    always shown as one colour of the emulator's, no two as the same, and
    the levels in the same order channel by channel (a palette with red and
    blue swapped, or bright and normal mixed up, is refused). Else why not."""
    ours, theirs = picture.load(), shown.load()
    mapping = {}
    for y in range(HEIGHT):
        for x in range(WIDTH):
            a, b = ours[x, y], theirs[x, y]
            if mapping.setdefault(a, b) != b:
                return f"pixel ({x},{y}) of cell ({x // 8},{y // 8}): ours {a} shown as {b}, elsewhere as {mapping[a]}"
    if len(set(mapping.values())) != len(mapping):
        return f"two of our colours shown as one: {sorted(mapping.items())}"
    for channel in range(3):
        pairs = sorted((a[channel], b[channel]) for a, b in mapping.items())
        for (a0, b0), (a1, b1) in zip(pairs, pairs[1:]):
            if (a0 < a1) != (b0 < b1) or (a0 == a1) != (b0 == b1):
                return f"channel {channel} levels out of order: {sorted(mapping.items())}"
    return None


def shown(capture_path, *pictures):
    screen = screen_of(capture_path)
    reasons = []
    for path in pictures:
        picture = Image.open(path).convert("RGB")
        if picture.size != (WIDTH, HEIGHT):
            sys.exit(f"{path}: {picture.size}, not the Spectrum's {WIDTH}x{HEIGHT}")
        why = mismatch(screen, picture)
        if why is None:
            return 0
        reasons.append(f"{path}: {why}")
    print("; ".join(reasons))
    return 1


def printed(capture_path, font_path):
    """Cells of the bottom two character rows that are glyphs 32..127 of the
    font, in either polarity: the ROM prints its report through CHARS."""
    screen = screen_of(capture_path).load()
    font = open(font_path, "rb").read()
    glyphs = {font[8 * c : 8 * c + 8] for c in range(32, 128)}
    found = 0
    for row in (ROWS - 2, ROWS - 1):
        for column in range(COLUMNS):
            pixels = [[screen[8 * column + x, 8 * row + y] for x in range(8)] for y in range(8)]
            colours = sorted({p for line in pixels for p in line})
            for ink in colours:
                cell = bytes(sum(0x80 >> x for x in range(8) if line[x] == ink) for line in pixels)
                if cell in glyphs:
                    found += 1
                    break
    if found >= 4:
        return 0
    print(f"{found} cells of the bottom rows are glyphs of {font_path}")
    return 1


if __name__ == "__main__":
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "fixture":
        fixture(*arguments)
    elif command == "snapshot":
        snapshot(*arguments)
    elif command == "shown":
        sys.exit(shown(*arguments))
    elif command == "printed":
        sys.exit(printed(*arguments))
    elif command == "lit":
        sys.exit(0 if len(screen_of(arguments[0]).getcolors(2) or [1, 2, 3]) > 1 else 1)
    else:
        sys.exit(f"unknown command {command}")
