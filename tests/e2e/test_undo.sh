#!/usr/bin/env bash
# Ctrl+Z after painting a glyph gives back the overview and the pixel editor
# pixel for pixel, Ctrl+Y brings the paint back; in the map window Ctrl+Z
# takes back a stroke on the map.
source "$(dirname "$0")/lib.sh" "$1"
start_x

# Checkered glyphs, with glyph 65 empty: what is painted on it shows on the
# overview, and on the map wherever it is placed.
/usr/bin/python3 -c "
font = bytearray([0xAA, 0x55] * 1024)
font[8 * 65:8 * 66] = bytes(8)
open('$WORK/font.fnt', 'wb').write(font)"


start_editor "$WORK/font.fnt"
click_client $((2 + 16 + 8)) $((2 + 64 + 8))
wait_title "$MAIN_WIN" "tilvero v2 0.9g 65(\$41)'A'"
main_client_origin
# The overview, the pixel editor, the shift buttons and the data field.
AREA="$CX $CY 390 260"
sleep 0.3
crop "$WORK/before.ppm" $AREA

# One stroke over the pixel editor: pixels (1,1) to (6,1), then (6,6).
xdotool mousemove $((CX + 262 + 16 + 8)) $((CY + 16 + 8)) mousedown 1
for x in 2 3 4 5 6; do xdotool mousemove $((CX + 262 + 16 * x + 8)) $((CY + 16 + 8)); sleep 0.03; done
for y in 2 4 6; do xdotool mousemove $((CX + 262 + 16 * 6 + 8)) $((CY + 16 * y + 8)); sleep 0.03; done
xdotool mouseup 1
expect_pixel $((CX + 262 + 16 * 6 + 8)) $((CY + 16 * 6 + 8)) 255,255,255 "painted pixel"
# On the overview: glyph 65's pixel (1,1) is the 2 x 2 square at (2,2) of its cell.
expect_pixel $((CX + 2 + 16 + 2)) $((CY + 2 + 64 + 2)) 255,255,255 "painted pixel on the overview"
sleep 0.3
crop "$WORK/painted.ppm" $AREA
cmp -s "$WORK/painted.ppm" "$WORK/before.ppm" && fail "painting changed nothing on the screen"

xdotool windowfocus --sync "$MAIN_WIN" key ctrl+z
expect_crop "$WORK/before.ppm" $AREA "after Ctrl+Z"
xdotool windowfocus --sync "$MAIN_WIN" key ctrl+y
expect_crop "$WORK/painted.ppm" $AREA "after Ctrl+Y"
xdotool windowfocus --sync "$MAIN_WIN" key ctrl+z
expect_crop "$WORK/before.ppm" $AREA "after the second Ctrl+Z"
xdotool windowfocus --sync "$MAIN_WIN" key ctrl+shift+z
expect_crop "$WORK/painted.ppm" $AREA "after Ctrl+Shift+Z"

# "ZX 32x24" shows the map: every cell checkered; placing glyph 65 shows its paint.
menu $CHAR_MENU Down Right Return
MAP_WIN=$(wait_window '^Character map')
window_geometry "$MAP_WIN"
MX=$WX
MY=$WY
# The whole map: the press places the text cursor, which is not drawn, so
# Ctrl+Z gives back every pixel.
MAP_AREA="$MX $MY 512 384"
sleep 0.3
crop "$WORK/map_before.ppm" $MAP_AREA
xdotool mousemove $((MX + 8)) $((MY + 8)) mousedown 1
for x in 1 2 3 4 5 6 7; do xdotool mousemove $((MX + 16 * x + 8)) $((MY + 16 * x + 8)); sleep 0.03; done
xdotool mouseup 1
# Cell (7,7) now shows glyph 65: its pixel (2,1) is set, where the checker is clear.
expect_pixel $((MX + 16 * 7 + 4)) $((MY + 16 * 7 + 2)) 255,255,255 "glyph 65 placed on the map"
sleep 0.3
crop "$WORK/map_painted.ppm" $MAP_AREA
xdotool windowfocus --sync "$MAP_WIN" key ctrl+z
expect_crop "$WORK/map_before.ppm" $MAP_AREA "after Ctrl+Z in the map window"
xdotool windowfocus --sync "$MAP_WIN" key ctrl+y
expect_crop "$WORK/map_painted.ppm" $MAP_AREA "after Ctrl+Y in the map window"

close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit $RC"
echo PASS
