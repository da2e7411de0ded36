#!/usr/bin/env bash
# On Wayland a compositor may give the fixed-size windows another size:
# maximised from the button Qt draws in the title bar or by the compositor
# itself, fullscreen, or sized by an interactive resize. The editor takes
# each size without being ended by the compositor, keeps its controls where
# they were, and goes back to its own size; painting and saving still work
# and it ends with exit code 0. A compositor that forces every window to its
# output's size (weston's kiosk shell, as a tiling one does) is taken too.
# The size limits are lifted inside the editor alone: pointer motions and
# state changes make no size requests.
source "$(dirname "$0")/wayland_lib.sh" "$1"
start_x
mkdir -p "$WORK/tmp"
export TMPDIR="$WORK/tmp"

start_weston
# The protocol written down by the Wayland client library (libwayland 1.22
# and later write interface#N for interface@N).
EDITOR_ENV=WAYLAND_DEBUG=client start_wl_editor
NORMAL="$BW $BH"
read -r NX NY <<<"$BX $BY"

# Fifty pointer motions over the overview, each drawing its hover feedback:
# no size request reaches the compositor, and nothing is committed but the
# frames drawn.
since() { tail -n +"$(($1 + 1))" "$WORK/editor.log" | grep -c -E -- "$2" || true; }
mark=$(wc -l <"$WORK/editor.log")
for i in $(seq 50); do
    xdotool mousemove $((CX + 100 + 3 * i)) $((CY + 100 + 5 * (i % 7)))
    sleep 0.05
done
sleep 1
motions=$(since "$mark" 'wl_pointer[@#][0-9]+\.motion\(')
[ "$motions" -ge 25 ] || fail "only $motions of 50 pointer motions reached the editor"
sizes=$(since "$mark" '-> xdg_toplevel[@#][0-9]+\.set_m(in|ax)_size\(')
commits=$(since "$mark" '-> wl_surface[@#][0-9]+\.commit\(')
frames=$(since "$mark" '-> wl_surface[@#][0-9]+\.attach\(')
[ "$sizes" = 0 ] || fail "$motions pointer motions made $sizes size requests ($commits commits, $frames frames)"
[ "$commits" -le "$frames" ] || fail "$motions pointer motions made $commits commits for $frames frames"
# The overview's cursor cell, seen at the same place inside the window in
# every state (CURSOR_COLOUR, at pixel (2, 1) of the cell).

# in_state WHAT: the window fills the output, the controls in its top-left
# corner below the menu bar (no further in than in the normal state: the
# decoration may be left out), the overview's cursor cell drawn.
in_state() {
    # The pointer over the overview: its hover feedback draws the window anew.
    xdotool mousemove $((BX + CLIENT_DX + 100)) $((BY + CLIENT_DY + 100)) sleep 0.3 mousemove $((BX + CLIENT_DX + 120)) $((BY + CLIENT_DY + 120))
    sleep 0.5
    wait_box_size $OUT_W $OUT_H "$1"
    client_origin
    [ $((CX - BX)) -le "$CLIENT_DX" ] && [ $((CY - BY)) -le "$CLIENT_DY" ] ||
        fail "$1: the client area lies at +$((CX - BX)),+$((CY - BY)) in the window, +$CLIENT_DX,+$CLIENT_DY before"
    expect_pixel $((CX + 2 + 2)) $((CY + 2 + 1)) "$CURSOR_COLOUR" "$1: the overview's cursor cell"
}
back_to_normal() {
    wait_box_size $NORMAL "$1, back"
    [ "$BX $BY" = "$NX $NY" ] || fail "$1, back: the window moved from $NX,$NY to $BX,$BY"
    CX=$((BX + CLIENT_DX))
    CY=$((BY + CLIENT_DY))
}

# The maximise button of the title bar, 40 pixels left of its right end.
screen_click $((BX + BW - 41)) $((BY + 14))
in_state "maximised by its button"
screen_click $((BX + BW - 41)) $((BY + 14))
back_to_normal "maximised by its button"

# weston's own bindings: Super+Shift+M maximises, Super+Shift+F fullscreens
# the window with the keyboard focus.
xdotool key super+shift+m
in_state "maximised by the compositor"
xdotool key super+shift+m
back_to_normal "maximised by the compositor"
xdotool key super+shift+f
in_state "fullscreen"
xdotool key super+shift+f
back_to_normal "fullscreen"

# A resize dragged from the window's lower right corner: the compositor
# offers larger sizes, the window keeps its own.
xdotool mousemove $((BX + BW - 1)) $((BY + BH - 1)) sleep 0.3 mousedown 1 sleep 0.2 \
    mousemove $((BX + BW + 60)) $((BY + BH + 60)) sleep 0.2 mousemove $((BX + BW + 120)) $((BY + BH + 90)) sleep 0.3 mouseup 1
sleep 0.5
back_to_normal "dragged from a corner"

paint_and_save after-states
pid=$EDITOR_PID
kill -TERM "$EDITOR_PID"
wait_exit 10
[ "$RC" = 0 ] || fail "exit $RC"
[ -z "$(dialog_folders "$pid")" ] || fail "left $(dialog_folders "$pid")"
grep -q 'does not match the configured' "$WORK/weston.log" "$WORK/editor.log" && fail "the compositor reported a wrong size"
# Through every state the compositor was told the main window's fixed size
# only: each maximum it heard is the minimum heard just before, and not 0, 0
# (no bound). The file requester is resizable.
main_top=$(sed -n 's/.*-> xdg_toplevel[@#]\([0-9]*\)\.set_title("tilvero v2 .*/\1/p' "$WORK/editor.log" | head -n 1)
[ -n "$main_top" ] || fail "the main window's toplevel is not named in the protocol log"
resizable=$(sed -n -E "s/.*-> xdg_toplevel[@#]$main_top\.set_m(in|ax)_size\(([0-9]+, [0-9]+)\).*/\1 \2/p" "$WORK/editor.log" |
    awk '{ size = $2 " " $3 } $1 == "in" { min = size; next } size == "0, 0" || size != min { n++ } END { print n + 0 }')
[ "$resizable" = 0 ] || fail "the main window was announced as resizable $resizable times"
kill "$WESTON_PID"
wait "$WESTON_PID" 2>/dev/null || true
WESTON_PID=""

# Every window forced to the output's size from its first frame on.
start_weston --shell=kiosk-shell.so
EDITOR_ENV= start_wl_editor
[ "$BW $BH" = "$OUT_W $OUT_H" ] || fail "kiosk shell: the window is ${BW}x$BH"
paint_and_save kiosk
kill -TERM "$EDITOR_PID"
wait_exit 10
[ "$RC" = 0 ] || fail "kiosk shell: exit $RC"
echo PASS
