#!/usr/bin/env python3
"""A clipboard owner that makes its requestors suffer. Logs "ready", then
"request NAME TIME" for every target asked for (TIME in ns since 1970), and
"lost" when another client takes the clipboard, which ends it. With
"primary" before MODE it owns the primary selection instead.

  hostile_owner.py LOG trickle NAME...      lists NAMEs; hands each out by INCR,
                                            one byte every 2 s, never ending
  hostile_owner.py LOG targets COUNT HEX    lists COUNT atoms (tilvero first,
                                            then predefined atoms over and
                                            over); serves tilvero as HEX
  hostile_owner.py LOG silent               lists nothing, answers nothing
  hostile_owner.py LOG glyph TYPE FORMAT HEX  serves tilvero as HEX, typed TYPE
                                            in items of FORMAT bits
"""
import select
import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event

log = open(sys.argv[1], "a", buffering=1)
selection_name = "CLIPBOARD"
if sys.argv[2] == "primary":
    selection_name = "PRIMARY"
    del sys.argv[2]
mode, args = sys.argv[2], sys.argv[3:]
d = display.Display()
w = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
atom = d.intern_atom
clipboard, targets_atom, incr, glyph = atom(selection_name), atom("TARGETS"), atom("INCR"), atom("tilvero")

offered = []
if mode == "trickle":
    offered = [atom(n) for n in args]
elif mode == "targets":
    count = int(args[0])
    # Atoms 1..68 are predefined: each has a name the requestor can look up.
    offered = [glyph] + [1 + i % 68 for i in range(count - 2)]
elif mode == "glyph":
    offered = [glyph]


def items(data, fmt):
    """The bytes as python-xlib takes them for a format."""
    if fmt == 8:
        return data
    size = fmt // 8
    return [int.from_bytes(data[i:i + size], sys.byteorder) for i in range(0, len(data), size)]


def put_atoms(win, prop, atoms):
    # In pieces: a plain request holds 256 kB at most.
    win.change_property(prop, Xatom.ATOM, 32, atoms[:16384])
    for i in range(16384, len(atoms), 16384):
        win.change_property(prop, Xatom.ATOM, 32, atoms[i:i + 16384], X.PropModeAppend)


trickles = []  # [requestor, property, type, due time, bytes sent]

w.set_selection_owner(clipboard, X.CurrentTime)
d.flush()
if d.get_selection_owner(clipboard) != w:
    sys.exit("could not own the clipboard")
print("ready", file=log)


def answer(e):
    prop = e.property or e.target
    if mode == "silent":
        return
    if e.target == targets_atom:
        put_atoms(e.requestor, prop, [targets_atom] + offered)
    elif mode == "trickle" and e.target in offered:
        e.requestor.change_attributes(event_mask=X.PropertyChangeMask)
        e.requestor.change_property(prop, incr, 32, [1000])
        trickles.append([e.requestor, prop, e.target, None, 0])
    elif mode == "targets" and e.target == glyph:
        e.requestor.change_property(prop, glyph, 8, bytes.fromhex(args[1]))
    elif mode == "glyph" and e.target == glyph:
        fmt = int(args[1])
        e.requestor.change_property(prop, atom(args[0]), fmt, items(bytes.fromhex(args[2]), fmt))
    else:
        prop = X.NONE
    e.requestor.send_event(event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                                 target=e.target, property=prop), event_mask=0)


while True:
    now = time.time()
    for t in trickles:
        if t[3] is not None and now >= t[3]:
            t[0].change_property(t[1], t[2], 8, b"x")
            t[3], t[4] = None, t[4] + 1
    d.flush()
    due = [t[3] for t in trickles if t[3] is not None]
    if not d.pending_events():
        select.select([d], [], [], max(0.0, min(due) - now) if due else 1.0)
    while d.pending_events():
        e = d.next_event()
        if e.type == X.SelectionClear:
            print("lost", file=log)
            d.sync()
            sys.exit(0)
        if e.type == X.PropertyNotify and e.state == X.PropertyDelete:
            for t in trickles:
                if t[0].id == e.window.id and t[1] == e.atom and t[3] is None:
                    t[3] = time.time() + 2  # the next byte, in 2 s
        if e.type == X.SelectionRequest:
            print("request", d.get_atom_name(e.target), time.time_ns(), file=log)
            answer(e)
    d.flush()
