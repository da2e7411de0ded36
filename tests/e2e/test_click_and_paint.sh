#!/usr/bin/env bash
# Selecting a glyph on the overview writes the window title; painting a pixel
# in the pixel editor shows in the editor and on the overview.
source "$(dirname "$0")/lib.sh" "$1"
start_x
start_editor

# Glyph 65 lies in column 1, row 4 of the overview (2-pixel border first).
click_client $((2 + 16 + 8)) $((2 + 64 + 8))
wait_title "$MAIN_WIN" "tilvero v2 0.9g 65(\$41)'A'"

# Paint pixel (3, 2) of glyph 65: the editor canvas lies at (262, 0).
click_client $((262 + 3 * 16 + 8)) $((2 * 16 + 8))
main_client_origin
expect_pixel $((CX + 262 + 3 * 16 + 8)) $((CY + 2 * 16 + 8)) 255,255,255 "editor pixel"
expect_pixel $((CX + 262 + 4 * 16 + 8)) $((CY + 2 * 16 + 8)) 0,0,0 "editor neighbour"
# On the overview: the 2 x 2 square at (6, 4) of the cell at (16, 64).
expect_pixel $((CX + 2 + 16 + 6)) $((CY + 2 + 64 + 4)) 255,255,255 "overview square"
expect_pixel $((CX + 2 + 16 + 8)) $((CY + 2 + 64 + 4)) 0,0,0 "overview neighbour"
close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit $RC"
echo PASS
