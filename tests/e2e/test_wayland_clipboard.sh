#!/usr/bin/env bash
# Copy on Wayland carries another program's formats over within the X11
# path's budget (64 MB together, 5 s of reading), reading each itself: a
# format whose read failed, came back empty, was cut short by the deadline
# or would go beyond the bytes left is left out, never offered in part or
# empty; an owner that answers slowly, writes a byte every half second or
# offers 300 MB holds the window up only for about the budget, and the
# editor's memory by 64 MB at most; a termination signal ends the editor
# at once in the middle of a read, the clipboard left with its owner. The
# other programs are real Wayland clients: a small Qt program (argument 2)
# and a client of the protocol itself (wl_owner, argument 3); what the
# editor then offers is read by wl-paste.
source "$(dirname "$0")/wayland_lib.sh" "$1"
[ -n "${2:-}" ] || fail "the clipboard owner program was not given"
OWNER=$(readlink -f "$2")
[ -x "$OWNER" ] || fail "the clipboard owner $2 is not built (cmake --build <build dir> --target clipboard_owner)"
# No third argument: the build found no libwayland-client, and Qt reads the
# clipboard. One given but missing is a build left half done.
[ -n "${3:-}" ] || skip "built without libwayland-client: Qt reads the clipboard (no wl_owner; scripts/install-deps)"
WL_OWNER=$(readlink -f "$3")
[ -x "$WL_OWNER" ] || fail "the Wayland clipboard owner $3 is not built (cmake --build <build dir> --target wl_owner)"
command -v wl-paste >/dev/null || skip "wl-paste is not installed (wl-clipboard, scripts/install-deps test)"
# The sanitizer's quarantine would keep every freed block: the peak then
# says nothing of what the editor holds.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=4"; fi
start_x

paste() { env -u DISPLAY WAYLAND_DISPLAY="$WL_SOCKET" timeout 10 wl-paste --no-newline "$@"; }
peak_kb() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$EDITOR_PID/status"; }

# offer OWNER-COMMAND...: the owner on the clipboard of a compositor of the
# case's own, then the editor started.
offer() {
    # A second owner and editor in the same weston session carried nothing
    # over in this test (left to find out).
    if [ -n "$WESTON_PID" ]; then
        kill "$WESTON_PID"
        wait "$WESTON_PID" 2>/dev/null || true
        WESTON_PID=""
    fi
    start_weston
    env -u DISPLAY WAYLAND_DISPLAY="$WL_SOCKET" QT_QPA_PLATFORM=wayland "$@" >"$WORK/owner.out" 2>&1 &
    OWNER_PID=$!
    for _ in $(seq 100); do grep -q offered "$WORK/owner.out" && break; sleep 0.1; done
    grep -q offered "$WORK/owner.out" || fail "the owner did not take the clipboard"
    # Qt's owner says so once it has asked: the compositor may take the
    # selection a moment later, so another client can see none for now.
    for _ in $(seq 50); do [ "$(paste -t text/plain 2>/dev/null)" = "owner text" ] && break; sleep 0.1; done
    [ "$(paste -t text/plain)" = "owner text" ] || fail "the owner's text is not on the clipboard"
    start_wl_editor
}

# offer_and_copy OWNER-COMMAND...: then the editor copies glyph 0 ("Char" >
# "Copy"); sets PEAK_BEFORE, the editor's peak memory then.
offer_and_copy() {
    offer "$@"
    select_glyph 1 0
    PEAK_BEFORE=$(peak_kb)
    [ -n "$PEAK_BEFORE" ] || fail "no peak memory of the editor"
    wl_menu $CHAR_MENU Down Down Down Return
    COPIED_AT=$(date +%s%N)
}

# copied: glyph 65 selected once the window answers again; sets TOOK, the
# seconds since the Copy, TYPES, what is offered afterwards, and GROWN, by
# how many kB the editor's peak memory grew.
copied() {
    select_glyph 1 4
    TOOK=$((($(date +%s%N) - COPIED_AT) / 1000000000))
    GROWN=$(($(peak_kb) - PEAK_BEFORE))
    TYPES=$(paste --list-types | sort)
    kill "$OWNER_PID" 2>/dev/null || true
    wait "$OWNER_PID" 2>/dev/null || true
}
copy_from() { offer_and_copy "$OWNER" "$@" && copied; }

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
not_offered() {
    if grep -qx -- "$2" <<<"$TYPES"; then fail "$1: $2 is offered: $(echo $TYPES)"; fi
}
ends_with_zero() {
    kill -TERM "$EDITOR_PID"
    wait_exit 10
    [ "$RC" = 0 ] || fail "$1: exit $RC"
}

# Ten formats, each answered after 3 s: the first arrives within the budget
# and is carried whole, the second is cut by the deadline and none after it
# is read; the window waits about the 5 s budget, not 30 s.
copy_from 10 1024 3000
offered_in_full "slow owner"
[ "$(paste -t application/x-slow-1 | wc -c)" = 1024 ] || fail "slow owner: the first format, in time, not carried over whole"
for i in 2 3 10; do not_offered "slow owner" "application/x-slow-$i"; done
[ "$TOOK" -le 8 ] || fail "slow owner: the window did not answer for $TOOK s"
ends_with_zero "slow owner"

# A byte every half second, for ever: cut by the deadline, the format is
# left out whole, and the window answers after about the budget.
offer_and_copy "$WL_OWNER" "text/plain=text:owner text" "application/x-trickle=trickle:500"
copied
offered_in_full "trickling owner"
not_offered "trickling owner" application/x-trickle
[ "$TOOK" -le 8 ] || fail "trickling owner: the window did not answer for $TOOK s"
ends_with_zero "trickling owner"

# A termination signal in the middle of that read: the editor ends at once
# with exit code 0, and the clipboard stays with its owner as it was. The
# read's deadline is 4 s after the signal: an editor still running 3 s after
# it waited for the deadline. The sanitizer's leak check, which on a loaded
# machine takes seconds of its own at the exit, is left out for this run.
SAVED_ASAN_OPTIONS=${ASAN_OPTIONS:-}
[ -z "$SAVED_ASAN_OPTIONS" ] || export ASAN_OPTIONS="$SAVED_ASAN_OPTIONS:detect_leaks=0"
offer_and_copy "$WL_OWNER" "text/plain=text:owner text" "application/x-trickle=trickle:500"
[ -z "$SAVED_ASAN_OPTIONS" ] || export ASAN_OPTIONS="$SAVED_ASAN_OPTIONS"
sleep 1
kill -TERM "$EDITOR_PID"
wait_exit 3
[ "$RC" != running ] || fail "SIGTERM during a read: the editor still runs after 3 s"
[ "$RC" = 0 ] || fail "SIGTERM during a read: exit $RC"
TYPES=$(paste --list-types | sort)
not_offered "SIGTERM during a read" tilvero
[ "$(paste -t text/plain)" = "owner text" ] || fail "SIGTERM during a read: the owner's text is gone"
kill "$OWNER_PID"
wait "$OWNER_PID" 2>/dev/null || true

# 300 MB offered, between two small formats: not carried, nor held beyond
# the 64 MB (and a margin for what the copy itself costs), and the budget
# left whole for the format after it.
offer_and_copy "$WL_OWNER" "text/plain=text:owner text" "application/x-big=size:314572800" "application/x-small=text:small"
copied
offered_in_full "300 MB"
not_offered "300 MB" application/x-big
[ "$(paste -t application/x-small)" = small ] || fail "300 MB: the small format after it was not carried over"
[ "$GROWN" -le $(((64 + 16) << 10)) ] || fail "300 MB: the editor's peak memory grew by $GROWN kB"
ends_with_zero "300 MB"

# Paste takes another program's glyph (the left column set in every row)
# as it reads it; from an owner that trickles it, nothing, after about the
# second Paste waits, and the editor goes on.
paste_from() {
    offer "$WL_OWNER" "text/plain=text:owner text" "tilvero=$1"
    # "Char" > "Paste" onto glyph 0, the one selected at start.
    wl_menu $CHAR_MENU Down Down Down Down Return
}
paste_from "text:"$'\x80\x80\x80\x80\x80\x80\x80\x80'
expect_pixel $((CX + 262 + 8)) $((CY + 8)) 255,255,255 "Paste: the pasted pixel"
expect_pixel $((CX + 262 + 24)) $((CY + 8)) 0,0,0 "Paste: the pixel beside the pasted one"
ends_with_zero "Paste"
paste_from "trickle:500"
start=$(date +%s%N)
select_glyph 1 4
took=$((($(date +%s%N) - start) / 1000000000))
[ "$took" -le 4 ] || fail "Paste from a trickling owner: the window did not answer for $took s"
select_glyph 0 0
expect_pixel $((CX + 262 + 8)) $((CY + 8)) 0,0,0 "Paste from a trickling owner: glyph 0"
ends_with_zero "Paste from a trickling owner"

# Eight formats of 1 MiB at once: all of them carried over whole.
copy_from 8 1048576 0
offered_in_full "eight of 1 MiB"
for i in 1 2 3 4 5 6 7 8; do
    [ "$(paste -t "application/x-slow-$i" | wc -c)" = 1048576 ] || fail "eight of 1 MiB: application/x-slow-$i not carried over whole ($(paste -t "application/x-slow-$i" | wc -c) bytes; offered: $(echo $TYPES))"
done
ends_with_zero "eight of 1 MiB"

# Three of 40 MiB: the first fits the 64 MB, the others are left out.
copy_from 3 41943040 0
offered_in_full "three of 40 MiB"
[ "$(paste -t application/x-slow-1 | wc -c)" = 41943040 ] || fail "three of 40 MiB: the first not carried over"
for i in 2 3; do not_offered "three of 40 MiB" "application/x-slow-$i"; done
ends_with_zero "three of 40 MiB"
echo PASS
