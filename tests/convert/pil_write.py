#!/usr/bin/python3
# Writes a picture as PIL saves it, from RGBA bytes: pil_write.py IN W H OUT KIND.
#   rgba      an RGBA picture (PNG)
#   palette   a paletted picture, its fully transparent pixels one index
#             named as transparent (a PNG's tRNS, a GIF's graphic control)
#   grey      the same as a grey picture (PNG, tRNS naming one grey level)
#   animated  a paletted GIF of two frames, the second the first inverted
# Every pixel must be opaque or fully transparent, except for rgba.
import sys

from PIL import Image

source, width, height, out, kind = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
with open(source, "rb") as f:
    rgba = Image.frombytes("RGBA", (width, height), f.read())
if kind == "rgba":
    rgba.save(out)
    sys.exit(0)
colours, indices = [], []
for r, g, b, a in rgba.getdata():
    colour = (0, 0, 0, 0) if a == 0 else (r, g, b, 255)
    if colour not in colours:
        colours.append(colour)
    indices.append(colours.index(colour))
transparent = colours.index((0, 0, 0, 0)) if (0, 0, 0, 0) in colours else None
options = {} if transparent is None else {"transparency": transparent}
if kind == "grey":
    levels = [c[0] for c in colours]
    picture = Image.new("L", (width, height))
    picture.putdata([levels[i] for i in indices])
    picture.save(out, **({} if transparent is None else {"transparency": levels[transparent]}))
    sys.exit(0)
picture = Image.new("P", (width, height))
picture.putpalette([v for c in colours for v in c[:3]])
picture.putdata(indices)
if kind == "animated":
    second = Image.new("P", (width, height))
    second.putpalette([v for c in colours for v in c[:3]])
    second.putdata([(len(colours) - 1 - i) for i in indices])
    picture.save(out, save_all=True, append_images=[second], **options)
else:
    picture.save(out, **options)
