#!/usr/bin/env bash
# The map window opens where start-up placed it, even when the main window
# was moved before the map was first shown. Without a window manager its
# frame lies 40 pixels right of and below the main window's; with one (twm,
# which places a framed window a little off what was asked) the map opens in
# the same place whether or not the main window was moved. Both windows give
# the window manager the same gravity.
source "$(dirname "$0")/lib.sh" "$1"
start_x

map_place() {  # WHAT move|stay: sets MAP_AT, the map's frame origin
    start_editor
    sleep 0.3
    read -r fx fy < <(/usr/bin/python3 "$HERE/frame_origin.py" "$MAIN_WIN")
    [ "$2" = move ] && xdotool windowmove "$MAIN_WIN" 300 260
    for _ in $(seq 50); do
        [ "$2" = move ] || break
        read -r nx ny < <(/usr/bin/python3 "$HERE/frame_origin.py" "$MAIN_WIN")
        [ "$nx $ny" != "$fx $fy" ] && break
        sleep 0.05
    done
    [ "$2" = stay ] || [ "$nx $ny" != "$fx $fy" ] || fail "$1: the main window did not move"
    # Char > Map > ZX 32x24, clicked relative to the window itself: with a
    # window manager's frame, xdotool's window geometry is not the client's.
    base=$(visible_count)
    xdotool mousemove --window "$MAIN_WIN" $CHAR_MENU 10 click 1
    for _ in $(seq 200); do [ "$(visible_count)" -gt "$base" ] && break; sleep 0.02; done
    sleep 0.1
    xdotool key --delay 60 Down Right Return
    MAP_WIN=$(wait_window '^Character map')
    sleep 0.3
    MAP_AT=$(/usr/bin/python3 "$HERE/frame_origin.py" "$MAP_WIN")
    # Both windows placed by their frames tell the window manager so alike:
    # Xwayland's (weston's) put the map elsewhere when they differed.
    local gm gp
    gm=$(xprop -id "$MAIN_WIN" WM_NORMAL_HINTS | sed -n 's/.*window gravity: //p')
    gp=$(xprop -id "$MAP_WIN" WM_NORMAL_HINTS | sed -n 's/.*window gravity: //p')
    [ -n "$gm" ] && [ "$gm" = "$gp" ] || fail "$1: gravity '$gm' of the main window, '$gp' of the map"
    START_AT="$fx $fy"
    close_request "$MAIN_WIN"
    wait_exit 5
    [ "$RC" = 0 ] || fail "$1: exit $RC"
}

map_place "no window manager" move
read -r fx fy <<<"$START_AT"
[ "$MAP_AT" = "$((fx + 40)) $((fy + 40))" ] || fail "map frame at $MAP_AT; the main frame was at $START_AT at start-up"
# scripts/install-deps installs both for the tests.
command -v twm >/dev/null && [ -d /usr/share/fonts/X11/misc ] || fail "twm and xfonts-base are needed (scripts/install-deps test)"
{
    # twm with the core font every X install has, placing windows as asked.
    printf '%s "fixed"\n' TitleFont ResizeFont MenuFont IconFont IconManagerFont >"$WORK/twmrc"
    twm -f "$WORK/twmrc" >"$WORK/twm.log" 2>&1 &
    sleep 1
    map_place twm stay
    stayed=$MAP_AT
    map_place twm move
    [ "$MAP_AT" = "$stayed" ] || fail "twm: the map opened at $MAP_AT after the main window moved, at $stayed without"
}
echo PASS
