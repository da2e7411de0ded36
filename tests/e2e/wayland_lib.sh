# Shared steps of the Wayland end-to-end tests, on top of lib.sh: weston with
# its x11 backend inside the test's own Xvfb, a private XDG_RUNTIME_DIR and
# socket, the editor on Qt's Wayland platform, input through xdotool on
# weston's window and screenshots of the Xvfb root. Wayland clients' windows
# are not X windows: they are found in the screenshot, over weston's plain
# background.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$1"

# Exit code 77: ctest reports the test as skipped, with the reason printed.
skip() { echo "SKIP: $*"; exit 77; }
command -v weston >/dev/null || skip "weston is not installed (scripts/install-deps test)"
QT_PLUGINS=$(dirname "$(ldd "$BIN" | awk '/libQt6Core/ {print $3}')")/qt6/plugins
ls "$QT_PLUGINS"/platforms/libqwayland-*.so >/dev/null 2>&1 || skip "Qt's Wayland platform (qt6-wayland) is not installed"

WESTON_PID=""
OUT_W=1400
OUT_H=1000
BG=204060
wayland_cleanup() {
    # KEEP_WORK=DIR keeps the scratch folder there, with a last screenshot.
    if [ -n "${KEEP_WORK:-}" ]; then
        import -window root "$WORK/last.png" 2>/dev/null || true
        rm -rf "$KEEP_WORK" && cp -r "$WORK" "$KEEP_WORK" 2>/dev/null || true
    fi
    [ -n "$EDITOR_PID" ] && kill "$EDITOR_PID" 2>/dev/null || true
    [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null || true
    cleanup
}
trap wayland_cleanup EXIT

# start_weston [weston options...]: a compositor on a socket of this test's
# own, inside a runtime directory only this user may enter.
start_weston() {
    export XDG_RUNTIME_DIR="$WORK/xdg"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 0700 "$XDG_RUNTIME_DIR"
    WL_SOCKET="tilvero-test-$$-$RANDOM"
    # A plain background, no panel and no animations: windows stand out in
    # screenshots, and what is seen is what was drawn last.
    cat >"$WORK/weston.ini" <<EOF
[core]
idle-time=0
[shell]
background-image=/nonexistent
background-color=0xff$BG
panel-position=none
animation=none
close-animation=none
startup-animation=none
focus-animation=none
locking=false
[input-method]
path=
EOF
    # The pointer off weston's window until it is there: weston follows the
    # pointer only after it has entered the window, and a pointer already
    # inside when the window is mapped may never be seen entering.
    xdotool mousemove 1590 1190
    local renderer=--use-pixman
    weston --help 2>&1 | grep -q -- '--renderer' && renderer=--renderer=pixman
    weston --config="$WORK/weston.ini" --backend=x11-backend.so "$renderer" --socket="$WL_SOCKET" \
        --width=$OUT_W --height=$OUT_H "$@" >"$WORK/weston.log" 2>&1 &
    WESTON_PID=$!
    for _ in $(seq 200); do
        [ -S "$XDG_RUNTIME_DIR/$WL_SOCKET" ] && WESTON_WIN=$(xwininfo -root -children 2>/dev/null | awk '/"Weston Compositor/ {print $1; exit}') &&
            [ -n "$WESTON_WIN" ] && break
        kill -0 "$WESTON_PID" 2>/dev/null || { cat "$WORK/weston.log" >&2; fail "weston did not start"; }
        sleep 0.05
    done
    [ -n "${WESTON_WIN:-}" ] || fail "weston's window did not appear"
    # The pointer over weston's output, where the keys go too (no window manager).
    window_geometry "$WESTON_WIN"
    OX=$WX
    OY=$WY
    # weston's desktop shell draws the pointer where weston sees it: the
    # pointer is moved in again until it shows there (another shell, with
    # no client under the pointer, draws none).
    local x=$((OX + OUT_W / 2)) y=$((OY + OUT_H / 2)) seen="${1:+other shell}"
    for _ in $(seq 20); do
        [ -n "$seen" ] && break
        xdotool mousemove 1590 1190 sleep 0.2 mousemove "$x" "$y" sleep 0.1 mousemove $((x + 2)) $((y + 2))
        sleep 0.3
        import -window root "$WORK/wl.png"
        seen=$(convert "$WORK/wl.png" -crop "12x16+$((x + 2))+$((y + 2))" +repage -depth 8 ppm:- |
            /usr/bin/python3 "$HERE/wl_window_box.py" "$BG" 0 2>/dev/null || true)
        [ -n "$seen" ] && break
    done
    [ -n "$seen" ] || fail "weston does not follow the pointer"
    xdotool mousemove $((OX + OUT_W - 5)) $((OY + OUT_H - 5))
    sleep 0.2
}

# start_wl_editor [args...]: the editor on Wayland alone (no DISPLAY to fall
# back to), in a scratch home. In the sanitizer build leaks are not looked
# for here: Qt's Wayland plugin and libxkbcommon keep blocks to the end that
# the X11 runs do not have (the X11 end-to-end tests still look); waits for its main window and sets the client
# origin CX CY (screen coordinates) and the decoration's offsets.
start_wl_editor() {
    mkdir -p "$WORK/home/config"
    (cd "${EDITOR_CWD:-$WORK}" && exec env -u DISPLAY -u QT_QPA_PLATFORM HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" \
        WAYLAND_DISPLAY="$WL_SOCKET" QT_QPA_PLATFORM=wayland ${EDITOR_ENV:-} \
        ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"} \
        "$BIN" "$@" >"$WORK/editor.log" 2>&1) &
    EDITOR_PID=$!
    wait_box 640 "the main window"
    # Qt draws the decoration itself: the title bar and the menu bar above
    # the 640 x 480 client area, a margin around.
    client_origin
    CLIENT_DX=$((CX - BX))
    CLIENT_DY=$((CY - BY))
    # The overview's cursor cell (glyph 0 at start), to see a selection
    # land; taken once the overview is drawn (neither black nor missing).
    # The cell is a checkerboard of the cursor colour and black: its pixel
    # (2, 1) has the colour.
    for _ in $(seq 40); do
        screenshot "$WORK/start.png"
        CURSOR_COLOUR=$(pixel "$WORK/start.png" $((CX + 2 + 2)) $((CY + 2 + 1)))
        [ "$CURSOR_COLOUR" != 0,0,0 ] && [ "$CURSOR_COLOUR" != "$((16#${BG:0:2})),$((16#${BG:2:2})),$((16#${BG:4:2}))" ] && return 0
        sleep 0.25
    done
    fail "the overview's cursor cell is not drawn ($CURSOR_COLOUR)"
}

# select_glyph COLUMN ROW: clicks the glyph's cell on the overview until the
# cursor shows there: a window just mapped, or a slow (sanitizer) build, may
# not have taken the first click.
select_glyph() {
    local x=$((2 + 16 * $1)) y=$((2 + 16 * $2)) got=""
    for _ in 1 2 3 4 5; do
        wl_click $((x + 8)) $((y + 8))
        for _ in $(seq 8); do
            screenshot "$WORK/select.png"
            got=$(pixel "$WORK/select.png" $((CX + x + 2)) $((CY + y + 1)))
            [ "$got" = "$CURSOR_COLOUR" ] && return 0
            sleep 0.25
        done
    done
    fail "glyph ($1, $2) was not selected: its cell shows $got"
}

# box: sets BX BY BW BH, the screen box of what weston shows over its
# background ("" when nothing).
box() {
    import -window root "$WORK/wl.png"
    local b
    b=$(convert "$WORK/wl.png" -crop "${OUT_W}x${OUT_H}+$OX+$OY" +repage -depth 8 ppm:- |
        /usr/bin/python3 "$HERE/wl_window_box.py" "$BG" 2>/dev/null || true)
    read -r BX BY BW BH <<<"${b:-- - - -}"
    [ "$BX" = - ] && return 0
    BX=$((BX + OX))
    BY=$((BY + OY))
}

# client_origin: sets CX CY from the screenshot box took, found from the
# window's corner BX BY (the decoration's size differs between states).
client_origin() {
    read -r CX CY < <(convert "$WORK/wl.png" -depth 8 ppm:- | /usr/bin/python3 "$HERE/wl_client_origin.py" "$BX" "$BY" || echo - -)
    [ "$CX" != - ] || fail "the overview is not seen in the window at $BX,$BY"
}

# output_signature: a digest of what weston's output shows.
output_signature() {
    import -window root "$WORK/wl.png"
    convert "$WORK/wl.png" -crop "${OUT_W}x${OUT_H}+$OX+$OY" +repage -format '%#' info:
}

# wait_box MIN-WIDTH WHAT: waits up to 10 s for a box at least that wide.
wait_box() {
    for _ in $(seq 40); do
        kill -0 "$EDITOR_PID" 2>/dev/null || fail "$2: the editor ended"
        box
        [ "$BX" != - ] && [ "$BW" -ge "$1" ] && { sleep 0.3; box; return 0; }
        sleep 0.25
    done
    fail "$2 did not appear"
}

# wait_box_size W H WHAT: waits up to 5 s for the box to have that size.
wait_box_size() {
    for _ in $(seq 20); do
        kill -0 "$EDITOR_PID" 2>/dev/null || fail "$3: the editor ended"
        box
        [ "$BW" = "$1" ] && [ "$BH" = "$2" ] && return 0
        sleep 0.25
    done
    fail "$3: the window is ${BW}x$BH at $BX,$BY, not $1x$2"
}

# screen_click X Y: a left click at a screen position. The pointer rests
# there first: the surface under it must have been entered before the press.
screen_click() {
    xdotool mousemove "$1" "$2" sleep 0.2 mousemove "$(($1 + 1))" "$2" sleep 0.2 click 1
    sleep 0.3
}

# wl_click X Y: a left click at a position of the main window's client area.
wl_click() { screen_click $((CX + $1)) $((CY + $2)); }

# wl_menu TITLE-X KEYS...: opens a title of the menu bar and walks it with the keyboard.
wl_menu() {
    local x=$1
    shift
    screen_click $((CX + x)) $((CY - 8))
    sleep 0.3
    xdotool key --delay 80 "$@"
    sleep 0.4
}

# paint_and_save NAME: paints pixel (3, 2) of glyph 65, checks it on the
# screen, and saves the 256 glyphs as NAME.fnt in $WORK, checking its byte.
paint_and_save() {
    select_glyph 1 4
    wl_click $((262 + 3 * 16 + 8)) $((2 * 16 + 8))
    expect_pixel $((CX + 262 + 3 * 16 + 8)) $((CY + 2 * 16 + 8)) 255,255,255 "painted pixel"
    # A save starts at the selected glyph: glyph 0 for the whole set.
    select_glyph 0 0
    # File > Save > "IBM 256 chars(2048bytes)", then the name in the requester.
    # The requester, a window of its own, changes what the output shows
    # once the menu has closed; the pointer rests on the menu's title.
    xdotool mousemove $((CX + FILE_MENU)) $((CY - 8))
    sleep 0.5
    local before after=""
    before=$(output_signature)
    wl_menu $FILE_MENU Down Down Right Down Down Return
    for _ in $(seq 40); do
        after=$(output_signature)
        [ "$after" != "$before" ] && sleep 0.5 && [ "$(output_signature)" = "$after" ] && break
        sleep 0.25
    done
    [ "$after" != "$before" ] || fail "the save requester did not appear"
    sleep 0.5
    xdotool type --delay 60 "$1"
    xdotool key Return
    for _ in $(seq 100); do
        [ -f "$WORK/$1.fnt" ] && [ "$(stat -c %s "$WORK/$1.fnt")" = 2048 ] && break
        sleep 0.05
    done
    [ -f "$WORK/$1.fnt" ] || fail "$1.fnt was not saved"
    # Row 2 of glyph 65 is byte 8 * 65 + 2; pixel 3 is its bit 7 - 3.
    local byte
    byte=$(od -An -tu1 -j $((8 * 65 + 2)) -N1 "$WORK/$1.fnt" | tr -d ' ')
    [ "$byte" = 16 ] || fail "$1.fnt: row byte $byte, not 16"
}

# dialog_folders: this editor's dialog folders in TMPDIR.
dialog_folders() { find "$TMPDIR" -maxdepth 1 -name "tilvero-dialogs-$1-*" 2>/dev/null; }
