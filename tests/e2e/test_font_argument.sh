#!/usr/bin/env bash
# A font named on the command line shows on the overview, pixel for pixel,
# before any event; two arguments load nothing; the user's configuration
# directory stays untouched, also after a file dialog was used.
source "$(dirname "$0")/lib.sh" "$1"
start_x

/usr/bin/python3 -c "import random; random.seed(7); open('$WORK/font.fnt','wb').write(bytes(random.randrange(256) for _ in range(2048)))"

check_overview() {  # font or -
    main_client_origin
    screenshot "$WORK/shot.png"
    convert "$WORK/shot.png" -depth 8 "$WORK/shot.ppm"
    /usr/bin/python3 "$HERE/overview_check.py" "$WORK/shot.ppm" $((CX + 2)) $((CY + 2)) "$1" || fail "overview differs from $1"
}

start_editor "$WORK/font.fnt"
sleep 0.3
check_overview "$WORK/font.fnt"
# Ctrl+O opens the requester; cancelling it leaves everything as it was.
xdotool windowfocus --sync "$MAIN_WIN" key ctrl+o
DIALOG=$(wait_window '^Please choose file to load$')
# The dialog may take the keyboard focus late: Escape until it has gone.
for _ in $(seq 20); do
    xdotool windowfocus --sync "$DIALOG" key Escape 2>/dev/null || true
    sleep 0.25
    xdotool search --all --onlyvisible --pid "$EDITOR_PID" --name '^Please choose file to load$' >/dev/null 2>&1 || break
done
if xdotool search --all --onlyvisible --pid "$EDITOR_PID" --name '^Please choose file to load$' >/dev/null 2>&1; then
    fail "the file requester did not close on Escape"
fi
close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit $RC"

start_editor "$WORK/font.fnt" "$WORK/font.fnt"
sleep 0.3
check_overview -
close_request "$MAIN_WIN"
wait_exit 5

leftovers=$(find "$WORK/home" -mindepth 1 -path "$WORK/home/.cache" -prune -o -print | grep -v "^$WORK/home/config$" || true)
[ -z "$leftovers" ] || fail "files written under the home directory: $leftovers"
echo PASS
