#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the editor as "Quit" does: exit code 0 and
# the private folder of the dialogs' history removed. A later start removes
# the folders of this user's editors that were killed, and keeps the rest; an
# unusable TMPDIR never puts the folder outside /tmp; a lost X connection
# removes it too and ends with exit code 0.
source "$(dirname "$0")/lib.sh" "$1"
start_x
mkdir -p "$WORK/tmp"
export TMPDIR="$WORK/tmp"
REQUESTER='^Please choose file to load$'

open_requester() {
    xdotool windowfocus --sync "$MAIN_WIN" key ctrl+o
    DIALOG=$(wait_window "$REQUESTER")
}
close_requester() { escape_until_closed "$DIALOG" "$REQUESTER"; }
# folders DIR: the editor's dialog folders in DIR.
folders() { find "$1" -maxdepth 1 -name "tilvero-dialogs-$EDITOR_PID-*" 2>/dev/null; }

for sig in TERM INT HUP; do
    start_editor
    open_requester
    [ -n "$(folders "$TMPDIR")" ] || fail "no dialog folder in TMPDIR"
    # TERM while the requester is open, the others after it closed.
    [ "$sig" = TERM ] || close_requester
    pid=$EDITOR_PID
    kill -"$sig" "$EDITOR_PID"
    wait_exit 5
    [ "$RC" = 0 ] || fail "SIG$sig: exit $RC"
    EDITOR_PID=$pid
    [ -z "$(folders "$TMPDIR")" ] || fail "SIG$sig left $(folders "$TMPDIR")"
done

# Folders of processes that are gone are removed at start-up; a live
# process's folder, a link and what it points to stay.
sleep 0 & dead=$!
wait "$dead"
mkdir -p "$TMPDIR/tilvero-dialogs-$dead-AAAAAA/sub" "$TMPDIR/tilvero-dialogs-$$-BBBBBB" "$WORK/target"
touch "$TMPDIR/tilvero-dialogs-$dead-AAAAAA/sub/QtProject.conf" "$WORK/target/keep"
ln -s "$WORK/target" "$TMPDIR/tilvero-dialogs-$dead-CCCCCC"
if [ "$(id -u)" = 0 ]; then
    mkdir "$TMPDIR/tilvero-dialogs-$dead-DDDDDD"
    chown nobody "$TMPDIR/tilvero-dialogs-$dead-DDDDDD"
else
    echo "note: not root, so no folder of another user can be made to show it is kept"
fi
start_editor
for _ in $(seq 50); do [ -e "$TMPDIR/tilvero-dialogs-$dead-AAAAAA" ] || break; sleep 0.05; done
[ ! -e "$TMPDIR/tilvero-dialogs-$dead-AAAAAA" ] || fail "a dead process's folder was kept"
[ -d "$TMPDIR/tilvero-dialogs-$$-BBBBBB" ] || fail "a live process's folder was removed"
[ -L "$TMPDIR/tilvero-dialogs-$dead-CCCCCC" ] && [ -e "$WORK/target/keep" ] || fail "a link or its target was removed"
if [ "$(id -u)" = 0 ]; then
    [ -d "$TMPDIR/tilvero-dialogs-$dead-DDDDDD" ] || fail "another user's folder was removed"
fi
close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit $RC"

# An unusable TMPDIR: the folder goes to /tmp, and nowhere else.
mkdir -p "$WORK/relative-tmp"
touch "$WORK/a-file"
for bad in /nonexistent-tilvero-tmp "$WORK/a-file" relative-tmp ""; do
    TMPDIR=$bad start_editor
    open_requester
    close_requester
    [ -n "$(folders /tmp)" ] || fail "TMPDIR='$bad': no folder in /tmp"
    [ -z "$(folders /)" ] && [ -z "$(folders "$WORK/relative-tmp")" ] || fail "TMPDIR='$bad': a folder outside /tmp"
    pid=$EDITOR_PID
    close_request "$MAIN_WIN"
    wait_exit 5
    [ "$RC" = 0 ] || fail "exit $RC"
    EDITOR_PID=$pid
    [ -z "$(folders /tmp)" ] || fail "TMPDIR='$bad': $(folders /tmp) left"
done

# The X server goes away under a running editor.
start_editor
open_requester
close_requester
pid=$EDITOR_PID
kill "$XVFB_PID"
XVFB_PID=""
wait_exit 10
[ "$RC" = 0 ] || fail "without its X server: exit $RC"
EDITOR_PID=$pid
[ -z "$(folders "$TMPDIR")" ] || fail "the lost X connection left $(folders "$TMPDIR")"
echo PASS
