# Shared steps of the end-to-end tests: a private X server, the editor started
# in a scratch home, window lookup, screenshots and pixel reads.
set -euo pipefail

BIN=$(readlink -f "$1")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d)
XVFB_PID=""
EDITOR_PID=""

cleanup() {
    [ -n "$EDITOR_PID" ] && kill "$EDITOR_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -n "$XVFB_PID" ] && ! kill -0 "$XVFB_PID" 2>/dev/null; then
        echo "--- the X server $DISPLAY has ended; its output:" >&2
        cat "$WORK/xvfb.log" >&2
    elif [ -n "$XVFB_PID" ] && ! xdpyinfo >/dev/null 2>&1; then
        echo "--- the X server $DISPLAY (pid $XVFB_PID) runs but takes no connection; its output:" >&2
        cat "$WORK/xvfb.log" >&2
    elif [ -s "$WORK/xvfb.log" ]; then
        echo "--- the X server $DISPLAY said ($(ls "/proc/$XVFB_PID/fd" 2>/dev/null | wc -l) descriptors open):" >&2
        cat "$WORK/xvfb.log" >&2
    fi
    if [ -s "$WORK/editor.log" ]; then echo "--- editor output:" >&2; cat "$WORK/editor.log" >&2; fi
    if [ -n "$EDITOR_PID" ] && [ -r "/proc/$EDITOR_PID/wchan" ]; then
        echo "--- editor still running, waiting in $(cat "/proc/$EDITOR_PID/wchan")" >&2
        echo "--- its visible windows:" >&2
        for w in $(xdotool search --all --onlyvisible --pid "$EDITOR_PID" --classname tilvero 2>/dev/null || true); do
            echo "    $w '$(xdotool getwindowname "$w" 2>/dev/null)'" >&2
        done
        timeout 30 gdb -batch -p "$EDITOR_PID" -ex 'thread apply all bt 25' 2>/dev/null | grep -E '^(#|Thread )' >&2 || true

    fi
    exit 1
}

# A private X server on a display number of its own. Not -displayfd: a
# server started that way takes no lock file and, probing for a free number,
# unlinks the socket of a live server on a number it then finds taken, so
# a test running beside another one lost its display now and then ("could
# not connect to display"). A number named here is taken through its lock
# file, which another server started the same way respects; the numbers lie
# far above the low ones where -displayfd servers look.
# -noreset: an X server resets when its last client leaves, and on a loaded
# machine refuses a client that connects meanwhile ("could not connect to
# display"), as the editor does right after xdpyinfo or after an editor ended.
start_x() {
    local n
    for n in $(shuf -i 200-899 -n 40); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp -noreset -dpi 96 >"$WORK/xvfb.log" 2>&1 &
        XVFB_PID=$!
        for _ in $(seq 200); do
            # Ours when our server still runs: another would hold the lock.
            kill -0 "$XVFB_PID" 2>/dev/null || break
            if xdpyinfo -display ":$n" >/dev/null 2>&1 && kill -0 "$XVFB_PID" 2>/dev/null; then
                export DISPLAY=":$n"
                return 0
            fi
            sleep 0.05
        done
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=""
    done
    fail "no X server"
}

# start_editor [args...]: runs the editor from $WORK (or $EDITOR_CWD) with an empty home.
start_editor() {
    mkdir -p "$WORK/home/config"
    (cd "${EDITOR_CWD:-$WORK}" && exec env -u QT_QPA_PLATFORM HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" \
        "$BIN" "$@" >"$WORK/editor.log" 2>&1) &
    EDITOR_PID=$!
    MAIN_WIN=$(wait_window 'tilvero v2 0.9g')
}

# wait_window NAME-REGEX: prints the id of the first visible window of the
# running editor whose name matches.
wait_window() {
    local id
    for _ in $(seq 200); do
        id=$(xdotool search --all --onlyvisible --pid "$EDITOR_PID" --name "$1" 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.05
    done
    fail "window '$1' did not appear"
}

window_name() { xdotool getwindowname "$1"; }

# Sets WX WY WW WH for a window.
window_geometry() {
    eval "$(xdotool getwindowgeometry --shell "$1" | sed 's/^X=/WX=/;s/^Y=/WY=/;s/^WIDTH=/WW=/;s/^HEIGHT=/WH=/')"
}

# Sets CX CY: the screen position of the main window's 640 x 480 client area below its menu bar.
main_client_origin() {
    window_geometry "$MAIN_WIN"
    CX=$WX
    CY=$((WY + WH - 480))
}

# wait_exit SECONDS: waits for the editor to end; sets RC to its exit code, or "running".
wait_exit() {
    RC=running
    for _ in $(seq $(($1 * 20))); do
        if ! kill -0 "$EDITOR_PID" 2>/dev/null; then
            RC=0
            wait "$EDITOR_PID" || RC=$?
            EDITOR_PID=""
            return 0
        fi
        sleep 0.05
    done
}

screenshot() { import -window root "$1"; }

# pixel FILE X Y: prints "R,G,B" of one pixel.
pixel() {
    convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n 1 | sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1,\2,\3/'
}

# close_request WIN: the window manager's close request, as the close box
# sends it, sent once (xclose.py waits for the server to take it before it
# hangs up); then waits up to 5 s for the window to be hidden or the editor
# to end, and fails naming the window when neither happens.
close_request() {
    /usr/bin/python3 "$HERE/xclose.py" "$1" || fail "the close request to window $1 could not be sent"
    for _ in $(seq 100); do
        kill -0 "$EDITOR_PID" 2>/dev/null || return 0
        xdotool search --all --onlyvisible --pid "$EDITOR_PID" --name '.' 2>/dev/null | grep -qx "$1" || return 0
        sleep 0.05
    done
    fail "window $1 was neither hidden nor the editor ended within 5 s of its close request"
}

# menu TITLE-X KEYS...: clicks a title of the main window's menu bar ("File"
# at 20, "Char" at 60) and walks its menu with the keyboard. Waits for the
# menu to open before typing and for every menu to close afterwards, so a
# busy machine cannot make keys land in the wrong window.
# Qt's menus and popups are the editor's visible windows named after the
# application alone (in _NET_WM_NAME; their WM_NAME is empty).
visible_count() {
    local w n=0
    for w in $(xdotool search --all --onlyvisible --pid "$EDITOR_PID" --classname tilvero 2>/dev/null || true); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = tilvero ] && n=$((n + 1))
    done
    echo "$n"
}
menu() {
    local x=$1 base n
    shift
    base=$(visible_count)
    # A click that reaches a busy editor (a first start building its font
    # cache, a sanitizer build) can be lost: click again while nothing opened.
    local attempt
    for attempt in 1 2 3 4 5; do
        window_geometry "$MAIN_WIN"
        xdotool mousemove $((WX + x)) $((WY + 10)) click 1
        for _ in $(seq 150); do n=$(visible_count); [ "$n" -gt "$base" ] && break 2; sleep 0.02; done
    done
    [ "$n" -gt "$base" ] || fail "menu did not open"
    sleep 0.1
    xdotool key --delay 60 "$@"
    for _ in $(seq 200); do n=$(visible_count); [ "$n" -le "$base" ] && break; sleep 0.02; done
    sleep 0.2
}
CHAR_MENU=60
FILE_MENU=20

# answered_list OWNER-LOG: a running editor asks each new clipboard owner for
# its list of targets on a thread of its own, and the "Char" menu enables
# Paste from the answer; waits for the question (an owner script logs it as
# "request TARGETS") and a moment for the answer, so that no menu comes first.
answered_list() {
    [ -n "$EDITOR_PID" ] && kill -0 "$EDITOR_PID" 2>/dev/null || return 0
    for _ in $(seq 100); do grep -q '^request TARGETS' "$1" && break; sleep 0.05; done
    sleep 0.2
}

# click_client X Y: left click at a position of the main window's client area.
click_client() {
    main_client_origin
    xdotool mousemove $((CX + $1)) $((CY + $2)) click 1
    sleep 0.2
}

# wait_title WIN TEXT: waits up to 5 s for a window title; fails with the last one seen.
wait_title() {
    local t=""
    for _ in $(seq 100); do
        t=$(xdotool getwindowname "$1" 2>/dev/null || true)
        [ "$t" = "$2" ] && return 0
        sleep 0.05
    done
    fail "title is '$t', not '$2'"
}

# expect_pixel X Y R,G,B WHAT: takes screenshots for up to 5 s until the
# screen pixel has the colour; a busy machine may paint late.
expect_pixel() {
    local got=""
    for _ in $(seq 25); do
        screenshot "$WORK/expect.png"
        got=$(pixel "$WORK/expect.png" "$1" "$2")
        [ "$got" = "$3" ] && return 0
        sleep 0.2
    done
    fail "$4: pixel ($1,$2) is $got, not $3"
}

# escape_until_closed WIN TITLE-REGEX: a dialog may take the keyboard focus
# late, so Escape is sent until no window of that title is visible.
escape_until_closed() {
    for _ in $(seq 20); do
        xdotool windowfocus --sync "$1" key Escape 2>/dev/null || true
        sleep 0.25
        xdotool search --all --onlyvisible --pid "$EDITOR_PID" --name "$2" >/dev/null 2>&1 || return 0
    done
    fail "the window '$2' did not close on Escape"
}

# crop FILE X Y W H: a part of the screen, as a PPM file. Every PPM made for
# a comparison is written -depth 8: ImageMagick 7 writes a two-colour PNG as a
# PPM of maxval 1, which compares unequal to the same pixels from a screenshot.
crop() {
    screenshot "$WORK/crop.png"
    convert "$WORK/crop.png" -crop "$4x$5+$2+$3" +repage -depth 8 "$1"
}
# expect_crop FILE X Y W H WHAT: waits up to 5 s for the screen part to equal
# FILE; on failure the last screen part is kept in TMPDIR, named after the test.
expect_crop() {
    local kept
    kept="${TMPDIR:-/tmp}/tilvero-$(basename "$0" .sh)-failed.ppm"
    for _ in $(seq 25); do
        crop "$WORK/now.ppm" "$2" "$3" "$4" "$5"
        cmp -s "$WORK/now.ppm" "$1" && return 0
        sleep 0.2
    done
    cp "$WORK/now.ppm" "$kept" 2>/dev/null || true
    fail "$6: the screen differs from $(basename "$1") (now: $kept)"
}

# requester_through TITLE TYPED MENU-KEYS... : opens a file requester from
# the File menu and confirms it with what is typed there (nothing: the
# proposed name).
requester_through() {
    local title=$1 typed=$2
    shift 2
    menu $FILE_MENU "$@"
    local dialog
    dialog=$(wait_window "^$title\$")
    # Keys go to the requester once it has the keyboard focus.
    for _ in $(seq 200); do
        xdotool windowfocus --sync "$dialog" 2>/dev/null || true
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ] && break
        sleep 0.05
    done
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ] || fail "the requester '$title' never took the keyboard"
    [ -n "$typed" ] && xdotool type --delay 40 "$typed"
    xdotool key Return
    for _ in $(seq 400); do
        xdotool search --all --onlyvisible --pid "$EDITOR_PID" --name "^$title\$" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    fail "the requester '$title' did not close"
}
save_through() { requester_through 'Please choose file to save' "$@"; }
# open_through PATH: "Open" with the name typed.
open_through() { requester_through 'Please choose file to load' "$1" Down Return; }
