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
echo PASS
