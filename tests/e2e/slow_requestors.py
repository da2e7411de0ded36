#!/usr/bin/env python3
"""Many clipboard requestors that read slowly, each within the owner's stall
bound: COUNT windows each ask for TARGET into a property of their own, and
those answered incrementally take a piece every 1 s + 20 ms * i (i the
window's number), for SECONDS. Logs "served K refused R" once every request
is answered, then at the end "progressing P": the served ones that took a
piece in their last 2.5 s.

  slow_requestors.py LOG TARGET COUNT SECONDS
"""
import sys
import time

from Xlib import X, display

log = open(sys.argv[1], "a", buffering=1)
target_name, count, seconds = sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
d = display.Display()
atom = d.intern_atom
clipboard, target, incr = atom("CLIPBOARD"), atom(target_name), atom("INCR")
prop = atom("SLOW_READER")
root = d.screen().root
windows = [root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent,
                              event_mask=X.PropertyChangeMask) for _ in range(count)]
index = {w.id: i for i, w in enumerate(windows)}
for w in windows:
    w.convert_selection(clipboard, target, prop, X.CurrentTime)
d.flush()

answered, served = 0, 0
reading = set()  # window numbers served incrementally, still reading
due = {}         # window number -> when it deletes the property, asking for the next piece
last_piece = {}  # window number -> when it last took a piece
end = time.monotonic() + seconds
said = False
while time.monotonic() < end:
    now = time.monotonic()
    for i, t in list(due.items()):
        if now >= t:
            windows[i].delete_property(prop)
            del due[i]
    d.flush()
    while d.pending_events():
        e = d.next_event()
        if e.type == X.SelectionNotify and e.target == target and e.requestor.id in index:
            i = index[e.requestor.id]
            answered += 1
            if e.property != X.NONE:
                served += 1
                header = windows[i].get_property(prop, X.AnyPropertyType, 0, 0)
                if header is not None and header.property_type == incr:
                    reading.add(i)
                    due[i] = time.monotonic() + 1.0 + 0.02 * i
        elif (e.type == X.PropertyNotify and e.state == X.PropertyNewValue and e.atom == prop and
              e.window.id in index and index[e.window.id] in reading and index[e.window.id] not in due):
            i = index[e.window.id]
            piece = windows[i].get_property(prop, X.AnyPropertyType, 0, 0)
            if piece is None:
                continue
            if piece.bytes_after == 0 and not piece.value:  # the empty piece: the end
                reading.discard(i)
                windows[i].delete_property(prop)
                continue
            last_piece[i] = time.monotonic()
            due[i] = last_piece[i] + 1.0 + 0.02 * i
    if not said and answered == count:
        print("served", served, "refused", count - served, file=log)
        said = True
    time.sleep(0.01)
now = time.monotonic()
print("progressing", sum(1 for i, t in last_piece.items() if i in reading and now - t < 2.5), file=log)
d.sync()
