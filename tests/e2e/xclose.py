#!/usr/bin/env python3
"""Sends a window manager's close request (WM_DELETE_WINDOW) to a window, as
a close box would: xdotool can only destroy or kill windows."""
import sys

from Xlib import X, display, protocol

d = display.Display()
win = d.create_resource_object("window", int(sys.argv[1], 0))
wm_protocols = d.intern_atom("WM_PROTOCOLS")
wm_delete = d.intern_atom("WM_DELETE_WINDOW")
event = protocol.event.ClientMessage(window=win, client_type=wm_protocols, data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
win.send_event(event, event_mask=X.NoEventMask)
# sync, not flush: close() does not wait for the server, and Xvfb drops a
# client whose hang-up arrives with its last request unread.
d.sync()
d.close()
