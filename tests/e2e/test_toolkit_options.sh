#!/usr/bin/env bash
# The one command-line argument is the editor's: a font named like one of
# Qt's own options ("-reverse") loads, and the window is not mirrored. Qt's
# environment variables still choose its platform.
source "$(dirname "$0")/lib.sh" "$1"
start_x

/usr/bin/python3 -c "import random; random.seed(11); open('$WORK/-reverse','wb').write(bytes(random.randrange(256) for _ in range(2048)))"
start_editor -reverse
sleep 0.3
main_client_origin
screenshot "$WORK/shot.png"
convert "$WORK/shot.png" -depth 8 "$WORK/shot.ppm"
/usr/bin/python3 "$HERE/overview_check.py" "$WORK/shot.ppm" $((CX + 2)) $((CY + 2)) "$WORK/-reverse" || fail "the font '-reverse' is not on the overview"
# "File" is the leftmost title: its first item opens the requester.
menu $FILE_MENU Down Return
DIALOG=$(wait_window '^Please choose file to load$')
escape_until_closed "$DIALOG" '^Please choose file to load$'
close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit $RC"

# QT_QPA_PLATFORM still applies: offscreen, with no X display at all.
(cd "$WORK" && exec env -u DISPLAY QT_QPA_PLATFORM=offscreen HOME="$WORK/home" "$BIN" -reverse >"$WORK/editor.log" 2>&1) &
EDITOR_PID=$!
sleep 1
kill -0 "$EDITOR_PID" 2>/dev/null || { wait_exit 1; fail "offscreen start ended: $RC"; }
kill -TERM "$EDITOR_PID"
wait_exit 5
[ "$RC" = 0 ] || fail "offscreen run: exit $RC"
echo PASS
