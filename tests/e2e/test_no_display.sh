#!/usr/bin/env bash
# Where no window can be opened the editor ends at once, silent, with code 0:
# no display named, a display that does not answer, a Wayland socket that is
# not there, each asked for directly or left to Qt's own choice.
source "$(dirname "$0")/lib.sh" "$1"
start_x  # a live server, so that the cases below differ from it only in what they name

mkdir -p "$WORK/home/config" "$WORK/runtime"
chmod 700 "$WORK/runtime"
run_without() {  # label, then env arguments
    local label=$1; shift
    local rc=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE HOME="$WORK/home" \
        XDG_CONFIG_HOME="$WORK/home/config" XDG_RUNTIME_DIR="$WORK/runtime" "$@" \
        timeout 20 "$BIN" >"$WORK/out.log" 2>&1 || rc=$?
    [ "$rc" = 0 ] || { cat "$WORK/out.log" >&2; fail "$label: exit $rc"; }
    [ ! -s "$WORK/out.log" ] || { cat "$WORK/out.log" >&2; fail "$label: printed something"; }
}
run_without "nothing set"
run_without "a display nobody serves" DISPLAY=:$((${DISPLAY#:} + 4000))
run_without "X11 asked for, no display" QT_QPA_PLATFORM=xcb
run_without "a Wayland session without its compositor" XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-9
run_without "Wayland, then X11, asked for" "QT_QPA_PLATFORM=wayland;xcb" WAYLAND_DISPLAY=wayland-9

# The same binary with the live display still opens its window.
start_editor
close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "with a display: exit $RC"

# A server that resets once its last client leaves, with no client but the
# editor: asking it for a display must not leave it without clients just as
# Qt connects (a connection during the reset is refused, and Qt aborts).
for n in $(shuf -i 200-899 -n 40); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >"$WORK/resetting.log" 2>&1 &
    RESETTING_PID=$!
    for _ in $(seq 100); do
        kill -0 "$RESETTING_PID" 2>/dev/null || break
        [ -e "/tmp/.X11-unix/X$n" ] && break 2
        sleep 0.05
    done
    kill "$RESETTING_PID" 2>/dev/null || true
    RESETTING_PID=""
done
[ -n "$RESETTING_PID" ] || fail "no resetting X server"
sleep 0.5  # ready to listen; no client may touch it before the editor
for run in $(seq 5); do
    env DISPLAY=":$n" HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" "$BIN" >"$WORK/out.log" 2>&1 &
    pid=$!
    sleep 1
    kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; cat "$WORK/out.log" >&2; kill "$RESETTING_PID"; fail "run $run ended at start"; }
    kill -TERM "$pid"
    wait "$pid" || { kill "$RESETTING_PID"; fail "run $run: exit status $?"; }
done
kill "$RESETTING_PID"
echo PASS
