#!/usr/bin/env bash
# Under twm the right-click popups stay open until they are dismissed: twm
# gives the focus away when the pointer leaves a window, and a popup mapped
# under the pointer must not count as leaving, or the editor loses the focus
# and closes the popup a moment after it opened. Each popup opens one pixel
# up and left of the pointer, on top of every window, and Escape closes only
# the popup.
source "$(dirname "$0")/lib.sh" "$1"
start_x
command -v twm >/dev/null && [ -d /usr/share/fonts/X11/misc ] || fail "twm and xfonts-base are needed (scripts/install-deps test)"
printf '%s "fixed"\n' TitleFont ResizeFont MenuFont IconFont IconManagerFont >"$WORK/twmrc"
twm -f "$WORK/twmrc" >"$WORK/twm.log" 2>&1 &
TWM_PID=$!
trap 'kill -CONT "$TWM_PID" 2>/dev/null; kill "$TWM_PID" 2>/dev/null || true; cleanup' EXIT
start_editor
framed() { ! xwininfo -children -id "$MAIN_WIN" | grep -q '^ *Parent window id: .*(the root window)'; }
for _ in $(seq 100); do framed && break; sleep 0.05; done
framed || fail "twm did not frame the main window within 5 s"
sleep 0.5

mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# watch_click BUTTON HOLD WHAT: clicks where the pointer is; sets SEEN to
# what popup_watch.py saw of the popup that opened then. With BUSY_WM set,
# twm is paused for that many seconds from just before the click, as a busy
# window manager that handles the editor's requests late.
watch_click() {
    local watched watcher resume=""
    rm -f "$WORK/watch"
    mkfifo "$WORK/watch"
    /usr/bin/python3 "$HERE/popup_watch.py" "$2" 5 >"$WORK/watch" &
    watcher=$!
    exec {watched}<"$WORK/watch"
    read -r -t 5 SEEN <&$watched && [ "$SEEN" = ready ] || fail "$3: the popup watcher did not start"
    if [ -n "${BUSY_WM:-}" ]; then
        kill -STOP "$TWM_PID"
        (sleep "$BUSY_WM"; kill -CONT "$TWM_PID") &
        resume=$!
    fi
    xdotool click "$1"
    read -r -t 10 SEEN <&$watched || SEEN="no answer"
    exec {watched}<&-
    wait "$watcher" $resume 2>/dev/null || true
}

# open_popup BUTTON HOLD WHAT: a popup must open and still be open, top-most,
# HOLD milliseconds later. Sets POPUP, POPUP_AT and UNDER, the window just
# below the popup.
open_popup() {
    watch_click "$@"
    set -- "$@" $SEEN
    case $4 in
    open) ;;
    closed) fail "$3: the popup closed again by itself $6 ms after it opened" ;;
    *) fail "$3: no popup ($SEEN)" ;;
    esac
    POPUP=$5 POPUP_AT="$6 $7" UNDER=$9
    [ "$8" = "$POPUP" ] || fail "$3: window $8 lies above the popup $POPUP"
}

# right_click WIN X Y WHAT: a real right click at a position of the window's
# client area opens a popup that stays open, its corner one pixel up and left
# of the pointer.
right_click() {
    local px py
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.05
    open_popup 3 300 "$4"
    eval "$(xdotool getmouselocation --shell | sed -n 's/^X=/px=/p;s/^Y=/py=/p')"
    [ "$POPUP_AT" = "$((px - 1)) $((py - 1))" ] || fail "$4: popup at $POPUP_AT, pointer at $px,$py"
}

# char_menu KEYS...: opens the Char menu with a click on its title (relative
# to the window itself: with twm's frame, xdotool's window geometry is not the
# client's) and walks it with the keyboard.
char_menu() {
    xdotool mousemove --window "$MAIN_WIN" $CHAR_MENU 10
    sleep 0.05
    open_popup 1 100 "the Char menu"
    sleep 0.1
    xdotool key --delay 60 "$@"
    for _ in $(seq 200); do mapped "$POPUP" || break; sleep 0.01; done
    ! mapped "$POPUP" || fail "the Char menu stayed open after $*"
    sleep 0.2
}

dismiss() {  # WHAT: Escape closes the popup and nothing else
    xdotool key Escape
    for _ in $(seq 200); do mapped "$POPUP" || break; sleep 0.01; done
    ! mapped "$POPUP" || fail "$1: Escape left the popup open"
    sleep 0.05
    kill -0 "$EDITOR_PID" 2>/dev/null || fail "$1: Escape in the popup ended the editor"
}

# The overview: 16 x 16 cells of 16 pixels inside a 2-pixel border, below the
# menu bar (the client area less the 480 pixels under it).
window_geometry "$MAIN_WIN"
BAR=$((WH - 480))
cell() { echo $((2 + 16 * $1 + 8)) $((BAR + 2 + 16 * $2 + 8)); }
for i in $(seq 30); do
    c=$(((i * 7) % 16)) r=$(((i * 5 + i / 16) % 16))
    right_click "$MAIN_WIN" $(cell $c $r) "overview click $i (glyph $((16 * r + c)))"
    dismiss "overview click $i"
done

# twm busy while the popup opens restacks the main window late: the editor
# asks for no restacking while nothing covers the window.
for i in 1 2 3; do
    BUSY_WM=0.1 right_click "$MAIN_WIN" $(cell $((4 * i)) 9) "overview click $i, twm busy"
    dismiss "overview click $i, twm busy"
done

# While another program holds the keyboard the popup can hold nothing (and
# may close at once); closed, it leaves the pointer free.
coproc PROBE { exec /usr/bin/python3 "$HERE/grab_probe.py"; }
read -r -t 5 said <&"${PROBE[0]}" && [ "$said" = holding ] || fail "the keyboard could not be held"
xdotool mousemove --window "$MAIN_WIN" $(cell 3 3)
sleep 0.05
watch_click 3 0 "right click while another program holds the keyboard"
read -r said POPUP _ <<<"$SEEN"
[ "$said" = open ] || [ "$said" = closed ] || fail "no popup while another program holds the keyboard ($SEEN)"
xdotool mousemove --window "$MAIN_WIN" 500 $((BAR + 400)) click 1
for _ in $(seq 200); do mapped "$POPUP" || break; sleep 0.01; done
! mapped "$POPUP" || fail "a click beside the popup left it open"
echo >&"${PROBE[1]}"
read -r -t 5 said <&"${PROBE[0]}" || said="no answer"
[ "$said" = free ] || fail "the pointer is still held after the popup closed ($said)"
exec {PROBE[1]}>&-
wait "$PROBE_PID" || fail "the keyboard was not given back"

# "Set begin range" chosen with the mouse from the popup writes the label as
# the main menu's item does for the same glyph, and unlike another glyph's.
label_at() {  # sets LX LY: the begin-range label, 255 x 20 at (20, 260) of the client area
    eval "$(xwininfo -id "$MAIN_WIN" | sed -n 's/^ *Absolute upper-left X: */LX=/p;s/^ *Absolute upper-left Y: */LY=/p')"
    LX=$((LX + 20)) LY=$((LY + BAR + 260))
}
label_changes() {  # BEFORE AFTER WHAT: waits up to 5 s for the label to differ from BEFORE; keeps it in AFTER
    label_at
    for _ in $(seq 25); do
        crop "$2" "$LX" "$LY" 255 20
        cmp -s "$1" "$2" || return 0
        sleep 0.2
    done
    fail "$3: the label stayed as it was"
}
from_menu() {  # COLUMN ROW: select the glyph, then Char > Set begin range
    xdotool mousemove --window "$MAIN_WIN" $(cell "$1" "$2") click 1
    sleep 0.2
    # Up from the top wraps to the last item, the Block submenu, then past the
    # Compact submenu, the four shifts and two range items.
    char_menu Up Up Up Up Up Up Up Up Up Return
}
label_at
crop "$WORK/start.ppm" "$LX" "$LY" 255 20
right_click "$MAIN_WIN" $(cell 1 4) "right click on glyph 65"
window_geometry "$POPUP"
xdotool mousemove $((WX + WW / 2)) $((WY + WH / 6)) click 1
for _ in $(seq 200); do mapped "$POPUP" || break; sleep 0.01; done
! mapped "$POPUP" || fail "choosing from the popup left it open"
label_changes "$WORK/start.ppm" "$WORK/popup65.ppm" "Set begin range from the popup on glyph 65"
from_menu 2 4
label_changes "$WORK/popup65.ppm" "$WORK/menu66.ppm" "Set begin range from the main menu on glyph 66"
from_menu 1 4
expect_crop "$WORK/popup65.ppm" "$LX" "$LY" 255 20 "Set begin range on glyph 65 from the popup and from the main menu"

# The map's popup, with the map window in front of the main window.
char_menu Down Right Return
MAP_WIN=$(wait_window '^Character map')
sleep 0.3
for i in $(seq 10); do
    right_click "$MAP_WIN" $((16 * ((i * 11) % 32) + 8)) $((16 * ((i * 7) % 24) + 8)) "map click $i"
    dismiss "map click $i"
done

# Right-clicked where the map window leaves it uncovered, the main window is
# brought in front of the map before its popup opens, twm busy or not.
frame_of() { /usr/bin/python3 "$HERE/popup_watch.py" --frame "$1"; }
for busy in "" 0.1; do
    char_menu Down Right Return  # shows the map again, in front
    for _ in $(seq 100); do
        read -r top _ < <(/usr/bin/python3 "$HERE/popup_watch.py" --stack)
        [ "$top" = "$(frame_of "$MAP_WIN")" ] && break
        sleep 0.05
    done
    [ "$top" = "$(frame_of "$MAP_WIN")" ] || fail "the map window did not come in front of the main window"
    what="overview right click under the map window${busy:+, twm busy}"
    BUSY_WM=$busy right_click "$MAIN_WIN" $(cell 0 0) "$what"
    [ "$UNDER" = "$(frame_of "$MAIN_WIN")" ] || fail "$what: the popup opened without the main window in front (window $UNDER is)"
    dismiss "$what"
done

close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit $RC"
echo PASS
