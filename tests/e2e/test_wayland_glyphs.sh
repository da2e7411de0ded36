#!/usr/bin/env bash
# Many glyphs at once on Wayland: with the range 65..66 of the CGA set
# enabled, "Char" > "Copy" offers the run beside the one glyph and a PNG
# sheet of it, which wl-paste reads (the sheet checked by PIL); another
# program's run (wl_owner) is read by the editor's own bounded reader, and
# "Paste" writes it from glyph 0 on, over an empty set, as the overview then
# shows.
source "$(dirname "$0")/wayland_lib.sh" "$1"
WL_OWNER=${3:+$(readlink -f "$3")}
[ -n "$WL_OWNER" ] && [ -x "$WL_OWNER" ] ||
    skip "built without libwayland-client: Qt reads the clipboard (no wl_owner; scripts/install-deps)"
command -v wl-paste >/dev/null || skip "wl-paste is not installed (wl-clipboard, scripts/install-deps test)"
start_x
CONVERT="$(dirname "$BIN")/tilvero-convert"
"$CONVERT" --preset cga "$WORK/cga.fnt"
paste() { env -u DISPLAY WAYLAND_DISPLAY="$WL_SOCKET" timeout 10 wl-paste --no-newline "$@"; }

start_weston
start_wl_editor
wl_menu $CHAR_MENU Down Down Right Return
# The range menu of a right click on glyph 65 ("Set begin range"), then on 66 ("Set end range").
range_item() {
    xdotool mousemove $((CX + 2 + 16 * ($1 % 16) + 8)) $((CY + 2 + 16 * ($1 / 16) + 8)) sleep 0.2 \
        mousemove $((CX + 2 + 16 * ($1 % 16) + 9)) $((CY + 2 + 16 * ($1 / 16) + 8)) sleep 0.2 click 3
    sleep 0.5
    xdotool key --delay 80 "${@:2}"
    sleep 0.4
}
range_item 65 Down Return
range_item 66 Down Down Return
wl_click 10 320
wl_menu $CHAR_MENU Down Down Down Return
for _ in $(seq 50); do
    paste --list-types 2>/dev/null | grep -qx tilvero-glyphs && break
    sleep 0.1
done
types=$(paste --list-types)
for t in tilvero tilvero-glyphs image/png; do
    grep -qxF "$t" <<<"$types" || fail "Copy with the range offers no $t: $(echo $types)"
done
paste -t tilvero-glyphs >"$WORK/run"
cmp "$WORK/run" <(tail -c +$((8 * 65 + 1)) "$WORK/cga.fnt" | head -c 16) >&2 || fail "the run is not glyphs 65 and 66"
paste -t image/png >"$WORK/sheet.png"
/usr/bin/python3 - "$WORK/sheet.png" "$WORK/cga.fnt" <<'PY' || fail "the PNG is not the sheet of glyphs 65 and 66"
import sys
from PIL import Image
sheet = Image.open(sys.argv[1]).convert('RGB')
font = open(sys.argv[2], 'rb').read()
if sheet.size != (16, 8):
    sys.exit(f"size {sheet.size}")
for n in range(2):
    for y in range(8):
        for x in range(8):
            on = font[8 * (65 + n) + y] >> (7 - x) & 1
            if sheet.getpixel((8 * n + x, y)) != ((255, 255, 255) if on else (0, 0, 0)):
                sys.exit(f"glyph {65 + n} pixel ({x},{y})")
PY

# Another program's run of two glyphs: glyph 0 the left column, glyph 1 the
# top row and the right column; "Paste" onto glyph 0 of an editor started
# after it, in a compositor of its own (as the clipboard test does: an owner
# coming after the editor's own copy in the same weston session was not
# seen to take the clipboard).
kill -TERM "$EDITOR_PID"
wait_exit 10
[ "$RC" = 0 ] || fail "exit code $RC"
kill "$WESTON_PID"
wait "$WESTON_PID" 2>/dev/null || true
WESTON_PID=""
start_weston
env -u DISPLAY WAYLAND_DISPLAY="$WL_SOCKET" QT_QPA_PLATFORM=wayland "$WL_OWNER" \
    "tilvero=text:"$'\x80\x80\x80\x80\x80\x80\x80\x80' \
    "tilvero-glyphs=text:"$'\x80\x80\x80\x80\x80\x80\x80\x80\xff\x01\x01\x01\x01\x01\x01\x01' >"$WORK/owner.out" 2>&1 &
OWNER_PID=$!
for _ in $(seq 100); do grep -q offered "$WORK/owner.out" && break; sleep 0.1; done
grep -q offered "$WORK/owner.out" || fail "the owner did not take the clipboard"
start_wl_editor
wl_menu $CHAR_MENU Down Down Down Down Return
# On the overview glyph 1 is the cell at (16, 0): its pixel (3, 0) is set,
# (3, 1) clear, (7, 1) set.
expect_pixel $((CX + 2 + 16 + 6)) $((CY + 2)) 255,255,255 "glyph 1's top row"
expect_pixel $((CX + 2 + 16 + 6)) $((CY + 2 + 2)) 0,0,0 "glyph 1's second row"
expect_pixel $((CX + 2 + 16 + 14)) $((CY + 2 + 2)) 255,255,255 "glyph 1's right column"
expect_pixel $((CX + 262 + 8)) $((CY + 16 + 8)) 255,255,255 "glyph 0's left column in the pixel editor"
kill "$OWNER_PID" 2>/dev/null || true
kill -TERM "$EDITOR_PID"
wait_exit 10
[ "$RC" = 0 ] || fail "exit code $RC"
echo PASS
