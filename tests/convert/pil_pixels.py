#!/usr/bin/python3
# Writes the picture PICTURE as PIL reads it, to OUT: "W H\n" and then its
# pixels as RGB bytes (RGBA with a third argument RGBA), row by row from the top.
import sys

from PIL import Image

mode = sys.argv[3] if len(sys.argv) > 3 else "RGB"
with Image.open(sys.argv[1]) as picture:
    rgb = picture.convert(mode)
    with open(sys.argv[2], "wb") as out:
        out.write(b"%d %d\n" % rgb.size)
        out.write(rgb.tobytes())
