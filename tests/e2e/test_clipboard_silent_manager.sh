#!/usr/bin/env bash
# A clipboard manager that never answers the hand-over holds the editor's end
# no longer than its 5 s wait, and a further SIGTERM meanwhile ends it at
# once; either way the exit code is 0, not the signal's.
source "$(dirname "$0")/lib.sh" "$1"
start_x
PY=/usr/bin/python3
now() { date +%s%N; }
ms_since() { echo $((($(now) - $1) / 1000000)); }
copy() { menu $CHAR_MENU Down Down Down Return; }

mkdir -p "$WORK/manager"
$PY "$HERE/clipboard_manager.py" "$WORK/manager" silent 2>"$WORK/manager.log" &
MANAGER_PID=$!
for _ in $(seq 200); do [ -e "$WORK/manager/ready" ] && break; sleep 0.05; done
[ -e "$WORK/manager/ready" ] || fail "the clipboard manager did not start"

# owned_copy: a started editor owns the clipboard through Copy.
owned_copy() {
    rm -f "$WORK/manager/asked"
    start_editor
    copy
    for _ in $(seq 100); do
        xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx tilvero && return 0
        sleep 0.05
    done
    fail "Copy did not take the clipboard"
}
asked() {
    for _ in $(seq 100); do [ -e "$WORK/manager/asked" ] && return 0; sleep 0.05; done
    fail "the clipboard manager was not asked to save the clipboard"
}

echo "step: one SIGTERM" >&2
owned_copy
start=$(now)
kill -TERM "$EDITOR_PID"
asked
wait_exit 15
took=$(ms_since "$start")
echo "one SIGTERM, the manager silent: the editor ended after $took ms (exit $RC)"
[ "$RC" = 0 ] || fail "one SIGTERM: exit $RC"
[ "$took" -ge 4500 ] || fail "the editor did not wait for the manager: it ended after $took ms"
[ "$took" -le 9000 ] || fail "the editor waited $took ms for the manager"

echo "step: a second SIGTERM during the hand-over" >&2
owned_copy
start=$(now)
kill -TERM "$EDITOR_PID"
asked
sleep 1
kill -TERM "$EDITOR_PID" 2>/dev/null || true
wait_exit 15
took=$(ms_since "$start")
echo "two SIGTERMs 1 s apart, the manager silent: the editor ended after $took ms (exit $RC)"
[ "$RC" = 0 ] || fail "a second SIGTERM during the hand-over: exit $RC"
[ "$took" -le 3500 ] || fail "a second SIGTERM did not end the hand-over: the editor ended after $took ms"
kill -0 "$MANAGER_PID" 2>/dev/null || fail "the clipboard manager ended"
kill "$MANAGER_PID" 2>/dev/null || true
echo PASS
