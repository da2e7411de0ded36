#!/usr/bin/env python3
"""A client that takes and releases CLIPBOARD as fast as it can for SECONDS,
answering nothing, then logs "cycles N" (the takings) and ends.

  owner_storm.py LOG SECONDS
"""
import sys
import time

from Xlib import X, display
from Xlib.protocol import request

log = open(sys.argv[1], "a", buffering=1)
seconds = float(sys.argv[2])
d = display.Display()
w = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
clipboard = d.intern_atom("CLIPBOARD")
cycles = 0
end = time.monotonic() + seconds
while time.monotonic() < end:
    for _ in range(200):
        w.set_selection_owner(clipboard, X.CurrentTime)
        request.SetSelectionOwner(display=d.display, window=X.NONE, selection=clipboard, time=X.CurrentTime)
    cycles += 200
    d.flush()
    # Requests for the clipboard and its loss are read and dropped, so they
    # do not pile up in the server on our behalf.
    while d.pending_events():
        d.next_event()
d.sync()
print("cycles", cycles, file=log)
