#!/usr/bin/env bash
# Typing on the map of the real editor: with the C64 set loaded, a click on a
# map cell, "HELLO, WORLD 64" typed, Backspace, Return and more text. The
# saved map holds exactly the C64's screen codes, the map window shows the
# text as the converter draws that map in the C64 glyphs, and Ctrl+Z takes
# the typing back. Then 2,000 characters typed through XTest at full speed
# on the 80 x 50 map all land, in order, and a tab and an accent typed after
# its letter land as a text editor takes them.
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

start_editor
# "Char" > "Charset" > "C64 CAPS", then "Map" > "C64 40x25".
menu $CHAR_MENU Down Down Right Down Down Down Down Down Return
wait_title "$MAIN_WIN" "tilvero v2 0.9g"
menu $CHAR_MENU Down Right Down Down Return
MAP_WIN=$(wait_window '^Character map')
window_geometry "$MAP_WIN"
MX=$WX
MY=$WY
# A click on cell (2,3) places the current glyph (0, "@") and the cursor.
xdotool mousemove $((MX + 16 * 2 + 8)) $((MY + 16 * 3 + 8)) click 1
# The pointer rests on the last cell, so its hover outline is away from the text.
xdotool mousemove $((MX + 16 * 39 + 8)) $((MY + 16 * 24 + 8))
wait_title "$MAP_WIN" "Character map (39,24):71[47] C64 CAPS"
xdotool windowfocus --sync "$MAP_WIN" type --delay 30 "HELLO, WORLD 64"
xdotool key --delay 30 BackSpace Return
xdotool type --delay 30 "more"
sleep 0.5

save_map 1000
expected_map "$WORK/typed.map" 40 25 2 3 "HELLO, WORLD 6 " 2 4 "MORE"
cmp "$WORK/charmap.map" "$WORK/typed.map" >&2 || fail "the saved map does not hold the typed screen codes"

# The map window shows rows 3 and 4 as the converter draws the saved map in
# the C64 glyphs and colours, but for the cursor's outline in cell (6,4).
"$CONVERT" --preset c64 "$WORK/c64.fnt"
"$CONVERT" "$WORK/charmap.map" --size 40x25 --font "$WORK/c64.fnt" --grid --scale 2 \
    --colors '#2E2C9B,#706DEB' "$WORK/typed.png"
screenshot "$WORK/screen.png"
convert "$WORK/screen.png" -crop "640x16+$MX+$((MY + 48))" +repage -depth 8 "$WORK/row3.ppm"
convert "$WORK/typed.png" -crop "640x16+0+48" +repage -depth 8 "$WORK/row3-expected.ppm"
cmp -s "$WORK/row3.ppm" "$WORK/row3-expected.ppm" || fail "row 3 of the map window does not show the typed text"
convert "$WORK/screen.png" -crop "96x16+$MX+$((MY + 64))" +repage -depth 8 "$WORK/row4.ppm"
convert "$WORK/typed.png" -crop "96x16+0+64" +repage -depth 8 "$WORK/row4-expected.ppm"
cmp -s "$WORK/row4.ppm" "$WORK/row4-expected.ppm" || fail "row 4 of the map window does not show the typed text"
expect_pixel $((MX + 16 * 6 + 1)) $((MY + 16 * 4 + 1)) 255,0,255 "the text cursor's outline after MORE"

# Ctrl+Z takes the whole run back; the click's glyph is a step of its own.
xdotool windowfocus --sync "$MAP_WIN" key ctrl+z
sleep 0.3
save_map 1000
expected_map "$WORK/clicked.map" 40 25 2 3 "@"
cmp "$WORK/charmap.map" "$WORK/clicked.map" >&2 || fail "Ctrl+Z did not take back the typing"

# 2,000 characters at XTest's full speed on the 80 x 50 map, in the CGA set.
menu $CHAR_MENU Down Down Right Return
menu $CHAR_MENU Down Right Down Down Down Return
MAP_WIN=$(wait_window '^Character map')
window_geometry "$MAP_WIN"
xdotool mousemove $((WX + 8)) $((WY + 8)) click 1
xdotool mousemove $((WX + 16 * 40 + 8)) $((WY + 16 * 49 + 8))
wait_title "$MAP_WIN" "Character map (40,49):72[48] IBM PC CGA"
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
