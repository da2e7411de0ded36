#!/usr/bin/env bash
# A requestor that asks for much and reads nothing costs the editor no more
# than the one copy of what it carries: one MULTIPLE request for 200
# transfers of a carried 30 MB target keeps the editor's peak memory within
# twice the carried bytes and 16 MB, the transfers beyond the bound are
# refused, and the stalled ones are dropped, so the same requestor is served
# again later. Slow readers holding every place cannot keep the target from
# a newcomer: the slowest gives way to it.
source "$(dirname "$0")/lib.sh" "$1"
start_x
PY=/usr/bin/python3
# AddressSanitizer holds up to 256 MB of freed blocks back: the peak would be
# its own, not the editor's.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=4"; fi

copy() { menu $CHAR_MENU Down Down Down Return; }
peak_kb() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$EDITOR_PID/status"; }

SIZE=$((30 << 20))
head -c $SIZE /dev/urandom >"$WORK/png"
start_editor
xclip -quiet -selection clipboard -t image/png -i "$WORK/png" 2>/dev/null &
XCLIP_PID=$!
for _ in $(seq 100); do
    xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx image/png && break
    sleep 0.05
done
before=$(peak_kb)
[ -n "$before" ] || fail "no peak memory of the editor"

echo "step: Copy carries 30 MB over" >&2
start=$(date +%s%N)
copy
# xclip ends when the editor takes the clipboard, after its carry-over.
for _ in $(seq 300); do kill -0 "$XCLIP_PID" 2>/dev/null || break; sleep 0.05; done
kill -0 "$XCLIP_PID" 2>/dev/null && fail "Copy did not take the clipboard"
echo "Copy of 30 MB took $((($(date +%s%N) - start) / 1000000)) ms"
xclip -o -selection clipboard -t TARGETS | grep -qx image/png || fail "Copy left the 30 MB target behind"

echo "step: one MULTIPLE request for 200 transfers, never read" >&2
bound=$(((2 * SIZE + (16 << 20)) / 1024))
$PY "$HERE/hostile_requestor.py" "$WORK/requestor.log" image/png 200 4.5 &
REQUESTOR_PID=$!
# Watched while it lasts, so that a regression is stopped before it takes
# the machine's memory.
for _ in $(seq 1000); do
    grown=$(($(peak_kb) - before))
    if [ "$grown" -gt "$bound" ]; then
        kill -9 "$EDITOR_PID"
        fail "the editor's peak memory grew by $grown kB, more than $bound kB"
    fi
    kill -0 "$REQUESTOR_PID" 2>/dev/null || break
    sleep 0.02
done
wait "$REQUESTOR_PID" || fail "the requestor failed"
echo "peak memory grew by $grown kB from before the Copy (bound $bound kB)"
answered=$(sed -n 's/^answered //p' "$WORK/requestor.log")
again=$(sed -n 's/^again //p' "$WORK/requestor.log")
echo "the editor converted $answered of 200 pairs"
[ "$answered" -ge 1 ] && [ "$answered" -le 16 ] || fail "converted $answered of 200 pairs"
[ "$again" = 1 ] || fail "the stalled transfers were not dropped: a later request got $again"

echo "step: the target itself, still served whole" >&2
xclip -o -selection clipboard -t image/png >"$WORK/got" || fail "image/png not delivered after the flood"
cmp -s "$WORK/got" "$WORK/png" || fail "image/png changed"
kill -0 "$EDITOR_PID" 2>/dev/null || fail "the editor ended"

echo "step: 50 slow readers, then xclip" >&2
$PY "$HERE/slow_requestors.py" "$WORK/slow.log" image/png 50 12 &
SLOW_PID=$!
for _ in $(seq 200); do grep -qs '^served' "$WORK/slow.log" && break; sleep 0.05; done
served=$(sed -n 's/^served \([0-9]*\) refused.*/\1/p' "$WORK/slow.log")
echo "of 50 slow readers $served were served"
[ "$served" = 16 ] || fail "of 50 slow readers ${served:-none} were served, not 16"
sleep 2  # every place is taken, each reader well within the stall bound
start=$(date +%s%N)
timeout 10 xclip -o -selection clipboard -t image/png >"$WORK/got" || fail "image/png refused while slow readers held every place"
echo "xclip beside 16 slow readers: served whole in $((($(date +%s%N) - start) / 1000000)) ms"
cmp -s "$WORK/got" "$WORK/png" || fail "image/png changed beside the slow readers"
for _ in $(seq 300); do kill -0 "$SLOW_PID" 2>/dev/null || break; sleep 0.05; done
wait "$SLOW_PID" || fail "the slow readers failed"
progressing=$(sed -n 's/^progressing //p' "$WORK/slow.log")
echo "$progressing of the 16 slow readers still read at the end"
[ "$progressing" = 15 ] || fail "$progressing of the 16 slow readers still read at the end, not all but the slowest"
kill -0 "$EDITOR_PID" 2>/dev/null || fail "the editor ended"
echo PASS
