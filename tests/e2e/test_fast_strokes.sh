#!/usr/bin/env bash
# A stroke sent at full speed paints every cell the pointer crossed: the
# editor receives each pointer position, none merged into the next, on the
# pixel editor and on the map.
source "$(dirname "$0")/lib.sh" "$1"
start_x
start_editor
PY=/usr/bin/python3

# serpentine COLUMNS ROWS X0 Y0: the centres of every cell, row by row, each
# row the other way round, printed as "X,Y" screen positions; one position a
# cell, so a position lost is a cell left unpainted.
serpentine() {
    local columns=$1 rows=$2 x0=$3 y0=$4 c r
    for r in $(seq 0 $((rows - 1))); do
        for c in $(seq 0 $((columns - 1))); do
            [ $((r % 2)) = 1 ] && c=$((columns - 1 - c))
            printf '%d,%d ' $((x0 + 16 * c + 8)) $((y0 + 16 * r + 8))
        done
    done
}
cells() {  # COLUMNS ROWS: "column,row" of every cell
    local c r
    for r in $(seq 0 $(($2 - 1))); do for c in $(seq 0 $(($1 - 1))); do printf '%d,%d ' "$c" "$r"; done; done
}
# expect_cells X0 Y0 CELLS...: screenshots for up to 5 s until every cell is white.
expect_cells() {
    local x0=$1 y0=$2 out=""
    shift 2
    for _ in $(seq 25); do
        screenshot "$WORK/cells.png"
        convert "$WORK/cells.png" -depth 8 "$WORK/cells.ppm"
        out=$($PY "$HERE/cells_painted.py" "$WORK/cells.ppm" "$x0" "$y0" "$@") && return 0
        sleep 0.2
    done
    fail "$out"
}

# The whole of glyph 0 in one stroke of 64 positions across the pixel editor.
main_client_origin
# shellcheck disable=SC2046
$PY "$HERE/xtest_stroke.py" $(serpentine 8 8 $((CX + 262)) "$CY")
# shellcheck disable=SC2046
expect_cells $((CX + 262)) "$CY" $(cells 8 8)

# Glyph 0, now white, over the first six rows of a 32 x 24 map: 192 positions.
menu $CHAR_MENU Down Right Return
MAP_WIN=$(wait_window '^Character map')
window_geometry "$MAP_WIN"
[ "$WW" = 512 ] || fail "map window ${WW}x${WH}"
MX=$WX MY=$WY
# shellcheck disable=SC2046
$PY "$HERE/xtest_stroke.py" $(serpentine 32 6 "$MX" "$MY")
# shellcheck disable=SC2046
expect_cells "$MX" "$MY" $(cells 32 6)

close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit $RC"
echo PASS
