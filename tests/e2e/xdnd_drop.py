#!/usr/bin/env python3
"""Drops a file on a window as a file manager would, through the XDND
protocol (xdotool has no drag and drop): enter, position at a root point,
the drop, the file's URI handed over the XdndSelection, finished.

    xdnd_drop.py WINDOW ROOT_X ROOT_Y PATH

Exits 0 once the target has said it finished, 1 when it refused the drop or
went quiet for 5 s."""
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display, protocol

target_id, root_x, root_y, path = int(sys.argv[1], 0), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
d = display.Display()
root = d.screen().root
target = d.create_resource_object("window", target_id)
source = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
atom = d.intern_atom
uri_list = atom("text/uri-list")
uri = ("file://" + urllib.parse.quote(path) + "\r\n").encode()


def send(kind, data):
    event = protocol.event.ClientMessage(window=target, client_type=atom(kind), data=(32, data + [0] * (5 - len(data))))
    target.send_event(event, event_mask=X.NoEventMask)
    d.flush()


def wait_for(kind, deadline):
    """Answers selection requests while waiting for a client message of kind."""
    while time.time() < deadline:
        while d.pending_events():
            e = d.next_event()
            if e.type == X.SelectionRequest:
                reply_property = e.property if e.property != X.NONE else e.target
                if e.target == uri_list:
                    e.requestor.change_property(reply_property, uri_list, 8, uri)
                else:
                    reply_property = X.NONE
                notify = protocol.event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                                        target=e.target, property=reply_property)
                e.requestor.send_event(notify)
                d.flush()
            elif e.type == X.ClientMessage and e.client_type == atom(kind):
                return e
        time.sleep(0.01)
    return None


# A timestamp from the server: a property change on our own window.
source.change_property(atom("XDND_TIME"), Xatom.STRING, 8, b"t")
d.flush()
stamp = X.CurrentTime
while True:
    e = d.next_event()
    if e.type == X.PropertyNotify:
        stamp = e.time
        break
source.set_selection_owner(atom("XdndSelection"), stamp)
d.flush()

send("XdndEnter", [source.id, 5 << 24, uri_list])
status = None
for _ in range(3):
    send("XdndPosition", [source.id, 0, (root_x << 16) | root_y, stamp, atom("XdndActionCopy")])
    status = wait_for("XdndStatus", time.time() + 5)
    if status and status.data[1][1] & 1:
        break
if not status or not status.data[1][1] & 1:
    send("XdndLeave", [source.id])
    d.sync()  # the leave reaches the server before this client hangs up
    sys.exit("the window did not accept the drop")
send("XdndDrop", [source.id, 0, stamp])
finished = wait_for("XdndFinished", time.time() + 5)
d.sync()
sys.exit(0 if finished else "no XdndFinished")
