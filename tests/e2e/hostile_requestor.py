#!/usr/bin/env python3
"""A clipboard requestor that asks for much and reads nothing: one
ConvertSelection(CLIPBOARD, MULTIPLE) listing PAIRS pairs of (TARGET, a
property of its own), never deleting what the owner writes. Logs "answered
K" with K the pairs the owner converted, then, WAIT seconds later, asks once
more for TARGET alone into a new property and logs "again K".

  hostile_requestor.py LOG TARGET PAIRS WAIT
"""
import sys
import time

from Xlib import X, Xatom, display

log = open(sys.argv[1], "a", buffering=1)
target_name, pairs, wait = sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
d = display.Display()
w = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
atom = d.intern_atom
clipboard, multiple, pair_type = atom("CLIPBOARD"), atom("MULTIPLE"), atom("ATOM_PAIR")
target = atom(target_name)


def ask(props, list_prop):
    w.change_property(list_prop, pair_type, 32, [a for p in props for a in (target, p)])
    w.convert_selection(clipboard, multiple, list_prop, X.CurrentTime)
    d.flush()
    end = time.time() + 10
    while time.time() < end:
        while d.pending_events():
            e = d.next_event()
            if e.type == X.SelectionNotify and e.target == multiple:
                if e.property == X.NONE:
                    return 0
                result = w.get_property(list_prop, X.AnyPropertyType, 0, 2 * len(props)).value
                return sum(1 for i in range(1, len(result), 2) if result[i] != X.NONE)
        time.sleep(0.01)
    return -1


print("answered", ask([atom("FLOOD_%d" % i) for i in range(pairs)], atom("FLOOD_LIST")), file=log)
time.sleep(wait)
print("again", ask([atom("AGAIN")], atom("AGAIN_LIST")), file=log)
d.sync()
