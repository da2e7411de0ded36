#!/usr/bin/env bash
# The real window's title, Escape, and the two windows' close requests.
source "$(dirname "$0")/lib.sh" "$1"
start_x

start_editor
[ "$(window_name "$MAIN_WIN")" = "tilvero v2 0.9g" ] || fail "title: $(window_name "$MAIN_WIN")"
if xdotool search --onlyvisible --name '^Character map' >/dev/null 2>&1; then fail "map window visible at start"; fi
# Holding Escape and moving the pointer ends the editor at once, with code 0.
main_client_origin
xdotool windowfocus --sync "$MAIN_WIN"
xdotool keydown Escape
xdotool mousemove $((CX + 100)) $((CY + 100)) mousemove $((CX + 120)) $((CY + 110)) 2>/dev/null || true
wait_exit 5
xdotool keyup Escape
[ "$RC" = 0 ] || fail "Escape: exit $RC"

# The main window's close box ends it with code 0.
start_editor
close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "close main window: exit $RC"

# "ZX 32x24" shows the map window; closing it only hides it.
start_editor
menu $CHAR_MENU Down Right Return
MAP_WIN=$(wait_window '^Character map')
window_geometry "$MAP_WIN"
[ "$WW" = 512 ] && [ "$WH" = 384 ] || fail "map window ${WW}x${WH}"
close_request "$MAP_WIN"
for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Character map' >/dev/null 2>&1 || break
    sleep 0.05
done
if xdotool search --onlyvisible --name '^Character map' >/dev/null 2>&1; then fail "map window still visible"; fi
kill -0 "$EDITOR_PID" || fail "closing the map window ended the editor"
# Shown again by the next size command, the editor still running.
menu $CHAR_MENU Down Right Down Down Return
MAP_WIN=$(wait_window '^Character map')
window_geometry "$MAP_WIN"
[ "$WW" = 640 ] && [ "$WH" = 400 ] || fail "map window after C64 40x25: ${WW}x${WH}"
close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit $RC"
echo PASS
