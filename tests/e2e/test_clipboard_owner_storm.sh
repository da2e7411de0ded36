#!/usr/bin/env bash
# A client taking and releasing the clipboard as fast as it can costs the
# editor one question at a time: once it stops, the next owner is asked for
# its list of targets a few times at most, and Paste takes its glyph 1 s after
# it took the clipboard.
source "$(dirname "$0")/lib.sh" "$1"
start_x
PY=/usr/bin/python3
now() { date +%s%N; }
ms_since() { echo $((($(now) - $1) / 1000000)); }
paste() { menu $CHAR_MENU Down Down Down Down Return; }
glyph_pixel() {  # R,G,B WHAT: pixel (0, 0) of the enlarged glyph
    main_client_origin
    expect_pixel $((CX + 262 + 8)) $((CY + 8)) "$1" "$2"
}
OWNER_PID=""
owner() {  # LOG HEX: an honest owner of a glyph
    [ -z "$OWNER_PID" ] || kill "$OWNER_PID" 2>/dev/null || true
    /usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.argv[1]))' "$2" >"$WORK/glyph"
    : >"$1"
    $PY "$HERE/selection_owner.py" "$1" tilvero="$WORK/glyph" &
    OWNER_PID=$!
    for _ in $(seq 100); do grep -q ready "$1" && return 0; sleep 0.05; done
    fail "the owner did not take the clipboard"
}

start_editor
owner "$WORK/before.log" 0000000000000000
answered_list "$WORK/before.log"
paste
glyph_pixel 0,0,0 "the cleared glyph"

echo "step: 4 s of takings and releases" >&2
kill "$OWNER_PID" 2>/dev/null || true
OWNER_PID=""
: >"$WORK/storm.log"
$PY "$HERE/owner_storm.py" "$WORK/storm.log" 4 &
STORM_PID=$!
for _ in $(seq 400); do kill -0 "$STORM_PID" 2>/dev/null || break; sleep 0.05; done
kill -0 "$STORM_PID" 2>/dev/null && fail "the storm did not end"
wait "$STORM_PID" || fail "the storm failed"
echo "the storm took and released the clipboard $(sed -n 's/^cycles //p' "$WORK/storm.log") times"

echo "step: an honest owner after the storm" >&2
owner "$WORK/after.log" 8000000000000000
took_at=$(now)
sleep 1
paste
glyph_pixel 255,255,255 "the glyph pasted 1 s after the storm"
echo "Paste 1 s after the storm worked ($(ms_since "$took_at") ms after the owner took the clipboard)"
asked=$(grep -c '^request TARGETS$' "$WORK/after.log" || true)
echo "the owner after the storm was asked for its targets $asked times"
[ "$asked" -le 6 ] || fail "the owner after the storm was asked for its targets $asked times"
kill -0 "$EDITOR_PID" 2>/dev/null || fail "the editor ended"
kill "$OWNER_PID" 2>/dev/null || true
echo PASS
