#!/usr/bin/env bash
# The editor on Qt's Wayland platform under weston: it starts, paints, runs a
# menu command, opens the map as the main window's transient child (so the
# compositor keeps it with its parent), ends on Escape held down and on
# SIGTERM with exit code 0, and when its compositor goes away it ends with
# exit code 0 too; each time nothing of it is left in TMPDIR.
source "$(dirname "$0")/wayland_lib.sh" "$1"
start_x
mkdir -p "$WORK/tmp"
export TMPDIR="$WORK/tmp"
start_weston

# open_and_close_requester: Ctrl+O's requester makes the dialogs' folder.
open_and_close_requester() {
    select_glyph 0 0
    local before
    before=$(output_signature)
    xdotool key ctrl+o
    for _ in $(seq 40); do [ -n "$(dialog_folders "$EDITOR_PID")" ] && break; sleep 0.25; done
    [ -n "$(dialog_folders "$EDITOR_PID")" ] || fail "the requester made no dialogs' folder in TMPDIR"
    for _ in $(seq 40); do [ "$(output_signature)" != "$before" ] && break; sleep 0.25; done
    sleep 1
    local shown
    shown=$(output_signature)
    # One Escape only: a second one would reach the main window and end the
    # editor. weston gives the main window no focus back, so what is shown
    # then differs from before, only without the requester.
    xdotool key Escape
    for _ in $(seq 40); do [ "$(output_signature)" != "$shown" ] && break; sleep 0.25; done
    [ "$(output_signature)" != "$shown" ] || fail "Escape did not close the requester"
    sleep 0.5
    kill -0 "$EDITOR_PID" || fail "Escape in the requester ended the editor"
}

# Start, paint, a menu command ("Char" > "Map" > "ZX 32x24"), the protocol
# written down by the Wayland client library.
EDITOR_ENV=WAYLAND_DEBUG=client start_wl_editor
select_glyph 1 4
wl_click $((262 + 3 * 16 + 8)) $((2 * 16 + 8))
expect_pixel $((CX + 262 + 3 * 16 + 8)) $((CY + 2 * 16 + 8)) 255,255,255 "painted pixel"
expect_pixel $((CX + 2 + 16 + 6)) $((CY + 2 + 64 + 4)) 255,255,255 "the painted pixel on the overview"
main_box="$BX $BY $BW $BH"
wl_menu $CHAR_MENU Down Right Return
for _ in $(seq 40); do
    box
    [ "$BX $BY $BW $BH" != "$main_box" ] && break
    sleep 0.25
done
[ "$BX $BY $BW $BH" != "$main_box" ] || fail "the map window did not appear"
# xdg_toplevel@N.set_title("...") names each toplevel (libwayland 1.22 and
# later write xdg_toplevel#N); the map's set_parent must name the main window's.
toplevel_of() { sed -n "s/.*-> xdg_toplevel[@#]\([0-9]*\)\.set_title(\"$1\").*/\1/p" "$WORK/editor.log" | head -n 1; }
main_top=$(toplevel_of 'tilvero v2 0.9g.*')
map_top=$(toplevel_of 'Character map')
[ -n "$main_top" ] && [ -n "$map_top" ] || fail "no toplevels named in the protocol log"
grep -Eq -- "-> xdg_toplevel[@#]$map_top\.set_parent\(xdg_toplevel[@#]$main_top\)" "$WORK/editor.log" ||
    fail "the map window (xdg_toplevel@$map_top) is not the main window's (@$main_top) transient child"
pid=$EDITOR_PID
kill -TERM "$EDITOR_PID"
wait_exit 10
[ "$RC" = 0 ] || fail "SIGTERM with the map shown: exit $RC"

# Escape held down while the pointer moves over the window.
start_wl_editor
select_glyph 1 0
xdotool keydown Escape
xdotool mousemove $((CX + 100)) $((CY + 100)) sleep 0.2 mousemove $((CX + 120)) $((CY + 110))
wait_exit 5
xdotool keyup Escape
[ "$RC" = 0 ] || fail "Escape: exit $RC"

# SIGTERM after the requester made its folder.
start_wl_editor
open_and_close_requester
pid=$EDITOR_PID
kill -TERM "$EDITOR_PID"
wait_exit 10
[ "$RC" = 0 ] || fail "SIGTERM: exit $RC"
[ -z "$(dialog_folders "$pid")" ] || fail "SIGTERM left $(dialog_folders "$pid")"

# The compositor goes away under the running editor.
start_wl_editor
open_and_close_requester
pid=$EDITOR_PID
kill "$WESTON_PID"
WESTON_PID=""
wait_exit 10
[ "$RC" = 0 ] || fail "without its compositor: exit $RC"
[ -z "$(dialog_folders "$pid")" ] || fail "the lost compositor left $(dialog_folders "$pid")"
[ -z "$(ls -A "$TMPDIR")" ] || fail "left in TMPDIR: $(ls -A "$TMPDIR")"
echo PASS
