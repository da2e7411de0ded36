#!/usr/bin/env bash
# Copy puts the glyph beside exactly the targets another program offered,
# each byte for byte, and nothing made up. Opening the "Char" menu asks the
# clipboard for its list of targets only, never for a block. Paste takes only
# a block of exactly 8 bytes. When the editor quits owning the clipboard, a
# clipboard manager receives every target.
source "$(dirname "$0")/lib.sh" "$1"
start_x
PY=/usr/bin/python3

# owner LOG NAME=FILE...: another program owning the clipboard.
owner() {
    local log=$1
    shift
    : >"$log"
    $PY "$HERE/selection_owner.py" "$log" "$@" &
    OWNER_PID=$!
    for _ in $(seq 100); do grep -q ready "$log" && break; sleep 0.05; done
    grep -q ready "$log" || fail "the other program did not take the clipboard"
    answered_list "$log"
}
copy() { menu $CHAR_MENU Down Down Down Return; }
# wait_targets NAME...: waits up to 10 s until the clipboard's owner lists
# every NAME among its targets (a Copy is done once the glyph is listed).
wait_targets() {
    local listed=""
    for _ in $(seq 100); do
        listed=" $(xclip -o -selection clipboard -t TARGETS 2>/dev/null | tr '\n' ' ')"
        local name missing=""
        for name in "$@"; do [[ "$listed" == *" $name "* ]] || missing+=" $name"; done
        [ -z "$missing" ] && return 0
        sleep 0.1
    done
    fail "the clipboard does not list$missing; it lists:$listed"
}
# wait_log LOG WORD: waits up to 10 s for a line of the other program's log.
wait_log() {
    for _ in $(seq 200); do grep -qx "$2" "$1" && return 0; sleep 0.05; done
    fail "$1 never said $2: $(tr '\n' ' ' <"$1")"
}
paste() { menu $CHAR_MENU Down Down Down Down Return; }
glyph0() { main_client_origin; xdotool mousemove $((CX + 262 + 8)) $((CY + 8)) click 1; sleep 0.2; }

# Another program's targets, among them the ones Qt used to rewrite.
printf '\x89PNG\r\n\x1a\n' >"$WORK/png"
head -c 3000 /dev/urandom >>"$WORK/png"
printf 'h\0t\0t\0p\0:\0/\0/\0e\0x\0.\0o\0r\0g\0/\0\n\0E\0x\0 \0t\0i\0t\0l\0e\0' >"$WORK/moz"
printf 'file:///tmp/a%%20b.fnt\r\nfile:///tmp/%%E9.fnt\r\n' >"$WORK/uris"
printf 'h\xc3\xa9llo' >"$WORK/utf8"
printf 'h\xe9llo latin' >"$WORK/latin1"
OFFERED=(image/png text/x-moz-url text/uri-list UTF8_STRING STRING)
owner "$WORK/owner.log" image/png="$WORK/png" text/x-moz-url="$WORK/moz" text/uri-list="$WORK/uris" \
    UTF8_STRING="$WORK/utf8" STRING="$WORK/latin1"

echo "step: Copy beside five targets of another program" >&2
start_editor
glyph0  # paints pixel (0, 0) of glyph 0
copy
wait_log "$WORK/owner.log" lost
wait_targets tilvero
got=$(xclip -o -selection clipboard -t TARGETS | sort | tr '\n' ' ')
want=$(printf '%s\n' "${OFFERED[@]}" tilvero TARGETS MULTIPLE TIMESTAMP | sort | tr '\n' ' ')
[ "$got" = "$want" ] || fail "targets after Copy: $got; wanted $want"
check_target() {  # NAME FILE
    xclip -o -selection clipboard -t "$1" >"$WORK/got" || fail "target $1 not delivered"
    cmp -s "$WORK/got" "$2" || fail "target $1 changed: $(od -c "$WORK/got" | head -3)"
}
check_target image/png "$WORK/png"
check_target text/x-moz-url "$WORK/moz"
check_target text/uri-list "$WORK/uris"
check_target UTF8_STRING "$WORK/utf8"
check_target STRING "$WORK/latin1"
printf '\x80\0\0\0\0\0\0\0' >"$WORK/glyph"
check_target tilvero "$WORK/glyph"
# A second Copy keeps the carried-over targets and replaces the glyph.
copy
wait_targets tilvero image/png
check_target image/png "$WORK/png"
check_target tilvero "$WORK/glyph"

echo "step: a large block" >&2
# A large block is carried over too, taken and handed out in pieces.
head -c 1500000 /dev/urandom >"$WORK/big"
# xclip serves the clipboard from a process of its own until another takes it.
xclip -selection clipboard -t application/x-big -i "$WORK/big"
wait_targets application/x-big
copy
wait_targets tilvero application/x-big
check_target application/x-big "$WORK/big"
check_target tilvero "$WORK/glyph"

echo "step: the Char menu with 100 MB offered" >&2
# The "Char" menu opening while a 100 MB block is offered asks for TARGETS
# only; Paste leaves the glyph alone for a block of any other size than 8.
kill "$OWNER_PID" 2>/dev/null || true
printf '0123456789abcdef' >"$WORK/sixteen"
owner "$WORK/big.log" tilvero=@104857600 UTF8_STRING="$WORK/utf8"
start=$(date +%s%N)
menu $CHAR_MENU Escape
elapsed=$((($(date +%s%N) - start) / 1000000))
requests=$(grep '^request' "$WORK/big.log" | sort -u | tr '\n' ',')
[ "$requests" = "request TARGETS," ] || fail "opening the menu asked for: $requests"
kill "$OWNER_PID" 2>/dev/null || true
echo "the Char menu opened and closed in $elapsed ms with 100 MB offered"

echo "step: Paste of 16 and 8 bytes" >&2
owner "$WORK/sixteen.log" tilvero="$WORK/sixteen"
main_client_origin
expect_pixel $((CX + 262 + 8)) $((CY + 8)) 255,255,255 "glyph 0 before the paste"
paste
expect_pixel $((CX + 262 + 8)) $((CY + 8)) 255,255,255 "glyph 0 after pasting 16 bytes"
[ -z "$(xdotool search --all --onlyvisible --pid "$EDITOR_PID" --name '^clipboard$' 2>/dev/null)" ] ||
    fail "a message box for a 16-byte block"
kill "$OWNER_PID" 2>/dev/null || true
printf '\0\x40\0\0\0\0\0\0' >"$WORK/eight"
owner "$WORK/eight.log" tilvero="$WORK/eight"
paste
expect_pixel $((CX + 262 + 8)) $((CY + 8)) 0,0,0 "pixel (0, 0) after pasting 8 bytes"
expect_pixel $((CX + 262 + 16 + 8)) $((CY + 16 + 8)) 255,255,255 "pixel (1, 1) after pasting 8 bytes"
kill "$OWNER_PID" 2>/dev/null || true

echo "step: the clipboard manager" >&2
# Quitting while owning the clipboard hands it to a clipboard manager, by
# every way out: the close box, a signal, Escape.
close_request "$MAIN_WIN"
wait_exit 10
for way in close TERM Escape; do
    rm -rf "$WORK/saved"
    mkdir -p "$WORK/saved"
    $PY "$HERE/clipboard_manager.py" "$WORK/saved" &
    MANAGER_PID=$!
    for _ in $(seq 200); do [ -e "$WORK/saved/ready" ] && break; sleep 0.05; done
    [ -e "$WORK/saved/ready" ] || fail "the clipboard manager did not start"
    owner "$WORK/last.log" UTF8_STRING="$WORK/utf8"
    start_editor
    glyph0
    copy
    # The editor owns the clipboard once it has taken the other program's text.
    wait_log "$WORK/last.log" lost
    wait_targets tilvero UTF8_STRING
    case $way in
    close) close_request "$MAIN_WIN" ;;
    TERM) kill -TERM "$EDITOR_PID" ;;
    Escape)
        main_client_origin
        xdotool windowfocus --sync "$MAIN_WIN" keydown Escape
        xdotool mousemove $((CX + 100)) $((CY + 100)) mousemove $((CX + 120)) $((CY + 110))
        ;;
    esac
    wait_exit 10
    [ "$way" != Escape ] || xdotool keyup Escape
    [ "$RC" = 0 ] || fail "$way: exit $RC"
    [ -e "$WORK/saved/done" ] || fail "$way: the clipboard manager was not asked to save the clipboard"
    cmp -s "$WORK/saved/UTF8_STRING" "$WORK/utf8" || fail "$way: the manager did not get the other program's text"
    cmp -s "$WORK/saved/tilvero" "$WORK/glyph" || fail "$way: the manager did not get the glyph"
    kill "$MANAGER_PID" "$OWNER_PID" 2>/dev/null || true
done
echo PASS
