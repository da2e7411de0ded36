#!/usr/bin/env bash
# Pasting into the data field: with nobody owning the clipboard or the
# primary selection, Ctrl+V, Shift+Insert and a middle click do nothing and
# the editor keeps running; text another program offers lands in the field,
# UTF-8 rather than Latin-1 where it offers both; the field's own text
# copied is pasted back.
source "$(dirname "$0")/lib.sh" "$1"
start_x
FIELD_X=$((262 + 64)) FIELD_Y=$((148 + 20))

# field_text: the field's whole text, read back through the clipboard.
field_text() {
    xdotool key ctrl+a ctrl+c
    sleep 0.2
    xclip -o -selection clipboard
}
alive() { kill -0 "$EDITOR_PID" 2>/dev/null || { wait_exit 1; fail "$1: the editor ended (exit $RC)"; }; }

start_editor
xdotool windowfocus --sync "$MAIN_WIN"
click_client $FIELD_X $FIELD_Y
[ -z "$(xclip -o -selection clipboard 2>/dev/null || true)" ] || fail "the clipboard has an owner"
xdotool key ctrl+v
sleep 0.3
alive "Ctrl+V with no clipboard owner"
xdotool key shift+Insert
sleep 0.3
alive "Shift+Insert with no clipboard owner"
main_client_origin
xdotool mousemove $((CX + FIELD_X)) $((CY + FIELD_Y)) click 2
sleep 0.3
alive "middle click with no primary selection"
[ "$(field_text)" = "0,0,0,0,0,0,0,0" ] || fail "the field changed: $(field_text)"

# Text offered by another program is pasted as plain text.
printf 'abc' | xclip -selection clipboard -loops 0 &
XCLIP_PID=$!
sleep 0.3
click_client $FIELD_X $FIELD_Y
xdotool key End ctrl+v
sleep 0.3
kill "$XCLIP_PID" 2>/dev/null || true
[ "$(field_text)" = "0,0,0,0,0,0,0,0abc" ] || fail "after Ctrl+V the field holds '$(field_text)'"

# Another program's text as it offers it: UTF8_STRING before STRING, and
# STRING (Latin-1) where that is all.
printf 'h\xc3\xa9' >"$WORK/utf8"
printf 'x\xe9' >"$WORK/latin1"
for offer in "UTF8_STRING=$WORK/utf8 STRING=$WORK/latin1:hé" "STRING=$WORK/latin1:xé"; do
    : >"$WORK/owner.log"
    # shellcheck disable=SC2086
    /usr/bin/python3 "$HERE/selection_owner.py" "$WORK/owner.log" ${offer%%:*} &
    OWNER_PID=$!
    for _ in $(seq 100); do grep -q ready "$WORK/owner.log" && break; sleep 0.05; done
    click_client $FIELD_X $FIELD_Y
    xdotool key ctrl+a BackSpace ctrl+v
    sleep 0.3
    got=$(field_text)
    kill "$OWNER_PID" 2>/dev/null || true
    [ "$got" = "${offer#*:}" ] || fail "pasting ${offer%%:*}: the field holds '$got'"
done
# The field's own text, copied: Ctrl+V brings it back.
click_client $FIELD_X $FIELD_Y
xdotool key End ctrl+v
sleep 0.3
[ "$(field_text)" = "xéxé" ] || fail "pasting the field's own text: the field holds '$(field_text)'"

printf 'xyz' | xclip -selection primary -loops 0 &
XCLIP_PID=$!
sleep 0.3
click_client $FIELD_X $FIELD_Y
xdotool key End
main_client_origin
xdotool mousemove $((CX + FIELD_X)) $((CY + FIELD_Y)) click 2
sleep 0.3
kill "$XCLIP_PID" 2>/dev/null || true
case "$(field_text)" in *xyz*) ;; *) fail "the middle click pasted nothing: '$(field_text)'";; esac
alive "pasting"
close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit $RC"
echo PASS
