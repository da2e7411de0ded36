#!/usr/bin/env bash
# A picture dropped on the map window (through XDND, as a file manager does)
# becomes its charset and map: the window takes the picture's size and shows
# it pixel for pixel under the grid; Ctrl+Z gives back the window as it was.
# A smaller GIF shows empty cells around it; a JPEG is refused in a box. A
# picture in colour shows in its colours; one with a third colour in a cell
# is refused in a box.
source "$(dirname "$0")/lib.sh" "$1"
CONVERT_BIN="$(dirname "$BIN")/tilvero-convert"
[ -x "$CONVERT_BIN" ] || fail "no tilvero-convert beside $BIN"
start_x

# A C64 screen of 40 x 25 cells in the editor's colours, at twice the
# machine's pixels, and the same screen as the map window draws it (grid).
/usr/bin/python3 -c "
open('$WORK/screen.map', 'wb').write(bytes((k * 37) % 200 for k in range(1000)))"
"$CONVERT_BIN" --preset c64 "$WORK/c64.fnt"
COLOURS='#000000,#FFFFFF'
"$CONVERT_BIN" "$WORK/screen.map" --size 40x25 --font "$WORK/c64.fnt" --colors "$COLOURS" --scale 2 "$WORK/screen.png"
"$CONVERT_BIN" "$WORK/screen.map" --size 40x25 --font "$WORK/c64.fnt" --colors "$COLOURS" --scale 2 --grid \
    "$WORK/shown.png"
convert "$WORK/shown.png" -depth 8 "$WORK/shown.ppm"

# expect_size WIN W H WHAT
expect_size() {
    for _ in $(seq 50); do
        window_geometry "$1"
        [ "$WW" = "$2" ] && [ "$WH" = "$3" ] && return 0
        sleep 0.1
    done
    fail "$4: the window is ${WW}x$WH, not $2x$3"
}

start_editor
# "ZX 32x24" shows the map.
menu $CHAR_MENU Down Right Return
MAP_WIN=$(wait_window '^Character map')
expect_size "$MAP_WIN" 512 384 "the map window"
window_geometry "$MAP_WIN"
MX=$WX
MY=$WY
sleep 0.3
crop "$WORK/before.ppm" $MX $MY 512 384

/usr/bin/python3 "$HERE/xdnd_drop.py" "$MAP_WIN" $((MX + 100)) $((MY + 100)) "$WORK/screen.png" ||
    fail "the map window took no drop"
expect_size "$MAP_WIN" 640 400 "after the drop"
expect_crop "$WORK/shown.ppm" $MX $MY 640 400 "after the drop"

xdotool windowfocus --sync "$MAP_WIN" key ctrl+z
expect_size "$MAP_WIN" 512 384 "after Ctrl+Z"
expect_crop "$WORK/before.ppm" $MX $MY 512 384 "after Ctrl+Z"
xdotool windowfocus --sync "$MAP_WIN" key ctrl+y
expect_crop "$WORK/shown.ppm" $MX $MY 640 400 "after Ctrl+Y"

# A GIF from ImageMagick, 20 x 10 cells of the screen: the map takes the
# smallest size that holds it, 32 x 24, and every cell around the picture
# shows an empty glyph (the picture's own empty cell's code, else the code
# after its glyphs), as the converter's import of the same GIF says.
convert "$WORK/screen.png" -crop 320x160+0+0 +repage "$WORK/small.gif"
"$CONVERT_BIN" "$WORK/small.gif" "$WORK/small.map" --charset "$WORK/small.fnt" --colors "$COLOURS"
/usr/bin/python3 - "$WORK" <<'PY'
import sys
work = sys.argv[1]
small = open(work + "/small.map", "rb").read()
font = open(work + "/small.fnt", "rb").read()
empty = next((c for c in small if not any(font[8 * c:8 * c + 8])), max(small) + 1)
assert not any(font[8 * empty:8 * empty + 8])
cells = bytes(small[20 * y + x] if x < 20 and y < 10 else empty for y in range(24) for x in range(32))
open(work + "/around.map", "wb").write(cells)
PY
"$CONVERT_BIN" "$WORK/around.map" --size 32x24 --font "$WORK/small.fnt" --colors "$COLOURS" --scale 2 --grid \
    "$WORK/around.png"
convert "$WORK/around.png" -depth 8 "$WORK/around.ppm"
/usr/bin/python3 "$HERE/xdnd_drop.py" "$MAP_WIN" $((MX + 100)) $((MY + 100)) "$WORK/small.gif" ||
    fail "the map window took no drop of a GIF"
expect_size "$MAP_WIN" 512 384 "after the GIF's drop"
expect_crop "$WORK/around.ppm" $MX $MY 512 384 "after the GIF's drop"

# A JPEG is one message box, titled "Picture", and the map stays as it was.
convert "$WORK/small.gif" "$WORK/photo.jpg"
/usr/bin/python3 "$HERE/xdnd_drop.py" "$MAP_WIN" $((MX + 100)) $((MY + 100)) "$WORK/photo.jpg" ||
    fail "the map window took no drop of a JPEG"
BOX=$(wait_window '^Picture$')
escape_until_closed "$BOX" '^Picture$'
expect_size "$MAP_WIN" 512 384 "after the JPEG's drop"
expect_crop "$WORK/around.ppm" $MX $MY 512 384 "after the JPEG's drop"

# A PC screen in colour (the IBM PC CGA is the machine at start): the map
# shows it as drawn, each cell in its own colours, under the grid in them;
# Ctrl+Z gives back the map before it, its cells in the colours they had
# ("Cell colours" stays checked), Ctrl+Y the picture again.
/usr/bin/python3 "$HERE/coloured_screen.py" make "$WORK/colour.ppm"
convert "$WORK/colour.ppm" "$WORK/colour.png"
/usr/bin/python3 "$HERE/coloured_screen.py" make "$WORK/third.ppm" third
convert "$WORK/third.ppm" "$WORK/third.png"
/usr/bin/python3 "$HERE/xdnd_drop.py" "$MAP_WIN" $((MX + 100)) $((MY + 100)) "$WORK/colour.png" ||
    fail "the map window took no drop of a picture in colour"
expect_size "$MAP_WIN" 640 400 "after the coloured picture's drop"
shown=""
for _ in $(seq 50); do
    crop "$WORK/coloured.ppm" $MX $MY 640 400
    shown=$(/usr/bin/python3 "$HERE/coloured_screen.py" check "$WORK/coloured.ppm" "$WORK/colour.ppm" 2>&1) && break
    sleep 0.1
done
[ -z "$shown" ] || fail "after the coloured picture's drop: $shown"
xdotool windowfocus --sync "$MAP_WIN" key ctrl+z
/usr/bin/python3 -c "open('$WORK/around.col', 'wb').write(bytes([7] * 32 * 24))"
"$CONVERT_BIN" "$WORK/around.map" --size 32x24 --font "$WORK/small.fnt" --cell-colours "$WORK/around.col" \
    --machine cga --scale 2 --grid "$WORK/around-coloured.png"
convert "$WORK/around-coloured.png" -depth 8 "$WORK/around-coloured.ppm"
expect_size "$MAP_WIN" 512 384 "after Ctrl+Z of the coloured picture"
expect_crop "$WORK/around-coloured.ppm" $MX $MY 512 384 "after Ctrl+Z of the coloured picture"
xdotool windowfocus --sync "$MAP_WIN" key ctrl+y
expect_size "$MAP_WIN" 640 400 "after Ctrl+Y of the coloured picture"
expect_crop "$WORK/coloured.ppm" $MX $MY 640 400 "after Ctrl+Y of the coloured picture"

# A cell of a third colour is one message box, titled "Picture"; the map stays.
/usr/bin/python3 "$HERE/xdnd_drop.py" "$MAP_WIN" $((MX + 100)) $((MY + 100)) "$WORK/third.png" ||
    fail "the map window took no drop of a picture with a third colour"
BOX=$(wait_window '^Picture$')
escape_until_closed "$BOX" '^Picture$'
expect_crop "$WORK/coloured.ppm" $MX $MY 640 400 "after the refused picture"

# A Spectrum tape the converter wrote (a map in the CGA glyphs with random
# attributes): the map takes its 32 x 24 cells, its charset and colours, and
# shows the screen as the converter draws the tape.
/usr/bin/python3 -c "
import random
r = random.Random(28)
open('$WORK/zx.map', 'wb').write(bytes(r.randrange(32, 128) for _ in range(768)))
open('$WORK/zx.col', 'wb').write(bytes(r.randrange(256) for _ in range(768)))"
"$CONVERT_BIN" --preset cga "$WORK/cga.fnt"
"$CONVERT_BIN" "$WORK/zx.map" --size 32x24 --font "$WORK/cga.fnt" --cell-colours "$WORK/zx.col" --machine zx \
    "$WORK/title.tap"
"$CONVERT_BIN" "$WORK/title.tap" --scale 2 --grid "$WORK/tape.png"
convert "$WORK/tape.png" -depth 8 "$WORK/tape.ppm"
/usr/bin/python3 "$HERE/xdnd_drop.py" "$MAP_WIN" $((MX + 100)) $((MY + 100)) "$WORK/title.tap" ||
    fail "the map window took no drop of a tape"
expect_size "$MAP_WIN" 512 384 "after the tape's drop"
expect_crop "$WORK/tape.ppm" $MX $MY 512 384 "after the tape's drop"

close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit $RC"
echo PASS
