#!/usr/bin/env bash
# Clipboard owners that make the editor wait cannot freeze it: a list of
# 250,000 targets and a silent owner leave the "Char" menu as quick as with
# no owner at all; an owner handing out one byte every 2 s holds Copy no
# longer than its 5 s carry-over and Paste no longer than its 1 s; a
# termination signal meanwhile ends the editor at once, leaving the clipboard
# with its owner; and a "tilvero" block not of the type and 8-bit format
# Copy offers pastes nothing. A paste into the data field (Ctrl+V, its
# context menu, the middle button) is held to Paste's 1 s by a silent and a
# trickling owner alike, its context menu opens at once, and a SIGTERM
# meanwhile ends the editor at once.
source "$(dirname "$0")/lib.sh" "$1"
start_x
PY=/usr/bin/python3

# owner MODE ARGS...: a hostile program owning the clipboard (hostile_owner.py).
OWNER_PID=""
owner() {
    [ -z "$OWNER_PID" ] || kill "$OWNER_PID" 2>/dev/null || true
    : >"$WORK/owner.log"
    $PY "$HERE/hostile_owner.py" "$WORK/owner.log" "$@" &
    OWNER_PID=$!
    for _ in $(seq 100); do grep -q ready "$WORK/owner.log" && break; sleep 0.05; done
    grep -q ready "$WORK/owner.log" || fail "the hostile owner did not take the clipboard"
    answered_list "$WORK/owner.log"
}
now() { date +%s%N; }
ms_since() { echo $((($(now) - $1) / 1000000)); }
# The time the owner was first asked for a target.
asked_at() {
    for _ in $(seq 200); do
        t=$(sed -n "s/^request $1 //p" "$WORK/owner.log" | head -n 1)
        [ -n "$t" ] && echo "$t" && return 0
        sleep 0.05
    done
    fail "the owner was never asked for $1"
}
copy() { menu $CHAR_MENU Down Down Down Return; }
paste() { menu $CHAR_MENU Down Down Down Down Return; }

# open_ms: milliseconds from a click on the "Char" title to its menu shown;
# then closes it. A click lost by a busy editor is repeated after 2 s.
open_ms() {
    local base n start ms i
    base=$(visible_count)
    window_geometry "$MAIN_WIN"
    start=$(now)
    for i in $(seq 500); do
        [ $((i % 100)) = 1 ] && xdotool mousemove $((WX + CHAR_MENU)) $((WY + 10)) click 1
        n=$(visible_count)
        [ "$n" -gt "$base" ] && break
        sleep 0.01
    done
    ms=$(ms_since "$start")
    [ "$n" -gt "$base" ] || fail "the Char menu did not open"
    xdotool key Escape
    for _ in $(seq 200); do [ "$(visible_count)" -le "$base" ] && break; sleep 0.02; done
    sleep 0.1
    echo "$ms"
}
median3() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
menu_ms() { median3 "$(open_ms)" "$(open_ms)" "$(open_ms)"; }

# sigterm: sets TOOK to the milliseconds from SIGTERM to the editor's end, RC to its exit code.
sigterm() {
    local start
    start=$(now)
    kill -TERM "$EDITOR_PID"
    wait_exit 10
    TOOK=$(ms_since "$start")
}

PIXEL_X=$((262 + 8))  # pixel (0, 0) of the enlarged glyph, in the client area
PIXEL_Y=8
glyph_pixel() {  # R,G,B WHAT
    main_client_origin
    expect_pixel $((CX + PIXEL_X)) $((CY + PIXEL_Y)) "$1" "$2"
}
no_message() {
    [ -z "$(xdotool search --all --onlyvisible --pid "$EDITOR_PID" --name '^clipboard$' 2>/dev/null)" ] ||
        fail "a message box after $1"
}

echo "step: the references, with no owner" >&2
start_editor
sigterm
exit_reference=$TOOK
[ "$RC" = 0 ] || fail "SIGTERM: exit $RC"
start_editor
menu_reference=$(menu_ms)
echo "with no owner: the Char menu opens in $menu_reference ms, SIGTERM ends the editor in $exit_reference ms"

echo "step: 250,000 targets" >&2
owner targets 250000 8000000000000000
took=$(menu_ms)
echo "with 250,000 targets listed: the Char menu opens in $took ms"
[ "$took" -le $((menu_reference + 250)) ] || fail "250,000 targets: the menu took $took ms, $menu_reference without an owner"
start=$(now)
paste
glyph_pixel 255,255,255 "the glyph pasted beside 250,000 targets"
start=$(now)
copy
for _ in $(seq 300); do grep -q lost "$WORK/owner.log" && break; sleep 0.05; done
took=$(ms_since "$start")
echo "with 250,000 targets listed: Paste and Copy done in $took ms"
grep -q lost "$WORK/owner.log" || fail "250,000 targets: Copy did not take the clipboard"
[ "$took" -le 7000 ] || fail "250,000 targets: Copy took $took ms"

echo "step: a silent owner" >&2
owner silent
took=$(menu_ms)
echo "with a silent owner: the Char menu opens in $took ms"
[ "$took" -le $((menu_reference + 250)) ] || fail "silent owner: the menu took $took ms, $menu_reference without an owner"

echo "step: a glyph of the wrong type or format" >&2
# Each case is checked against the glyph's pixel (0, 0), which the block
# sets: cleared first by a right block, then each wrong one must leave it.
owner glyph tilvero 8 0000000000000000
paste
glyph_pixel 0,0,0 "the cleared glyph"
for block in "tilvero 16" "tilvero 32" "STRING 8"; do
    # shellcheck disable=SC2086
    owner glyph $block 8000000000000000
    paste
    sleep 0.3
    glyph_pixel 0,0,0 "a block typed $block pasted"
    no_message "a block typed $block"
done
owner glyph tilvero 8 8000000000000000
paste
glyph_pixel 255,255,255 "the right block pasted after the wrong ones"

echo "step: Paste from an owner handing out a byte every 2 s" >&2
owner glyph tilvero 8 0000000000000000
paste
glyph_pixel 0,0,0 "the cleared glyph"
owner trickle tilvero
paste
asked=$(asked_at tilvero)
took=$(open_ms)
took=$(ms_since "$asked")
echo "Paste from a trickling owner: the editor answered again $took ms after asking for the glyph"
[ "$took" -le 3000 ] || fail "Paste held the editor for $took ms"
glyph_pixel 0,0,0 "the glyph after a trickled paste"

echo "step: Copy from an owner handing out a byte every 2 s" >&2
owner trickle UTF8_STRING
copy
asked=$(asked_at UTF8_STRING)
for _ in $(seq 400); do grep -q lost "$WORK/owner.log" && break; sleep 0.05; done
took=$(ms_since "$asked")
echo "Copy from a trickling owner: the clipboard was taken $took ms after asking for the text"
grep -q lost "$WORK/owner.log" || fail "Copy did not take the clipboard within 20 s"
[ "$took" -le 7000 ] || fail "Copy took $took ms"
got=$(xclip -o -selection clipboard -t TARGETS | sort | tr '\n' ' ')
[ "$got" = "MULTIPLE TARGETS TIMESTAMP tilvero " ] || fail "targets after the trickled Copy: $got"

FIELD_X=$((262 + 64)) FIELD_Y=$((148 + 20))
# field_paste_ms: milliseconds from Ctrl+V in the data field to the editor
# opening a menu again.
field_paste_ms() {
    local start
    click_client $FIELD_X $FIELD_Y
    start=$(now)
    xdotool key ctrl+v
    open_ms >/dev/null
    ms_since "$start"
}
for mode in silent "trickle UTF8_STRING STRING"; do
    echo "step: Ctrl+V in the data field, $mode" >&2
    # shellcheck disable=SC2086
    owner $mode
    took=$(field_paste_ms)
    echo "Ctrl+V in the data field, owner $mode: the editor answered again after $took ms"
    [ "$took" -le 3000 ] || fail "Ctrl+V in the data field, owner $mode: held the editor for $took ms"
done

echo "step: the data field's context menu" >&2
# context_menu_ms: milliseconds from a right click on the data field to its
# menu shown.
context_menu_ms() {
    local base start
    base=$(visible_count)
    main_client_origin
    start=$(now)
    xdotool mousemove $((CX + FIELD_X)) $((CY + FIELD_Y)) click 3
    for _ in $(seq 500); do [ "$(visible_count)" -gt "$base" ] && break; sleep 0.01; done
    [ "$(visible_count)" -gt "$base" ] || fail "the data field's context menu did not open"
    ms_since "$start"
}
owner silent
took=$(context_menu_ms)
xdotool key Escape
echo "the data field's context menu, a silent owner: shown after $took ms"
[ "$took" -le 1000 ] || fail "the data field's context menu, a silent owner: shown after $took ms"
sleep 0.3
owner trickle UTF8_STRING
context_menu_ms >/dev/null
sleep 0.1
xdotool key p  # "&Paste"
asked=$(asked_at UTF8_STRING)
open_ms >/dev/null
took=$(ms_since "$asked")
echo "the data field's context menu Paste, a trickling owner: the editor answered again $took ms after asking"
[ "$took" -le 3000 ] || fail "the context menu's Paste held the editor for $took ms"

echo "step: the middle button in the data field, a silent primary selection" >&2
: >"$WORK/primary.log"
$PY "$HERE/hostile_owner.py" "$WORK/primary.log" primary silent &
PRIMARY_PID=$!
for _ in $(seq 100); do grep -q ready "$WORK/primary.log" && break; sleep 0.05; done
grep -q ready "$WORK/primary.log" || fail "the hostile owner did not take the primary selection"
main_client_origin
start=$(now)
xdotool mousemove $((CX + FIELD_X)) $((CY + FIELD_Y)) click 2
open_ms >/dev/null
took=$(ms_since "$start")
kill "$PRIMARY_PID" 2>/dev/null || true
echo "the middle button, a silent primary selection: the editor answered again after $took ms"
[ "$took" -le 3000 ] || fail "the middle button held the editor for $took ms"

echo "step: SIGTERM during Ctrl+V in the data field" >&2
owner silent
click_client $FIELD_X $FIELD_Y
xdotool key ctrl+v
sleep 0.3
sigterm
echo "SIGTERM during Ctrl+V in the data field: the editor ended in $TOOK ms (exit $RC)"
[ "$RC" = 0 ] || fail "SIGTERM during Ctrl+V in the data field: exit $RC"
[ "$TOOK" -le $((exit_reference + 1000)) ] || fail "SIGTERM during Ctrl+V in the data field took $TOOK ms, $exit_reference when idle"
start_editor

echo "step: SIGTERM during the trickle" >&2
owner trickle UTF8_STRING
# Not waiting for the menu to close: the editor is busy from here on.
window_geometry "$MAIN_WIN"
base=$(visible_count)
xdotool mousemove $((WX + CHAR_MENU)) $((WY + 10)) click 1
for _ in $(seq 150); do [ "$(visible_count)" -gt "$base" ] && break; sleep 0.02; done
sleep 0.1
xdotool key --delay 60 Down Down Down Return
asked_at UTF8_STRING >/dev/null
sleep 0.5
sigterm
took=$TOOK
echo "SIGTERM during a trickled Copy: the editor ended in $took ms (exit $RC)"
[ "$RC" = 0 ] || fail "SIGTERM during the trickle: exit $RC"
[ "$took" -le $((exit_reference + 1000)) ] || fail "SIGTERM during the trickle took $took ms, $exit_reference when idle"
grep -q lost "$WORK/owner.log" && fail "the editor took the clipboard while ending"
kill -0 "$OWNER_PID" || fail "the owner ended"
kill "$OWNER_PID" 2>/dev/null || true
echo PASS
