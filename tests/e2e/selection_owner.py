#!/usr/bin/env python3
"""Another program on the X clipboard: owns CLIPBOARD with the given targets
and serves exactly their bytes, logging every target asked for. Ends when
another client takes the clipboard.

  selection_owner.py LOG NAME=FILE[,TYPE] ...   (TYPE defaults to NAME)
  NAME=@SIZE                                    a block of SIZE bytes that is
                                                listed but never handed out
"""
import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event

log = open(sys.argv[1], "a", buffering=1)
d = display.Display()
w = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
atom = d.intern_atom
clipboard, targets_atom = atom("CLIPBOARD"), atom("TARGETS")
offers = {}
for offer in sys.argv[2:]:
    name, source = offer.split("=", 1)
    if source.startswith("@"):
        offers[atom(name)] = (None, None)
        continue
    path, _, type_name = source.partition(",")
    offers[atom(name)] = (open(path, "rb").read(), atom(type_name or name))

w.set_selection_owner(clipboard, X.CurrentTime)
d.flush()
if d.get_selection_owner(clipboard) != w:
    sys.exit("could not own the clipboard")
print("ready", file=log)
while True:
    e = d.next_event()
    if e.type == X.SelectionClear:
        print("lost", file=log)
        break
    if e.type != X.SelectionRequest:
        continue
    print("request", d.get_atom_name(e.target), file=log)
    prop = e.property or e.target
    if e.target == targets_atom:
        e.requestor.change_property(prop, Xatom.ATOM, 32, [targets_atom] + list(offers))
    elif e.target in offers and offers[e.target][0] is not None:
        data, type_atom = offers[e.target]
        e.requestor.change_property(prop, type_atom, 8, data)
    else:
        prop = X.NONE
    e.requestor.send_event(event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                                 target=e.target, property=prop), event_mask=0)
    d.flush()
# Whatever was answered last reaches the server before this client hangs up.
d.sync()
