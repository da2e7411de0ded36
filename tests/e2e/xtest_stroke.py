#!/usr/bin/env python3
"""A stroke of the left button sent through XTest at full speed: the pointer
comes to rest on the first point, the button goes down, the pointer moves through
every further point with no wait in between, and the button comes up at the
last one. Each movement is one round trip, so that the server turns it into
an event of its own (movements still queued inside the server are merged
there, before any client sees them); the client gets them as fast as the
server makes them, a busy one many at once.

  xtest_stroke.py X,Y X,Y ...
"""
import sys

from Xlib import X, display
from Xlib.ext import xtest

points = [tuple(int(v) for v in arg.split(",")) for arg in sys.argv[1:]]
if not points:
    sys.exit("xtest_stroke.py: no points")
d = display.Display()
if not d.has_extension("XTEST"):
    sys.exit("xtest_stroke.py: the server has no XTEST")
# The pointer comes to rest on the first point; the canvas reports its first
# movement there as entering, so it comes by way of a pixel beside it.
x, y = points[0]
for rest in ((x - 1, y), (x, y)):
    xtest.fake_input(d, X.MotionNotify, x=rest[0], y=rest[1])
    d.sync()
xtest.fake_input(d, X.ButtonPress, 1)
for x, y in points:
    xtest.fake_input(d, X.MotionNotify, x=x, y=y)
    d.sync()
xtest.fake_input(d, X.ButtonRelease, 1)
d.sync()
