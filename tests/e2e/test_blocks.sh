#!/usr/bin/env bash
# Blocks on the real map: a middle-button drag selects cells (2,1)..(8,4) of
# the start-up map in the IBM PC CGA set, Ctrl+C in the map window puts them
# on the clipboard, where xclip reads them as text (UTF8_STRING) and as a
# PNG that PIL reads pixel for pixel as the converter draws those cells;
# Ctrl+V floats the block under the pointer, a left click stamps it at
# (21,12), and the saved map holds exactly the start-up map with the block
# there; Ctrl+Z takes the stamp back. A cut leaves spaces, and with
# "Transparent" a stamp skips them.
source "$(dirname "$0")/lib.sh" "$1"
start_x
CONVERT="$(dirname "$BIN")/tilvero-convert"
"$CONVERT" --preset cga "$WORK/cga.fnt"

# save_map: "Character_map" under its proposed name, charmap.map here.
save_map() {
    rm -f "$WORK/charmap.map"
    save_through "" Down Down Right Down Down Down Return
    for _ in $(seq 100); do
        [ -f "$WORK/charmap.map" ] && [ "$(stat -c %s "$WORK/charmap.map")" = 960 ] && return 0
        sleep 0.05
    done
    fail "the map was not saved with 960 bytes"
}

# expected_map FILE [LEFT TOP COLUMNS ROWS TO-X TO-Y [transparent|space]]...:
# the start-up map (x + 32 in every cell) with each block of it copied, or
# with "space" cleared to 32, or with "transparent" copied but for its spaces.
expected_map() {
    /usr/bin/python3 - "$@" <<'PY'
import sys
path, rest = sys.argv[1], sys.argv[2:]
start = [[x + 32 for x in range(40)] for _ in range(24)]
cells = [row[:] for row in start]
source = [row[:] for row in start]
while rest:
    left, top, columns, rows, tx, ty = (int(v) for v in rest[:6])
    how = rest[6] if len(rest) > 6 and not rest[6].lstrip('-').isdigit() else ''
    rest = rest[7:] if how else rest[6:]
    block = [[source[top + y][left + x] for x in range(columns)] for y in range(rows)]
    for y in range(rows):
        for x in range(columns):
            if how == 'space':
                cells[top + y][left + x] = 32
            elif not (how == 'transparent' and block[y][x] == 32):
                cells[ty + y][tx + x] = block[y][x]
    source = [row[:] for row in cells]
open(path, 'wb').write(bytes(v for row in cells for v in row))
PY
}

start_editor
# "Char" > "Charset" > "IBM PC CGA", then "Map" > "Atari 40x24".
menu $CHAR_MENU Down Down Right Return
menu $CHAR_MENU Down Right Down Return
MAP_WIN=$(wait_window '^Character map')
window_geometry "$MAP_WIN"
MX=$WX
MY=$WY
at() { echo $((MX + 16 * $1 + 8)) $((MY + 16 * $2 + 8)); }

# The middle button from (2,1) to (8,4), through the cells between.
xdotool mousemove $(at 2 1) mousedown 2
xdotool mousemove $(at 5 2) sleep 0.05 mousemove $(at 8 4) sleep 0.05 mouseup 2
sleep 0.3
screenshot "$WORK/selected.png"
# The frame inverts dashes of the selection's edge: the pixel at its top-left
# corner, black on the start-up map's grid corner, is white.
[ "$(pixel "$WORK/selected.png" $((MX + 32)) $((MY + 16)))" = 255,255,255 ] ||
    fail "no frame at the selection's corner"
xdotool windowfocus --sync "$MAP_WIN" key ctrl+c

# Another program reads the block as text, one line a row ...
for _ in $(seq 50); do
    xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx tilvero-block && break
    sleep 0.1
done
targets=$(xclip -o -selection clipboard -t TARGETS)
for t in tilvero-block UTF8_STRING 'text/plain;charset=utf-8' image/png; do
    echo "$targets" | grep -qxF "$t" || fail "the clipboard offers no $t: $targets"
done
xclip -o -selection clipboard -t UTF8_STRING >"$WORK/block.txt"
printf '"#$%%&'"'"'(\n"#$%%&'"'"'(\n"#$%%&'"'"'(\n"#$%%&'"'"'(\n' >"$WORK/block-expected.txt"
cmp "$WORK/block.txt" "$WORK/block-expected.txt" >&2 || fail "the block's text is not its four rows"
# ... and as a PNG, as the converter draws those cells at scale 1.
xclip -o -selection clipboard -t image/png >"$WORK/block.png"
/usr/bin/python3 -c "
import sys
open(sys.argv[1], 'wb').write(bytes(x + 32 for _ in range(4) for x in range(2, 9)))" "$WORK/block.map"
"$CONVERT" "$WORK/block.map" --size 7x4 --font "$WORK/cga.fnt" --scale 1 --colors '#000000,#FFFFFF' \
    "$WORK/block-expected.png"
/usr/bin/python3 - "$WORK/block.png" "$WORK/block-expected.png" <<'PY' || fail "the block's PNG is not the cells as drawn"
import sys
from PIL import Image
got, want = (Image.open(p).convert('RGB') for p in sys.argv[1:3])
if got.size != (56, 32) or got.size != want.size:
    sys.exit(f"size {got.size}, not {want.size}")
diff = [(x, y) for y in range(32) for x in range(56) if got.getpixel((x, y)) != want.getpixel((x, y))]
if diff:
    sys.exit(f"{len(diff)} pixels differ, the first at {diff[0]}")
PY

# Ctrl+V floats the block under the pointer; it follows to (21,12), where a
# left click stamps it.
xdotool mousemove $(at 20 10)
wait_title "$MAP_WIN" "Character map (20,10):52[34]"
xdotool windowfocus --sync "$MAP_WIN" key ctrl+v
xdotool mousemove $(at 21 11) sleep 0.05 mousemove $(at 21 12)
wait_title "$MAP_WIN" "Character map (21,12):53[35]"
sleep 0.3
screenshot "$WORK/floating.png"
if [ -n "${TILVERO_KEEP_SCREENSHOT:-}" ]; then cp "$WORK/floating.png" "$TILVERO_KEEP_SCREENSHOT"; fi
xdotool click 1
# The block floats on after the stamp; a right click cancels it.
xdotool mousemove $(at 30 20) sleep 0.1 click 3
sleep 0.3
save_map
expected_map "$WORK/stamped.map" 2 1 7 4 21 12
cmp "$WORK/charmap.map" "$WORK/stamped.map" >&2 || fail "the saved map is not the block stamped at (21,12)"

xdotool windowfocus --sync "$MAP_WIN" key ctrl+z
save_map
expected_map "$WORK/start.map"
cmp "$WORK/charmap.map" "$WORK/start.map" >&2 || fail "Ctrl+Z did not take the stamp back"

# Ctrl+X leaves spaces in (0,0)..(3,1); the block, stamped transparent at
# (1,5) over cells of its own, writes only its cells that are no space.
xdotool mousemove $(at 0 0) mousedown 2 mousemove $(at 3 1) sleep 0.05 mouseup 2
sleep 0.2
xdotool windowfocus --sync "$MAP_WIN" key ctrl+x
xdotool mousemove $(at 2 0) mousedown 2 mousemove $(at 5 1) sleep 0.05 mouseup 2
sleep 0.2
xdotool windowfocus --sync "$MAP_WIN" key ctrl+c
# "Char" > "Block" > "Transparent": the Block submenu is the last item.
menu $CHAR_MENU Up Right Down Down Down Return
# Back on the map the first movement is its entering, the next a hover.
xdotool mousemove $(at 1 4) sleep 0.05 mousemove $(at 1 5)
wait_title "$MAP_WIN" "Character map (1,5):33[21]"
xdotool windowfocus --sync "$MAP_WIN" key ctrl+v
xdotool mousemove $(at 1 6) sleep 0.05 mousemove $(at 1 5)
wait_title "$MAP_WIN" "Character map (1,5):33[21]"
xdotool click 1
sleep 0.3
save_map
expected_map "$WORK/transparent.map" 0 0 4 2 0 0 space 2 0 4 2 1 5 transparent
cmp "$WORK/charmap.map" "$WORK/transparent.map" >&2 || fail "the cut and the transparent stamp wrote other cells"

close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit code $RC"
echo PASS
