#!/usr/bin/env python3
"""A clipboard manager stand-in: owns CLIPBOARD_MANAGER and, asked to
SAVE_TARGETS, fetches each named target from the clipboard's owner into
DIR/NAME, then answers. Ends after one hand-over. A silent one makes DIR/asked
when it is asked and never answers, fetches nothing and never ends.

  clipboard_manager.py DIR [silent]
"""
import os
import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event

out = sys.argv[1]
silent = sys.argv[2:] == ["silent"]
d = display.Display()
w = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent,
                                  event_mask=X.PropertyChangeMask)
atom = d.intern_atom
manager, save, clipboard, targets_atom = atom("CLIPBOARD_MANAGER"), atom("SAVE_TARGETS"), atom("CLIPBOARD"), atom("TARGETS")
incoming = atom("MANAGER_TRANSFER")
w.set_selection_owner(manager, X.CurrentTime)
d.flush()
open(os.path.join(out, "ready"), "w").close()


def fetch(target):
    w.convert_selection(clipboard, target, incoming, X.CurrentTime)
    d.flush()
    while True:
        e = d.next_event()
        if e.type == X.SelectionNotify and e.target == target:
            break
    if e.property == X.NONE:
        return None
    value = w.get_full_property(incoming, X.AnyPropertyType, sizehint=1 << 20)
    w.delete_property(incoming)
    return value


while True:
    e = d.next_event()
    if e.type != X.SelectionRequest or e.target != save:
        continue
    if silent:
        open(os.path.join(out, "asked"), "w").close()
        continue
    wanted = e.requestor.get_full_property(e.property, Xatom.ATOM) if e.property else None
    names = list(wanted.value) if wanted and len(wanted.value) else None
    if names is None:
        listed = fetch(targets_atom)
        names = list(listed.value) if listed else []
    for t in names:
        value = fetch(t)
        if value is not None:
            data = value.value if isinstance(value.value, (bytes, str)) else bytes(value.value)
            with open(os.path.join(out, d.get_atom_name(t)), "wb") as f:
                f.write(data.encode("latin-1") if isinstance(data, str) else data)
    # Said before the answer: the editor may end the moment it has it.
    open(os.path.join(out, "done"), "w").close()
    e.requestor.send_event(event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                                 target=e.target, property=e.property), event_mask=0)
    # The answer must reach the server before this client hangs up.
    d.sync()
    break
