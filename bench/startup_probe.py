#!/usr/bin/env python3
"""Start-up of a program under an X server, seen from one X client that
watches the server: the time from the process start to its first window
being mapped, the time to its first fully drawn frame (the last drawing into
that window before it stays unchanged for QUIET_MS), and the peak memory of
the whole run (ru_maxrss of the child, as /usr/bin/time reports it). The
window is then asked to close. Programs named in turn run alternately, so a
change of machine load hits them alike.

  startup_probe.py RUNS LABEL=BINARY ...
  prints "LABEL MAPPED_NS FRAME_NS PEAK_BYTES" once per run and program
"""
import os
import select
import sys
import time

from Xlib import X, display, error, protocol
from Xlib.ext import damage

QUIET_MS = 400
TIMEOUT_S = 30

d = display.Display()
if not d.has_extension("DAMAGE"):
    sys.exit("startup_probe.py: the server has no DAMAGE extension")
d.damage_query_version()
root = d.screen().root
root.change_attributes(event_mask=X.SubstructureNotifyMask)
damage_event = d.extension_event.DamageNotify
wm_protocols = d.intern_atom("WM_PROTOCOLS")
wm_delete = d.intern_atom("WM_DELETE_WINDOW")
d.sync()


def events_until(deadline):
    """Yields each event as it arrives, with the time it was read, until
    deadline() (re-read after every event) has passed."""
    while True:
        while d.pending_events():
            yield d.next_event(), time.monotonic_ns()
        left = deadline() - time.monotonic_ns()
        if left <= 0:
            return
        select.select([d.fileno()], [], [], left / 1e9)


def run(binary, home):
    main = None
    mapped_ns = last_draw = None
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home)
    start = time.monotonic_ns()
    quiet = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_WRONLY, 0) for fd in (1, 2)]
    pid = os.posix_spawn(binary, [binary], env, file_actions=quiet)
    give_up = start + TIMEOUT_S * 10**9

    def deadline():
        return give_up if last_draw is None else min(give_up, last_draw + QUIET_MS * 10**6)

    for event, at in events_until(deadline):
        if event.type == X.CreateNotify and not event.override:
            try:
                event.window.damage_create(damage.DamageReportRawRectangles)
            except error.XError:
                pass
        elif event.type == X.MapNotify and main is None and not event.override:
            main = event.window.id
            mapped_ns = at - start
        elif event.type == damage_event and main is not None and event.drawable.id == main:
            last_draw = at
    if main is not None and last_draw is not None:
        window = d.create_resource_object("window", main)
        close = protocol.event.ClientMessage(window=window, client_type=wm_protocols,
                                             data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
    status = usage = None
    for _ in range(50):
        if main is None or last_draw is None:
            os.kill(pid, 9)
        else:
            try:
                window.send_event(close, event_mask=X.NoEventMask)
                d.flush()
            except error.XError:
                pass
        for _ in range(10):
            done, status, usage = os.wait4(pid, os.WNOHANG)
            if done:
                break
            time.sleep(0.01)
        if done:
            break
    else:
        os.kill(pid, 9)
        _, status, usage = os.wait4(pid, 0)
    # The damage objects went with the program's windows.
    d.sync()
    while d.pending_events():
        d.next_event()
    if main is None or last_draw is None:
        sys.exit(f"startup_probe.py: {binary} showed no drawn window")
    return mapped_ns, last_draw - start, usage.ru_maxrss * 1024


def main():
    runs = int(sys.argv[1])
    programs = [arg.split("=", 1) for arg in sys.argv[2:]]
    home = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"startup-probe-{os.getpid()}")
    os.makedirs(home, exist_ok=True)
    for _ in range(runs):
        for label, binary in programs:
            mapped, frame, peak = run(binary, home)
            print(f"{label} {mapped} {frame} {peak}", flush=True)


main()
