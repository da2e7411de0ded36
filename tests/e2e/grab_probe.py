#!/usr/bin/env python3
"""Holds the keyboard, as a program with a grab of its own does, and answers
each line read with whether the pointer was free to grab ("free" or
"taken"); prints "holding" once it holds. Ends at the end of its input."""
import sys

from Xlib import X, display

d = display.Display()
root = d.screen().root
if root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime) != X.GrabSuccess:
    sys.exit("the keyboard is taken")
d.sync()
print("holding", flush=True)
for _ in sys.stdin:
    status = root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE, X.CurrentTime)
    if status == X.GrabSuccess:
        d.ungrab_pointer(X.CurrentTime)
    d.sync()
    print("free" if status == X.GrabSuccess else "taken", flush=True)
d.ungrab_keyboard(X.CurrentTime)
d.sync()
