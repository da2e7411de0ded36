#!/usr/bin/env bash
# The converter's ZX Spectrum screens as the machine shows them: a tape and
# a SCREEN$ written from a random charset, map and colours (every INK,
# PAPER and BRIGHT, some cells flashing), and a tape written from a SCREEN$
# read, loaded by the fuse emulator on the free OpenSE BASIC ROM. The tape
# is loaded as a user loads it, LOAD "" typed; the SCREEN$ is put into
# display memory by a snapshot. Each time the emulator's screen, its border
# left out, must be the converter's picture pixel for pixel, the palettes
# matched colour for colour (fuse's levels are not ours), in either phase
# of the flashing cells. After the tape's loader the ROM must print through
# CHARS in the charset the tape loaded. A SCREEN$ imported from a picture
# shows that picture.
source "$(dirname "$0")/lib.sh" "$1"
skip() { echo "SKIP: $*"; exit 77; }
ROM=/usr/share/spectrum-roms/opense.rom
FUSE=$(command -v fuse-sdl || true)
[ -n "$FUSE" ] || skip "fuse-sdl is not installed (Debian package fuse-emulator-sdl)"
[ -r "$ROM" ] || skip "the OpenSE BASIC ROM is not installed (Debian package opense-basic)"
CONVERT=$(dirname "$BIN")/tilvero-convert
zx() { /usr/bin/python3 "$HERE/zx_screen.py" "$@"; }
to_screen() { "$CONVERT" "$@" || fail "tilvero-convert $*"; }
FUSE_PID=""
stop_fuse() {
    [ -n "$FUSE_PID" ] && kill -KILL "$FUSE_PID" 2>/dev/null || true
    [ -n "$FUSE_PID" ] && wait "$FUSE_PID" 2>/dev/null || true
    FUSE_PID=""
}
trap 'stop_fuse; cleanup' EXIT

cd "$WORK"
zx fixture . 28
to_screen s.map --font s.fnt --cell-colours s.col s.tap
to_screen s.map --font s.fnt --cell-colours s.col s.scr
to_screen s.scr s2.tap
picture() { to_screen s.map --font s.fnt --cell-colours "$1" --machine zx --size 32x24 --scale 1 "$2"; }
picture s.col shown.png
picture s-flashed.col flashed.png
zx snapshot s.scr s.sna
start_x

# start_fuse ARGS...: a 48K machine at its own speed, no sound, one
# emulated pixel a screen pixel, its settings not saved; its output where
# fail() shows it.
start_fuse() {
    mkdir -p "$WORK/home"
    HOME="$WORK/home" "$FUSE" --machine 48 --rom-48 "$ROM" --no-sound --no-confirm-actions --no-autosave-settings \
        --graphics-filter normal "$@" >"$WORK/editor.log" 2>&1 &
    FUSE_PID=$!
    FUSE_WIN=""
    for _ in $(seq 200); do
        FUSE_WIN=$(xdotool search --onlyvisible --name '^Fuse' 2>/dev/null | head -n 1 || true)
        [ -n "$FUSE_WIN" ] && return 0
        kill -0 "$FUSE_PID" 2>/dev/null || fail "fuse ended at start"
        sleep 0.05
    done
    fail "fuse showed no window within 10 s"
}

capture() { rm -f capture.png; import -window "$FUSE_WIN" capture.png 2>/dev/null && [ -s capture.png ]; }

# wait_for SECONDS WHAT CHECK...: captures the window until `zx CHECK...`
# (on capture.png) succeeds; fails with what the last check said.
wait_for() {
    local seconds=$1 what=$2 said=""
    shift 2
    for _ in $(seq $((seconds * 4))); do
        if capture && said=$(zx "$1" capture.png "${@:2}"); then return 0; fi
        sleep 0.25
    done
    fail "fuse did not show $what within $seconds s: $said"
}

# type_keys KEY...: each key held a tenth of a second, so that the ROM's
# scan of the keyboard, once a frame, sees it.
type_keys() {
    xdotool windowfocus --sync "$FUSE_WIN"
    local k
    for k in "$@"; do
        xdotool keydown "$k"
        sleep 0.1
        xdotool keyup "$k"
        sleep 0.1
    done
}

# load_tape TAPE: LOAD "" typed once the ROM has started (Ctrl is Symbol
# Shift, Symbol Shift + P the quote); the loader shows the screen and waits
# at PAUSE 0.
load_tape() {
    start_fuse --tape "$1"
    wait_for 20 "the ROM's start" lit
    type_keys l o a d ctrl+p ctrl+p Return
    wait_for 60 "the screen of $1" shown shown.png flashed.png
}

load_tape s.tap
# A key ends the PAUSE; the report is printed in the charset CHARS points at.
type_keys space
wait_for 20 "the report printed in the tape's charset" printed s.fnt
stop_fuse

load_tape s2.tap
stop_fuse

start_fuse --snapshot s.sna
wait_for 30 "the SCREEN\$ in display memory" shown shown.png flashed.png
stop_fuse

# A picture in the Spectrum's colours (the map drawn with the built-in
# charset, so that its shapes fit the glyphs) made a SCREEN$: fuse shows the
# picture, its flashing cells now steady.
to_screen s.map --cell-colours s.col --machine zx --size 32x24 --scale 1 rom.png
to_screen rom.png p.scr
zx snapshot p.scr p.sna
start_fuse --snapshot p.sna
wait_for 30 "the SCREEN\$ imported from a picture" shown rom.png rom.png
stop_fuse
echo "PASS"
