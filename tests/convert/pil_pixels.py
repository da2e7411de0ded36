#!/usr/bin/python3
# Writes the picture PICTURE as PIL reads it, to OUT: "W H\n" and then its
# pixels as RGB bytes, row by row from the top.
import sys

from PIL import Image

with Image.open(sys.argv[1]) as picture:
    rgb = picture.convert("RGB")
    with open(sys.argv[2], "wb") as out:
        out.write(b"%d %d\n" % rgb.size)
        out.write(rgb.tobytes())
