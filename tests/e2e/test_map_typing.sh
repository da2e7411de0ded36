#!/usr/bin/env bash
# Typing on the map of the real editor: with the C64 set loaded, a click on a
# map cell shows the map exactly as the converter draws it, the cursor not
# drawn; "HELLO, WORLD 64" typed, Backspace, Return and more text. The saved
# map holds exactly the C64's screen codes, the map window shows the text as
# the converter draws that map in the C64 glyphs with the cursor's cell
# inverted, the next click hides the cursor, and Ctrl+Z takes the typing
# back to the pixel. The ZX80 chosen in the "Machine" submenu writes its own
# codes. Then 2,000 characters typed through XTest at full speed on the
# 80 x 50 map all land, in order, and a tab and an accent typed after its
# letter land as a text editor takes them.
source "$(dirname "$0")/lib.sh" "$1"
start_x
CONVERT="$(dirname "$BIN")/tilvero-convert"

# save_map BYTES: "Character_map" under its proposed name, charmap.map here.
save_map() {
    rm -f "$WORK/charmap.map"
    save_through "" Down Down Right Down Down Down Return
    for _ in $(seq 100); do
        [ -f "$WORK/charmap.map" ] && [ "$(stat -c %s "$WORK/charmap.map")" = "$1" ] && return 0
        sleep 0.05
    done
    fail "the map was not saved with $1 bytes"
}

# expected_map FILE W H [X Y TEXT]...: the start-up map (x + 32 in every
# cell) with each TEXT written from (X, Y) in C64 screen codes, as the
# Programmer's Reference Guide lists them: @ A..Z at 0..26, space,
# punctuation and digits at their ASCII codes.
expected_map() {
    /usr/bin/python3 - "$@" <<'PY'
import sys
path, w, h, rest = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
cells = [[x + 32 for x in range(w)] for _ in range(h)]
def screen(c):
    if c == '@': return 0
    if 'A' <= c <= 'Z': return ord(c) - 64
    assert ' ' <= c <= '?'
    return ord(c)
for i in range(0, len(rest), 3):
    x, y, text = int(rest[i]), int(rest[i + 1]), rest[i + 2]
    for k, c in enumerate(text):
        cells[y][x + k] = screen(c)
open(path, 'wb').write(bytes(v for row in cells for v in row))
PY
}

# map_shows MAP WHAT [map_expected.py steps...]: waits up to 5 s for the
# whole map window to show MAP (40 x 25 C64 screen codes) as the converter
# draws it in the C64 glyphs and colours, changed by the steps.
map_shows() {
    local map=$1 what=$2
    shift 2
    "$CONVERT" "$map" --size 40x25 --font "$WORK/c64.fnt" --grid --scale 2 --colors "#$PAPER,#$INK" "$WORK/drawn.png"
    convert "$WORK/drawn.png" -depth 8 "$WORK/drawn.ppm"
    /usr/bin/python3 "$HERE/map_expected.py" "$WORK/drawn.ppm" "$WORK/expected.ppm" "$@"
    expect_crop "$WORK/expected.ppm" "$MX" "$MY" 640 400 "$what"
}
PAPER=2E2C9B
INK=706DEB
"$CONVERT" --preset c64 "$WORK/c64.fnt"

start_editor
# "Char" > "Charset" > "C64 CAPS", then "Map" > "C64 40x25".
menu $CHAR_MENU Down Down Right Down Down Down Down Down Return
wait_title "$MAIN_WIN" "tilvero v2 0.9g"
menu $CHAR_MENU Down Right Down Down Return
MAP_WIN=$(wait_window '^Character map')
window_geometry "$MAP_WIN"
MX=$WX
MY=$WY
# A click on cell (2,3) places the current glyph (0, "@") and the text
# cursor, which is not drawn: the map shows the glyph and the grid alone.
xdotool mousemove $((MX + 16 * 2 + 8)) $((MY + 16 * 3 + 8)) click 1
expected_map "$WORK/clicked.map" 40 25 2 3 "@"
map_shows "$WORK/clicked.map" "the map after the click"
# The pointer rests on the last cell, so its hover outline is away from the text.
xdotool mousemove $((MX + 16 * 39 + 8)) $((MY + 16 * 24 + 8))
wait_title "$MAP_WIN" "Character map (39,24):71[47]"
map_shows "$WORK/clicked.map" "the hover outline after the click" outline 39,24
xdotool windowfocus --sync "$MAP_WIN" type --delay 30 "HELLO, WORLD 64"
xdotool key --delay 30 BackSpace Return
xdotool type --delay 30 "more"
sleep 0.5

# The map window shows the typed text as the converter draws that map, the
# text cursor in cell (6,4) after MORE as the cell inverted; the redraws of
# the typing took the hover outline away.
expected_map "$WORK/typed.map" 40 25 2 3 "HELLO, WORLD 6 " 2 4 "MORE"
map_shows "$WORK/typed.map" "the typed text and the cursor" invert 6,4 "$PAPER,$INK"
screenshot "$WORK/typing.png"
if [ -n "${TILVERO_KEEP_SCREENSHOT:-}" ]; then cp "$WORK/typing.png" "$TILVERO_KEEP_SCREENSHOT"; fi

# The next click hides the cursor again: cell (6,4) shows its blank, cell
# (30,12) the glyph the click placed.
xdotool mousemove $((MX + 16 * 30 + 8)) $((MY + 16 * 12 + 8)) click 1
expected_map "$WORK/typed-clicked.map" 40 25 2 3 "HELLO, WORLD 6 " 2 4 "MORE" 30 12 "@"
map_shows "$WORK/typed-clicked.map" "the map after the next click"
# The saved map holds exactly the C64's screen codes.
save_map 1000
cmp "$WORK/charmap.map" "$WORK/typed-clicked.map" >&2 || fail "the saved map does not hold the typed screen codes"

# Ctrl+Z takes back that click, then the whole run of typing; the click
# that began it is a step of its own. The map shows its pixels of then.
xdotool windowfocus --sync "$MAP_WIN" key ctrl+z
sleep 0.2
xdotool windowfocus --sync "$MAP_WIN" key ctrl+z
map_shows "$WORK/clicked.map" "the map after Ctrl+Z"
save_map 1000
cmp "$WORK/charmap.map" "$WORK/clicked.map" >&2 || fail "Ctrl+Z did not take back the typing"

# "View" > "Machine" > "ZX80" (the view menu's last item, seven keys down
# from its first since the keys skip the greyed "Colours…"; the fourth
# machine): the same keys now write the ZX80's codes (A is 38, a space 0) at
# the cursor the last click left.
menu $CHAR_MENU Right Down Down Down Down Down Down Down Right Down Down Down Return
xdotool windowfocus --sync "$MAP_WIN" type --delay 30 "A A"
save_map 1000
expected_map "$WORK/zx80.map" 40 25 2 3 "@"
/usr/bin/python3 - "$WORK/zx80.map" <<'PY'
import sys
cells = bytearray(open(sys.argv[1], 'rb').read())
cells[40 * 12 + 30:40 * 12 + 33] = bytes([38, 0, 38])
open(sys.argv[1], 'wb').write(cells)
PY
cmp "$WORK/charmap.map" "$WORK/zx80.map" >&2 || fail "the ZX80 chosen from the menu did not write its codes"

# 2,000 characters at XTest's full speed on the 80 x 50 map, in the CGA set.
menu $CHAR_MENU Down Down Right Return
menu $CHAR_MENU Down Right Down Down Down Return
MAP_WIN=$(wait_window '^Character map')
window_geometry "$MAP_WIN"
xdotool mousemove $((WX + 8)) $((WY + 8)) click 1
xdotool mousemove $((WX + 16 * 40 + 8)) $((WY + 16 * 49 + 8))
wait_title "$MAP_WIN" "Character map (40,49):72[48]"
TEXT=$(/usr/bin/python3 -c "
import random
random.seed(21)
alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,:;!?-+=()'
print(''.join(random.choice(alphabet) for _ in range(2000)))")
xdotool windowfocus --sync "$MAP_WIN" type --delay 0 "$TEXT"
sleep 1
save_map 4000
/usr/bin/python3 - "$WORK/charmap.map" "$TEXT" <<'PY' || fail "the 2,000 typed characters did not all land in order"
import sys
cells, text = open(sys.argv[1], 'rb').read(), sys.argv[2].encode('ascii')
typed = cells[:len(text)]
if typed != text:
    first = next(i for i in range(len(text)) if typed[i] != text[i])
    sys.exit(f"first difference at character {first}: {typed[first:first + 20]!r} for {text[first:first + 20]!r}")
PY

# A tab, then an accent on a key of its own after its letter, as some
# layouts type it: x, the space code to column 8, then é (code page 437's 130).
window_geometry "$MAP_WIN"
xdotool mousemove $((WX + 8)) $((WY + 16 * 30 + 8)) click 1
xdotool windowfocus --sync "$MAP_WIN" type --delay 30 $'x\te\u0301'
sleep 0.5
save_map 4000
/usr/bin/python3 - "$WORK/charmap.map" <<'PY' || fail "the tab and the composed accent did not land as x, 7 spaces, 130"
import sys
row = open(sys.argv[1], 'rb').read()[80 * 30:80 * 30 + 10]
expected = bytes([ord('x')] + [32] * 7 + [130, 9 + 32])
if row != expected:
    sys.exit(f"row 30 starts {list(row)}, not {list(expected)}")
PY

close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit code $RC"
echo "ok"
