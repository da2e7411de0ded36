#!/usr/bin/env python3
"""Watches for the next popup: prints "ready" once it listens, then waits up
to TIMEOUT seconds for an override-redirect window to be mapped and HOLD
milliseconds more (none: only that it opened). Prints "open ID X Y TOP NEXT" when the popup is still
mapped then (X Y its position; TOP and NEXT the two top-most mapped windows
on the screen), "closed ID MS" when it was unmapped MS milliseconds after it
appeared, else "none". Events, not polling: a popup that closes again at once
is seen too. With --stack, prints the mapped windows on the screen, top first;
with --frame, the window's ancestor just below the root (its frame, under a
window manager).
Usage: popup_watch.py HOLD TIMEOUT | --stack | --frame WIN"""
import select
import sys
import time

from Xlib import X, display

d = display.Display()
root = d.screen().root


def stack():
    return [c.id for c in reversed(root.query_tree().children) if c.get_attributes().map_state == X.IsViewable]


if sys.argv[1] == "--stack":
    print(*stack())
    sys.exit(0)
if sys.argv[1] == "--frame":
    w = d.create_resource_object("window", int(sys.argv[2], 0))
    while (parent := w.query_tree().parent).id not in (root.id, 0):
        w = parent
    print(w.id)
    sys.exit(0)

hold, timeout = int(sys.argv[1]) / 1000.0, float(sys.argv[2])
root.change_attributes(event_mask=X.SubstructureNotifyMask)
d.sync()
print("ready", flush=True)


def events_until(deadline):
    while True:
        while d.pending_events():
            yield d.next_event()
        left = deadline - time.monotonic()
        if left <= 0:
            return
        select.select([d], [], [], left)


popup = None
start = time.monotonic()
for e in events_until(start + timeout):
    if e.type == X.MapNotify and e.override:
        popup, shown = e.window, time.monotonic()
        break
if popup is None:
    print("none")
    sys.exit(0)
for e in events_until(shown + hold) if hold else []:
    if e.type == X.UnmapNotify and e.window.id == popup.id:
        print("closed", popup.id, round((time.monotonic() - shown) * 1000))
        sys.exit(0)
at = popup.translate_coords(root, 0, 0)
print("open", popup.id, -at.x, -at.y, *(stack() + [0, 0])[:2])
d.close()
