#!/usr/bin/env bash
# The C64 multicolour view chosen from the menu, pen 2 chosen with the key 2,
# a stroke across row 0 of the pixel editor: the saved font's byte 0 holds 10
# in each pair, the overview shows the pairs in their colours, and Ctrl+Z
# gives the glyph back.
source "$(dirname "$0")/lib.sh" "$1"
start_x

# Random glyphs, glyph 0's row 0 00 01 10 11 so that every pair changes.
/usr/bin/python3 -c "
import random
random.seed(22)
font = bytearray(random.randrange(256) for _ in range(2048))
font[0] = 0x1B
open('$WORK/font.fnt', 'wb').write(font)"
FONT="$WORK/font.fnt"

# overview_is FONT WHAT: waits up to 5 s for the overview to show FONT in the multicolour view.
overview_is() {
    for _ in $(seq 20); do
        main_client_origin
        screenshot "$WORK/shot.png"
        convert "$WORK/shot.png" -depth 8 "$WORK/shot.ppm"
        /usr/bin/python3 "$HERE/overview_check.py" "$WORK/shot.ppm" $((CX + 2)) $((CY + 2)) "$1" c64mc \
            >"$WORK/check.txt" 2>&1 && return 0
        sleep 0.25
    done
    fail "$2: $(cat "$WORK/check.txt")"
}

start_editor "$FONT"
# "View" is the title right of "Char"; moved to from the keyboard it opens on
# its first item, "Hi-res": "C64 multicolour" is the next one.
menu $CHAR_MENU Right Down Return
wait_title "$MAIN_WIN" "tilvero v2 0.9g pen 1"
overview_is "$FONT" "the multicolour view"
xdotool windowfocus --sync "$MAIN_WIN" key 2
wait_title "$MAIN_WIN" "tilvero v2 0.9g pen 2"

# One stroke over row 0 of the pixel editor (at 262, 0), four pixels 32 wide.
main_client_origin
xdotool mousemove $((CX + 262 + 4)) $((CY + 8)) mousedown 1
for x in 20 40 60 80 100 124; do xdotool mousemove $((CX + 262 + x)) $((CY + 8)); sleep 0.03; done
xdotool mouseup 1
# Pair 3 was 11 (yellow), now 10 (red), in the editor and on the overview.
expect_pixel $((CX + 262 + 100)) $((CY + 8)) 104,55,43 "painted pixel"
/usr/bin/python3 -c "
font = bytearray(open('$FONT', 'rb').read())
font[0] = 0xAA
open('$WORK/painted.fnt', 'wb').write(font)"
overview_is "$WORK/painted.fnt" "after the stroke"

# save_font NAME: File > Save > "IBM 256 chars(2048bytes)" from glyph 0.
save_font() {
    menu $FILE_MENU Down Down Right Down Down Return
    local dialog
    dialog=$(wait_window '^Please choose file to save$')
    sleep 0.3
    xdotool windowfocus --sync "$dialog" type --delay 40 "$1"
    xdotool windowfocus --sync "$dialog" key Return
    for _ in $(seq 100); do
        [ -f "$WORK/$1.fnt" ] && [ "$(stat -c %s "$WORK/$1.fnt")" = 2048 ] && return 0
        sleep 0.05
    done
    fail "$1.fnt was not saved"
}
save_font saved
[ "$(od -An -tx1 -N1 "$WORK/saved.fnt" | tr -d ' ')" = aa ] || fail "byte 0 is $(od -An -tx1 -N1 "$WORK/saved.fnt"), not aa"
cmp -s <(tail -c +2 "$WORK/saved.fnt") <(tail -c +2 "$FONT") || fail "the stroke changed more than byte 0"

xdotool windowfocus --sync "$MAIN_WIN" key ctrl+z
overview_is "$FONT" "after Ctrl+Z"
save_font undone
cmp -s "$WORK/undone.fnt" "$FONT" || fail "after Ctrl+Z the saved font differs from the loaded one"

close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit $RC"
echo PASS
