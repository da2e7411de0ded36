#!/usr/bin/env bash
# Copy on Wayland carries another program's formats over within the X11
# path's budget (64 MB together, 5 s of reading): a format whose read failed
# or came back empty is left out, never offered empty, a format beyond the
# bytes left is left out, and a slow owner holds the window up only for
# about the budget. The other program is a real Wayland client (a small Qt
# program, argument 2); what the editor then offers is read by wl-paste.
source "$(dirname "$0")/wayland_lib.sh" "$1"
OWNER=$(readlink -f "${2:-}")
[ -x "$OWNER" ] || fail "the clipboard owner program was not given"
command -v wl-paste >/dev/null || skip "wl-paste is not installed (wl-clipboard, scripts/install-deps test)"
start_x

paste() { env -u DISPLAY WAYLAND_DISPLAY="$WL_SOCKET" timeout 10 wl-paste --no-newline "$@"; }

# copy_from COUNT SIZE DELAY: the owner offers, the editor copies glyph 0;
# sets TYPES, what is offered afterwards, and TOOK, the seconds the editor's
# window did not answer.
copy_from() {
    # Each case in a compositor of its own: a second owner and editor in the
    # same weston session carried nothing over in this test (left to find out).
    if [ -n "$WESTON_PID" ]; then
        kill "$WESTON_PID"
        wait "$WESTON_PID" 2>/dev/null || true
        WESTON_PID=""
    fi
    start_weston
    env -u DISPLAY WAYLAND_DISPLAY="$WL_SOCKET" QT_QPA_PLATFORM=wayland "$OWNER" "$@" >"$WORK/owner.out" 2>&1 &
    OWNER_PID=$!
    for _ in $(seq 100); do grep -q offered "$WORK/owner.out" && break; sleep 0.1; done
    grep -q offered "$WORK/owner.out" || fail "the owner did not take the clipboard"
    [ "$(paste -t text/plain)" = "owner text" ] || fail "the owner's text is not on the clipboard"
    start_wl_editor
    select_glyph 1 0
    # "Char" > "Copy", then glyph 65 selected: its cell shows the cursor
    # once the window answers again.
    wl_menu $CHAR_MENU Down Down Down Return
    local start end
    start=$(date +%s%N)
    select_glyph 1 4
    end=$(date +%s%N)
    TOOK=$(((end - start) / 1000000000))
    TYPES=$(paste --list-types | sort)
    kill "$OWNER_PID" 2>/dev/null || true
    wait "$OWNER_PID" 2>/dev/null || true
}

# offered_in_full: every offered format reads back non-empty, the glyph as 8 bytes.
offered_in_full() {
    local t n
    for t in $TYPES; do
        n=$(paste -t "$t" | wc -c)
        [ "$n" -gt 0 ] || fail "$1: $t is offered empty"
    done
    grep -qx tilvero <<<"$TYPES" || fail "$1: the glyph is not offered"
    [ "$(paste -t tilvero | wc -c)" = 8 ] || fail "$1: the glyph is not 8 bytes"
    [ "$(paste -t text/plain)" = "owner text" ] || fail "$1: the owner's text was not carried over"
}

# Ten formats, each answered after 3 s: every read fails, none is offered,
# and the window waits about the 5 s budget (and one read), not 10 s or more.
copy_from 10 1024 3000
offered_in_full "slow owner"
if grep -q '^application/x-slow' <<<"$TYPES"; then fail "slow owner: formats whose read failed are offered: $TYPES"; fi
[ "$TOOK" -le 8 ] || fail "slow owner: the window did not answer for $TOOK s"
kill -TERM "$EDITOR_PID"
wait_exit 10
[ "$RC" = 0 ] || fail "exit $RC"

# Eight formats of 1 MiB at once: all of them carried over whole.
copy_from 8 1048576 0
offered_in_full "eight of 1 MiB"
for i in 1 2 3 4 5 6 7 8; do
    [ "$(paste -t "application/x-slow-$i" | wc -c)" = 1048576 ] || fail "eight of 1 MiB: application/x-slow-$i not carried over whole ($(paste -t "application/x-slow-$i" | wc -c) bytes; offered: $(echo $TYPES))"
done
kill -TERM "$EDITOR_PID"
wait_exit 10

# Three of 40 MiB: the first fits the 64 MB, the others are left out.
copy_from 3 41943040 0
offered_in_full "three of 40 MiB"
[ "$(paste -t application/x-slow-1 | wc -c)" = 41943040 ] || fail "three of 40 MiB: the first not carried over"
if grep -q '^application/x-slow-[23]$' <<<"$TYPES"; then fail "three of 40 MiB: more than the budget offered: $TYPES"; fi
kill -TERM "$EDITOR_PID"
wait_exit 10
[ "$RC" = 0 ] || fail "exit $RC"
echo PASS
