#!/usr/bin/env bash
# Between two editors: a block copied in one floats in the other exactly
# (its saved map holds the block where it was stamped, glyph 0 among its
# cells, which its text could not carry), and with the range
# enabled Char > Copy carries glyphs 65..70 of the CGA set, which the
# second editor's Paste writes from its glyph 0 on; its saved font holds
# them. Another program reads the glyphs' sheet as a PNG (PIL), 48 x 8, in
# the set's pixels.
source "$(dirname "$0")/lib.sh" "$1"
start_x
CONVERT="$(dirname "$BIN")/tilvero-convert"
"$CONVERT" --preset cga "$WORK/cga.fnt"

# save_to NAME BYTES MENU-KEYS...: a File > Save requester answered with
# NAME (in the working folder, where it opens); waits for the file.
save_to() {
    local name=$1 bytes=$2
    shift 2
    rm -f "$WORK/$name"
    save_through "$name" "$@"
    for _ in $(seq 100); do
        [ -f "$WORK/$name" ] && [ "$(stat -c %s "$WORK/$name")" = "$bytes" ] && return 0
        sleep 0.05
    done
    fail "$name was not saved with $bytes bytes"
}

# The first editor: the CGA set; cells (3,2)..(6,3) of its map copied.
start_editor
FIRST_PID=$EDITOR_PID
FIRST_WIN=$MAIN_WIN
menu $CHAR_MENU Down Down Right Return
menu $CHAR_MENU Down Right Down Return
MAP_WIN=$(wait_window '^Character map')
window_geometry "$MAP_WIN"
MX=$WX
MY=$WY
# Glyph 0, which shows no character, placed at (3,2): a text of the block
# could not carry it.
xdotool mousemove $((MX + 16 * 3 + 8)) $((MY + 16 * 2 + 8)) click 1
xdotool mousemove $((MX + 16 * 3 + 8)) $((MY + 16 * 2 + 8)) mousedown 2
xdotool mousemove $((MX + 16 * 6 + 8)) $((MY + 16 * 3 + 8)) sleep 0.05 mouseup 2
sleep 0.2
xdotool windowfocus --sync "$MAP_WIN" key ctrl+c
for _ in $(seq 50); do
    xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx tilvero-block && break
    sleep 0.1
done
xclip -o -selection clipboard -t TARGETS | grep -qx tilvero-block || fail "no block on the clipboard"
# Close its map window, so the second editor's windows are the ones in view.
close_request "$MAP_WIN"

# The second editor pastes it at (10,5) of a 32 x 24 map.
start_editor
SECOND_PID=$EDITOR_PID
[ "$MAIN_WIN" != "$FIRST_WIN" ] || fail "second editor's window not found"
menu $CHAR_MENU Down Right Return
MAP_WIN=$(wait_window '^Character map')
window_geometry "$MAP_WIN"
MX=$WX
MY=$WY
xdotool mousemove $((MX + 16 * 9 + 8)) $((MY + 16 * 5 + 8)) sleep 0.05 mousemove $((MX + 16 * 10 + 8)) $((MY + 16 * 5 + 8))
wait_title "$MAP_WIN" "Character map (10,5):42[2A]"
xdotool windowfocus --sync "$MAP_WIN" key ctrl+v
xdotool mousemove $((MX + 16 * 10 + 9)) $((MY + 16 * 5 + 8)) sleep 0.2 click 1 sleep 0.1 click 3
sleep 0.3
save_to second.map 768 Down Down Right Down Down Down Return
/usr/bin/python3 - "$WORK/second.map" <<'PY' || fail "the second editor's map does not hold the block at (10,5)"
import sys
cells = open(sys.argv[1], 'rb').read()
want = bytearray(x + 32 for _ in range(24) for x in range(32))
for y in range(2):
    for x in range(4):
        want[32 * (5 + y) + 10 + x] = 3 + x + 32
want[32 * 5 + 10] = 0
if cells != want:
    diff = [i for i in range(len(want)) if cells[i] != want[i]]
    sys.exit(f"{len(diff)} cells differ, the first ({diff[0] % 32},{diff[0] // 32}) holds {cells[diff[0]]}")
PY
close_request "$MAP_WIN"

# The first editor again: glyph 65 set as the range's begin, 70 as its end
# (the range menu of a right click on each), the range enabled, Char > Copy.
SECOND_WIN=$MAIN_WIN
xdotool windowraise "$FIRST_WIN"
MAIN_WIN=$FIRST_WIN
EDITOR_PID=$FIRST_PID
main_client_origin
range_item() {
    local base n
    base=$(visible_count)
    xdotool mousemove $((CX + 2 + 16 * ($1 % 16) + 8)) $((CY + 2 + 16 * ($1 / 16) + 8)) click 3
    for _ in $(seq 150); do n=$(visible_count); [ "$n" -gt "$base" ] && break; sleep 0.02; done
    [ "$n" -gt "$base" ] || fail "the range menu did not open"
    sleep 0.1
    xdotool key --delay 60 "${@:2}"
    for _ in $(seq 200); do n=$(visible_count); [ "$n" -le "$base" ] && break; sleep 0.02; done
    sleep 0.2
}
range_item 65 Down Return
range_item 70 Down Down Return
click_client 10 320
menu $CHAR_MENU Down Down Down Return
for _ in $(seq 50); do
    xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx tilvero-glyphs && break
    sleep 0.1
done
targets=$(xclip -o -selection clipboard -t TARGETS)
for t in tilvero tilvero-glyphs image/png; do
    echo "$targets" | grep -qxF "$t" || fail "Copy with the range offers no $t: $targets"
done
xclip -o -selection clipboard -t image/png >"$WORK/sheet.png"
/usr/bin/python3 - "$WORK/sheet.png" "$WORK/cga.fnt" <<'PY' || fail "the glyphs' PNG is not the sheet of glyphs 65..70"
import sys
from PIL import Image
sheet = Image.open(sys.argv[1]).convert('RGB')
font = open(sys.argv[2], 'rb').read()
if sheet.size != (48, 8):
    sys.exit(f"size {sheet.size}")
for n in range(6):
    for y in range(8):
        for x in range(8):
            on = font[8 * (65 + n) + y] >> (7 - x) & 1
            if sheet.getpixel((8 * n + x, y)) != ((255, 255, 255) if on else (0, 0, 0)):
                sys.exit(f"glyph {65 + n} pixel ({x},{y})")
PY

# The second editor's Paste writes them from its glyph 0 on.
xdotool windowraise "$SECOND_WIN"
MAIN_WIN=$SECOND_WIN
EDITOR_PID=$SECOND_PID
menu $CHAR_MENU Down Down Down Down Return
save_to second.fnt 2048 Down Down Right Down Down Return
/usr/bin/python3 - "$WORK/second.fnt" "$WORK/cga.fnt" <<'PY' || fail "the second editor's glyphs 0..5 are not the CGA's 65..70 on its empty set"
import sys
got, cga = (open(p, 'rb').read() for p in sys.argv[1:3])
if got[:48] != cga[8 * 65:8 * 71]:
    sys.exit("glyphs 0..5 differ")
if got[48:] != bytes(2048 - 48):
    sys.exit("a glyph past the six changed")
PY

kill "$FIRST_PID" 2>/dev/null || true
close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit code $RC"
echo PASS
