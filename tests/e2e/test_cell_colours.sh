#!/usr/bin/env bash
# Colours painted on the map of the real editor, for each machine that keeps
# a colour a cell: the ZX Spectrum, the IBM PC CGA and the C64 (in hi-res and
# in its multicolour view). The built-in charset loaded and the map shown, the
# window is the converter's two-colour picture; "Cell colours" checked, it is
# the map drawn in the start colours, then in those of a .col file dropped on
# the map (or opened through the requester), as cell_colours_expected.py draws them from the machines' definitions. With
# "Paint codes and colours" and pens chosen in the "Pen colour" dialog (its
# swatches found on the screen by their colours), two clicks, a stroke, a
# click and typed text write glyph codes and colours, and a click under
# "Paint colours" a colour alone. The saved map and .col hold exactly what
# was painted, and the window shows them, the text cursor's cell inverted
# after the typing; unchecked, the window is the two-colour picture of the
# painted map. Ctrl+Z undoes the painting step by step to the file's
# colours, then the file's load.
source "$(dirname "$0")/lib.sh" "$1"
start_x
CONVERT="$(dirname "$BIN")/tilvero-convert"
PY=/usr/bin/python3

# The View menu, walked from its first item; Up from there wraps round to its
# last items: "Paint codes and colours" (1), "Paint colours" (2), "Paint
# codes" (3), "Pen colour…" (4), "Cell colours" (5).
view_menu() { menu $CHAR_MENU Right "$@"; }
toggle_cell_colours() { view_menu Up Up Up Up Up Return; }

# The pointer is kept off the map between actions, so that no hover outline
# is drawn on the pictures compared.
park() { xdotool mousemove 5 5; }

# map_is EXPECTED.ppm WHAT: waits up to 5 s for the map window to show the
# picture; on failure names the cells that differ.
map_is() {
    local kept
    kept="${TMPDIR:-/tmp}/tilvero-$(basename "$0" .sh)-failed.ppm"
    for _ in $(seq 25); do
        crop "$WORK/now.ppm" "$MX" "$MY" $((16 * W)) $((16 * H))
        cmp -s "$WORK/now.ppm" "$1" && return 0
        sleep 0.2
    done
    cp "$WORK/now.ppm" "$kept" 2>/dev/null || true
    fail "$SCENARIO, $2: the map window differs from the expected picture (now: $kept): $($PY "$HERE/cells_differ.py" "$WORK/now.ppm" "$1")"
}

# coloured_is MAP COL WHAT [cursor C,R]: the map drawn in its cells' colours.
coloured_is() {
    $PY "$HERE/cell_colours_expected.py" "$WORK/expected.ppm" "$FONT" "$1" "$2" "$W" "$H" "$MODEL" "$VIEW" "${@:4}"
    map_is "$WORK/expected.ppm" "$3"
}

# plain_is MAP WHAT: the converter's two-colour (or C64 multicolour) picture.
plain_is() {
    if [ "$VIEW" = c64mc ]; then
        "$CONVERT" "$1" --size "${W}x$H" --font "$FONT" --grid --scale 2 --mode c64mc "$WORK/plain.png"
    else
        "$CONVERT" "$1" --size "${W}x$H" --font "$FONT" --grid --scale 2 --colors "$PLAIN_COLOURS" "$WORK/plain.png"
    fi
    convert "$WORK/plain.png" -depth 8 "$WORK/plain.ppm"
    map_is "$WORK/plain.ppm" "$2"
}

# put FILE COLUMN ROW BYTE...: the bytes written into a map-sized file from
# the cell rightwards.
put() {
    $PY - "$W" "$@" <<'PY'
import sys
width, path, column, row = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
cells = bytearray(open(path, "rb").read())
for k, v in enumerate(sys.argv[5:]):
    cells[width * row + column + k] = int(v, 0)
open(path, "wb").write(cells)
PY
}

# saved NAME KEYS EXPECTED WHAT: File > Save > the item KEYS reach in the
# submenu, under its proposed name charmap.NAME; the file must equal EXPECTED.
saved() {
    rm -f "$WORK/charmap.$1"
    save_through "" Down Down Right $2 Return
    for _ in $(seq 100); do
        [ -f "$WORK/charmap.$1" ] && [ "$(stat -c %s "$WORK/charmap.$1")" = $((W * H)) ] && break
        sleep 0.05
    done
    cmp "$WORK/charmap.$1" "$3" >&2 || fail "$SCENARIO, $4: the saved .$1 is not what was painted"
}
SAVE_MAP="Down Down Down"  # "Character_map"
SAVE_COLOURS="Up"          # "Cell colours", the submenu's last item

# swatch COLOUR NTH: sets SX SY to the centre of the dialog's NTH swatch of
# that colour (0 the first from the top, -1 the last), waiting up to 5 s for it.
swatch() {
    local out=""
    for _ in $(seq 25); do
        screenshot "$WORK/dialog.png"
        convert "$WORK/dialog.png" -depth 8 "$WORK/dialog.ppm"
        if out=$($PY "$HERE/swatch.py" "$WORK/dialog.ppm" "$DX" "$DY" "$DW" "$DH" "$@" 2>&1); then
            read -r SX SY <<<"$out"
            return 0
        fi
        sleep 0.2
    done
    fail "$SCENARIO, the pen dialog: $out"
}

# choose_pen INK [PAPER [bright]]: "Pen colour…", a click on the swatch of
# each colour (RRGGBB as the machine shows it; PAPER the second swatch of
# its colour, the paper row's), "Bright" checked first where asked, then OK.
choose_pen() {
    view_menu Up Up Up Up Return
    local dialog
    dialog=$(wait_window '^Pen colour$')
    window_geometry "$dialog"
    DX=$WX DY=$WY DW=$WW DH=$WH
    if [ "${3:-}" = bright ]; then
        # The check box lies below the paper row, whose last swatch is white
        # at the normal level.
        swatch D7D7D7 -1
        swatch box $((SY + 10))
        xdotool mousemove "$SX" "$SY" click 1
    fi
    swatch "$1" 0
    xdotool mousemove "$SX" "$SY" click 1
    if [ -n "${2:-}" ]; then
        swatch "$2" -1
        xdotool mousemove "$SX" "$SY" click 1
    fi
    for _ in $(seq 20); do
        xdotool windowfocus --sync "$dialog" key Return 2>/dev/null || true
        sleep 0.25
        xdotool search --all --onlyvisible --pid "$EDITOR_PID" --name '^Pen colour$' >/dev/null 2>&1 || { park; return 0; }
    done
    fail "$SCENARIO: the pen dialog did not close on Return"
}

# select_glyph CODE: a click on the overview (the map window covers all of it
# but its first two columns and its top row).
select_glyph() {
    main_client_origin
    xdotool mousemove $((CX + 2 + 16 * ($1 % 16) + 8)) $((CY + 2 + 16 * ($1 / 16) + 8)) click 1
    local t=""
    for _ in $(seq 100); do
        t=$(xdotool getwindowname "$MAIN_WIN" 2>/dev/null || true)
        case "$t" in "tilvero v2 0.9g $1("*) park; return 0 ;; esac
        sleep 0.05
    done
    fail "$SCENARIO: selecting glyph $1 left the title '$t'"
}

click_cell() { xdotool mousemove $((MX + 16 * $1 + 8)) $((MY + 16 * $2 + 8)) click 1; park; }

# scenario NAME: runs the whole story for the machine the globals describe:
# CHARSET (the keys to it in "Char" > "Charset"), PRESET, MODEL, VIEW, the map
# size (MAP_KEYS in "Char" > "Map", W x H), LOAD (how the .col file comes:
# "drop" on the map or "open" through File > "Open"), SHOWN_BY (what shows
# the colours first: "menu", "Cell colours" checked, or the file's "load"),
# PLAIN_COLOURS (the charset's two
# colours), the glyphs G1 and G2, TYPED and its codes TYPED_CODES, the pens
# PEN1 and PEN2 (the choose_pen arguments) and their bytes BYTE1 and BYTE2.
scenario() {
    SCENARIO=$1
    FONT="$WORK/$PRESET.fnt"
    "$CONVERT" --preset "$PRESET" "$FONT"
    $PY -c "import sys; open(sys.argv[1], 'wb').write(bytes(x + 32 for _ in range($H) for x in range($W)))" \
        "$WORK/start.map"
    $PY -c "import sys; open(sys.argv[1], 'wb').write(bytes([7] * $W * $H))" "$WORK/start.col"
    # Every byte value somewhere, FLASH and blink and the C64's high nibble among them.
    $PY -c "
import random, sys
random.seed(sys.argv[2])
open(sys.argv[1], 'wb').write(bytes(random.randrange(256) for _ in range($W * $H)))" "$WORK/dropped.col" "$1"

    start_editor
    menu $CHAR_MENU Down Down Right $CHARSET Return
    [ "$VIEW" = c64mc ] && view_menu Down Return
    menu $CHAR_MENU Down Right $MAP_KEYS Return
    MAP_WIN=$(wait_window '^Character map')
    window_geometry "$MAP_WIN"
    MX=$WX MY=$WY
    [ "$WW" = $((16 * W)) ] || fail "$SCENARIO: the map window is $WW wide"
    park
    plain_is "$WORK/start.map" "the map shown"

    if [ "$SHOWN_BY" = menu ]; then
        toggle_cell_colours
        coloured_is "$WORK/start.map" "$WORK/start.col" "\"Cell colours\" checked"
    fi
    if [ "$LOAD" = open ]; then
        open_through "$WORK/dropped.col"
    else
        $PY "$HERE/xdnd_drop.py" "$MAP_WIN" $((MX + 40)) $((MY + 40)) "$WORK/dropped.col" ||
            fail "$SCENARIO: the map window took no drop"
    fi
    coloured_is "$WORK/start.map" "$WORK/dropped.col" "the colours of the .col file"

    view_menu Up Return  # "Paint codes and colours"
    cp "$WORK/start.map" "$WORK/painted.map"
    cp "$WORK/dropped.col" "$WORK/painted.col"
    # shellcheck disable=SC2086
    choose_pen $PEN1
    select_glyph "$G1"
    click_cell 3 2
    click_cell 5 3
    put "$WORK/painted.map" 3 2 "$G1"
    put "$WORK/painted.map" 5 3 "$G1"
    put "$WORK/painted.col" 3 2 "$BYTE1"
    put "$WORK/painted.col" 5 3 "$BYTE1"
    # shellcheck disable=SC2086
    choose_pen $PEN2
    select_glyph "$G2"
    local points="" c
    for c in $(seq 2 12); do points+="$((MX + 16 * c + 8)),$((MY + 16 * 6 + 8)) "; done
    # shellcheck disable=SC2086
    $PY "$HERE/xtest_stroke.py" $points
    park
    # shellcheck disable=SC2046
    put "$WORK/painted.map" 2 6 $(for _ in $(seq 2 12); do echo "$G2"; done)
    # shellcheck disable=SC2046
    put "$WORK/painted.col" 2 6 $(for _ in $(seq 2 12); do echo "$BYTE2"; done)
    # The click places the glyph and the text cursor; the text overwrites it.
    click_cell 4 10
    xdotool windowfocus --sync "$MAP_WIN" type --delay 30 "$TYPED"
    # shellcheck disable=SC2086
    put "$WORK/painted.map" 4 10 $TYPED_CODES
    # shellcheck disable=SC2046
    put "$WORK/painted.col" 4 10 $(for _ in $TYPED_CODES; do echo "$BYTE2"; done)
    coloured_is "$WORK/painted.map" "$WORK/painted.col" "the painted and typed cells" cursor $((4 + ${#TYPED})),10
    if [ -n "${TILVERO_KEEP_SCREENSHOTS:-}" ]; then screenshot "$TILVERO_KEEP_SCREENSHOTS/$PRESET-$VIEW.png"; fi

    # "Paint colours": a click writes the pen's colour and keeps the code.
    view_menu Up Up Return
    click_cell 20 12
    put "$WORK/painted.col" 20 12 "$BYTE2"
    saved col "$SAVE_COLOURS" "$WORK/painted.col" "after painting"
    saved map "$SAVE_MAP" "$WORK/painted.map" "after painting"

    toggle_cell_colours
    plain_is "$WORK/painted.map" "\"Cell colours\" unchecked"
    toggle_cell_colours
    coloured_is "$WORK/charmap.map" "$WORK/charmap.col" "the saved map and colours"

    # Six steps: the two clicks, the stroke, the click and the typing after
    # it, the click of a colour alone.
    local k
    for k in 1 2 3 4 5 6; do
        xdotool windowfocus --sync "$MAP_WIN" key ctrl+z
        sleep 0.1
    done
    coloured_is "$WORK/start.map" "$WORK/dropped.col" "the painting undone"
    saved col "$SAVE_COLOURS" "$WORK/dropped.col" "the painting undone"
    xdotool windowfocus --sync "$MAP_WIN" key ctrl+z
    coloured_is "$WORK/start.map" "$WORK/start.col" "the load of the .col file undone"

    close_request "$MAIN_WIN"
    wait_exit 5
    [ "$RC" = 0 ] || fail "$SCENARIO: exit code $RC"
    EDITOR_PID=""
}

# The ZX Spectrum: INK 2 (red) on PAPER 6 (yellow), then INK 1 (blue) on
# PAPER 7 (white) BRIGHT; its charset's own colours for the two-colour map.
CHARSET="Down Down" PRESET=zx MODEL=zx VIEW=hires MAP_KEYS="" W=32 H=24 LOAD=drop SHOWN_BY=menu
PLAIN_COLOURS="#CBCBCB,#000000"
G1=65 G2=129 TYPED="HI 48" TYPED_CODES="72 73 32 52 56"
PEN1="D70000 D7D700" BYTE1=$((0x32)) PEN2="0000FF FFFFFF bright" BYTE2=$((0x79))
scenario "ZX Spectrum"

# The IBM PC CGA: yellow (14) on blue (1), then red (4) on brown (6); the
# .col file opened through the requester.
CHARSET="" PRESET=cga MODEL=pc VIEW=hires MAP_KEYS="Down Down" W=40 H=25 LOAD=open SHOWN_BY=menu
PLAIN_COLOURS="#000000,#FFFFFF"
G1=1 G2=177 TYPED="HI 48" TYPED_CODES="72 73 32 52 56"
PEN1="FFFF55 0000AA" BYTE1=$((0x1E)) PEN2="AA0000 AA5500" BYTE2=$((0x64))
scenario "IBM PC CGA"

# The C64 in hi-res: red (2), then light green (13), on the background $D021;
# the dropped file shows the colours.
CHARSET="Down Down Down Down Down" PRESET=c64 MODEL=c64 VIEW=hires MAP_KEYS="Down Down" W=40 H=25 LOAD=drop
SHOWN_BY=load PLAIN_COLOURS="#2E2C9B,#706DEB" G1=81 G2=160 TYPED="HI 48" TYPED_CODES="8 9 32 52 56"
PEN1="68372B" BYTE1=2 PEN2="9AD284" BYTE2=13
scenario "C64 hi-res"

# The C64 multicolour view: cyan (3) draws hi-res cells; light green (13)
# multicolour cells, pair 11 in green (5), where the stroke, the text and the
# text cursor go.
VIEW=c64mc SHOWN_BY=menu PEN1="70A4B2" BYTE1=3 PEN2="9AD284" BYTE2=13
scenario "C64 multicolour"
echo PASS
