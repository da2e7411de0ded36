#!/usr/bin/env bash
# Copy in one editor and Paste in another carries the glyph across, and the
# text another program put on the clipboard stays available beside it.
source "$(dirname "$0")/lib.sh" "$1"
start_x
printf 'text from another program' | xclip -selection clipboard -loops 0 &
XCLIP_PID=$!
sleep 0.3

# First editor: paint pixel (0, 0) of glyph 0, then Char > Copy.
start_editor
FIRST_PID=$EDITOR_PID
FIRST_WIN=$MAIN_WIN
click_client $((262 + 8)) 8
main_client_origin
expect_pixel $((CX + 262 + 8)) $((CY + 8)) 255,255,255 "painted pixel"
menu $CHAR_MENU Down Down Down Return
targets=$(xclip -o -selection clipboard -t TARGETS)
echo "$targets" | grep -qx tilvero || fail "no tilvero format on the clipboard: $targets"
[ "$(xclip -o -selection clipboard)" = "text from another program" ] || fail "the other program's text is gone"

# Second editor: Char > Paste onto its glyph 0.
start_editor
SECOND_PID=$EDITOR_PID
[ "$MAIN_WIN" != "$FIRST_WIN" ] || fail "second editor's window not found"
xdotool windowraise "$MAIN_WIN"
main_client_origin
expect_pixel $((CX + 262 + 8)) $((CY + 8)) 0,0,0 "second editor's glyph before the paste"
menu $CHAR_MENU Down Down Down Down Return
expect_pixel $((CX + 262 + 8)) $((CY + 8)) 255,255,255 "pasted pixel"
expect_pixel $((CX + 262 + 24)) $((CY + 8)) 0,0,0 "pixel beside the pasted one"

kill "$XCLIP_PID" 2>/dev/null || true
kill "$FIRST_PID" 2>/dev/null || true
echo PASS
