#!/usr/bin/env bash
# File names that are not UTF-8, as old archives have them: a Latin-1 font
# named on the command line loads, and started in a Latin-1 folder the save
# requesters put the files into that folder.
source "$(dirname "$0")/lib.sh" "$1"
start_x

LATIN="$WORK/caf"$'\xe9'
FONT="$LATIN/lat"$'\xe9'".fnt"
mkdir "$LATIN"
# Python reads the name's bytes back from argv as they are.
/usr/bin/python3 -c "import random, sys; random.seed(11); open(sys.argv[1],'wb').write(bytes(random.randrange(256) for _ in range(2048)))" "$FONT"

# wait_size FILE BYTES: up to 20 s, a save syncs the file and its folder.
wait_size() {
    for _ in $(seq 400); do
        [ -f "$1" ] && [ "$(stat -c %s "$1")" = "$2" ] && return 0
        sleep 0.05
    done
    fail "$(printf '%q' "$1") does not hold $2 bytes; the folder holds: $(ls -b "$LATIN" | tr '\n' ' ')"
}

EDITOR_CWD=$LATIN start_editor "$FONT"
# A busy machine may paint late: screenshots for up to 15 s.
for try in $(seq 60); do
    sleep 0.25
    main_client_origin
    screenshot "$WORK/shot.png"
    convert "$WORK/shot.png" -depth 8 "$WORK/shot.ppm"
    /usr/bin/python3 "$HERE/overview_check.py" "$WORK/shot.ppm" $((CX + 2)) $((CY + 2)) "$FONT" >/dev/null 2>&1 && break
    [ "$try" = 60 ] && fail "the Latin-1 font did not load"
done

# File > Save > "IBM 256 chars(2048bytes)", named x; then "Character_map" under its proposed name.
save_through x Down Down Right Down Down Return
wait_size "$LATIN/x.fnt" 2048
cmp -s "$LATIN/x.fnt" "$FONT" || fail "the saved font differs from the loaded one"
save_through "" Down Down Right Down Down Down Return
wait_size "$LATIN/charmap.map" 960

close_request "$MAIN_WIN"
wait_exit 5
[ "$RC" = 0 ] || fail "exit $RC"
saved_beside=$(find "$WORK" -maxdepth 1 \( -name '*.fnt' -o -name '*.map' \) -printf '%f ')
[ -z "$saved_beside" ] || fail "saved outside the folder: $saved_beside"
echo PASS
