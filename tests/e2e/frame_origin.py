#!/usr/bin/env python3
"""Prints "x y", the screen position of a window's outer frame: the window
itself without a window manager, else its ancestor just below the root."""
import sys

from Xlib import display

d = display.Display()
win = d.create_resource_object("window", int(sys.argv[1], 0))
root = d.screen().root
while True:
    parent = win.query_tree().parent
    if parent == root or parent.id == 0:
        break
    win = parent
pos = win.translate_coords(root, 0, 0)
g = win.get_geometry()
print(-pos.x - g.border_width, -pos.y - g.border_width)
