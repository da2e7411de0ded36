#!/usr/bin/env bash
# scripts/install-deps against stand-ins for dpkg-query, apt-cache, apt-get,
# sudo and id on a PATH of their own, so every case runs the same way as root
# and as an ordinary user, and nothing is installed; scripts/check-display,
# which `make run` asks first; and debian/control against the build lists.
set -euo pipefail

SCRIPTS=$(readlink -f "$(dirname "$0")/../../scripts")
SCRIPT=$SCRIPTS/install-deps
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A bin directory with the tools the script needs and the stand-ins.
mkdir "$WORK/tools"
for tool in bash awk sed grep head cat; do ln -s "$(command -v "$tool")" "$WORK/tools/$tool"; done
stub() { printf '#!%s\n%s\n' "$(command -v bash)" "$2" >"$WORK/tools/$1"; chmod +x "$WORK/tools/$1"; }
stub dpkg-query 'grep -qx -- "${@: -1}" "$FAKE/installed" && echo "install ok installed"'
stub apt-cache 'case $1 in
  show) grep -qx -- "${@: -1}" "$FAKE/offered" ;;
  depends) printf "%s\n  Depends: clang-%s\n" "$2" "$(cat "$FAKE/clang")" ;;
esac'
stub apt-get 'echo "apt-get $*" >>"$FAKE/calls"'
stub id 'cat "$FAKE/uid"'
# sudo as the user meets it ($FAKE/sudo): nopasswd, password (right when
# typed) or refuse (the user may not use it); a password is read from the
# controlling terminal only, and a command runs only once sudo let the user in.
sudo_stub='mode=$(cat "$FAKE/sudo")
case $1 in
  -n) [ "$mode" = nopasswd ] && exit 0; echo "sudo: a password is required" >&2; exit 1 ;;
  -v) [ "$mode" = nopasswd ] && exit 0
      { : </dev/tty; } 2>/dev/null || { echo "sudo: a terminal is required to read the password" >&2; exit 1; }
      echo "sudo -v" >>"$FAKE/calls"
      [ "$mode" = password ] || { echo "sudo: 3 incorrect password attempts" >&2; exit 1; }
      : >"$FAKE/let-in"; exit 0 ;;
esac
[ "$mode" = nopasswd ] || [ -e "$FAKE/let-in" ] || { echo "sudo: a password is required" >&2; exit 1; }
echo "sudo" >>"$FAKE/calls"; exec "$@"'

# setup UID SUDO(none|nopasswd|password|refuse) INSTALLED...: a fresh fake system.
setup() {
    export FAKE="$WORK/fake"
    rm -rf "$FAKE"; mkdir "$FAKE"
    echo "$1" >"$FAKE/uid"
    rm -f "$WORK/tools/sudo"
    [ "$2" = none ] || { stub sudo "$sudo_stub"; echo "$2" >"$FAKE/sudo"; }
    shift 2
    printf '%s\n' "$@" >"$FAKE/installed"
    "$SCRIPT" --list test >"$FAKE/offered"
    echo 14 >"$FAKE/clang"
    : >"$FAKE/calls"
}
# Without a controlling terminal, as under CI, whether or not the tests were
# started from one; run_on_terminal gives the script a terminal of its own.
run() { setsid -w env PATH="$WORK/tools" "$SCRIPT" "$@" >"$FAKE/out" 2>"$FAKE/err" </dev/null; }
run_on_terminal() {
    local command
    command=$(printf '%q ' env PATH="$WORK/tools" "$SCRIPT" "$@")
    setsid -w script -qec "$command 2>$(printf %q "$FAKE/err")" /dev/null >"$FAKE/out" </dev/null
}
list() { "$SCRIPT" --list "$1"; }
all_but() { list test | grep -vx -e "$1"; }

# --- which packages each target asks for
# (grep reads a whole list: with -q it would stop early, and under pipefail
# the writer's broken pipe would count as a miss.)
has() { list "$1" | grep -x -- "$2" >/dev/null || fail "target $1 lacks $2"; }
lacks() { ! list "$1" | grep -x -- "$2" >/dev/null || fail "target $1 has $2"; }
for p in cmake g++ qt6-base-dev fonts-dejavu-core; do
    for t in run test bench fuzz package; do has "$t" "$p"; done
done
for p in clang libclang-rt-dev libgtest-dev xvfb libbenchmark-dev lintian debhelper; do lacks run "$p"; done
for p in clang libclang-rt-dev libgtest-dev libgmock-dev xvfb xdotool desktop-file-utils appstream man-db \
         gcc cc65 acme pasmo xfonts-utils fontforge-nox python3-fontforge kbd console-setup-linux python3-pil \
         fuse-emulator-sdl opense-basic; do has test "$p"; done
lacks test libbenchmark-dev
for p in libbenchmark-dev xvfb python3-xlib; do has bench "$p"; done
lacks bench clang
for p in clang libclang-rt-dev; do has fuzz "$p"; done
lacks fuzz xvfb
for p in debhelper dpkg-dev lintian build-essential libxcb1-dev libgtest-dev libgmock-dev; do has package "$p"; done
lacks package clang
versioned=$(list test | grep -E -e '-[0-9]+(-dev)?$' || true)
[ -z "$versioned" ] || fail "a versioned package name: $versioned"

# --- the package builds with what the build needs here: every build
# package of `make run` and the unit tests' (those only without nocheck)
# are among debian/control's Build-Depends
build_depends=$(sed -n '/^Build-Depends:/,/^[A-Z]/p' "$SCRIPTS/../debian/control" | sed '$d' \
    | sed 's/^Build-Depends://' | tr ',' '\n' | sed -E 's/^ +//; s/ +$//; s/ *\([^)]*\)//' | grep -v '^$')
for p in cmake ninja-build $(list run | grep -- '-dev$'); do
    grep -qx -- "$p" <<<"$build_depends" || fail "debian/control: Build-Depends lacks $p"
done
for p in libgtest-dev libgmock-dev; do
    grep -qx -- "$p <!nocheck>" <<<"$build_depends" || fail "debian/control: Build-Depends lacks $p <!nocheck>"
done

# --- nothing missing: no apt call, exit 0, even without root or sudo
setup 1000 none $(list test)
run test || fail "all installed: exit $?"
run bogus && fail "an unknown target succeeds"
[ -s "$FAKE/calls" ] && fail "all installed: apt was called: $(cat "$FAKE/calls")"

# --- an ordinary user who may not install: one message on stderr, the reason
# and then the exact line, a failure, no apt call and none of sudo's own words
for case in "none:you are not root and there is no sudo" \
            "password:sudo needs a password but there is no terminal to ask for it"; do
    setup 1000 "${case%%:*}" $(all_but 'xvfb\|clang')
    if run test; then fail "${case%%:*}: exit 0"; fi
    expected="install-deps: missing Debian packages, and ${case#*:}; as root, run:
apt-get update && apt-get install -y --no-install-recommends clang xvfb"
    [ "$(cat "$FAKE/err")" = "$expected" ] || fail "${case%%:*}: printed '$(cat "$FAKE/err")'"
    [ -s "$FAKE/out" ] && fail "${case%%:*}: wrote to stdout: $(cat "$FAKE/out")"
    [ -s "$FAKE/calls" ] && fail "${case%%:*}: calls were: $(cat "$FAKE/calls")"
done

# --- run asks only for the build and runtime packages
setup 1000 none
run run && fail "run, nothing installed: exit 0"
[ "$(tail -n 1 "$FAKE/err")" = "apt-get update && apt-get install -y --no-install-recommends $(list run | tr '\n' ' ' | sed 's/ $//')" ] \
    || fail "run: printed '$(cat "$FAKE/err")'"

# --- through sudo without a password, as root without sudo, and through sudo
# with the password typed on a terminal: update, then install only what is missing
for who in "1000 nopasswd run" "0 none run" "1000 password run_on_terminal"; do
    set -- $who
    setup "$1" "$2" $(all_but 'libgtest-dev\|kbd')
    "$3" test || fail "$who: exit $?"
    prefix=""; [ "$1" = 0 ] || prefix="sudo"$'\n'
    expected="${prefix}apt-get update -q"$'\n'"${prefix}apt-get install -y -q --no-install-recommends libgtest-dev kbd"
    [ "$2" = password ] && expected="sudo -v"$'\n'"$expected"
    [ "$(cat "$FAKE/calls")" = "$expected" ] || fail "$who: calls were: $(cat "$FAKE/calls")"
done

# --- a terminal, but sudo will not have the user: sudo's refusal, then the line
setup 1000 refuse $(all_but 'kbd')
if run_on_terminal test; then fail "refused: exit 0"; fi
[ "$(tail -n 1 "$FAKE/err")" = "apt-get update && apt-get install -y --no-install-recommends kbd" ] \
    || fail "refused: printed '$(cat "$FAKE/err")'"
[ "$(cat "$FAKE/calls")" = "sudo -v" ] || fail "refused: calls were: $(cat "$FAKE/calls")"

# --- a distribution without the unversioned runtime (libclang-rt-dev):
# the one matching its default clang is taken, and counts as present once installed
setup 0 none $(all_but 'libclang-rt-dev')
grep -vx libclang-rt-dev "$FAKE/offered" >"$FAKE/o" && echo libclang-rt-18-dev >>"$FAKE/o" && mv "$FAKE/o" "$FAKE/offered"
echo 18 >"$FAKE/clang"
run fuzz || fail "versioned runtime: exit $?"
grep -qx 'apt-get install -y -q --no-install-recommends libclang-rt-18-dev' "$FAKE/calls" \
    || fail "versioned runtime: calls were: $(cat "$FAKE/calls")"
echo libclang-rt-18-dev >>"$FAKE/installed"; : >"$FAKE/calls"
run fuzz || fail "versioned runtime installed: exit $?"
[ -s "$FAKE/calls" ] && fail "versioned runtime installed: apt was called again"

# --- no display: one line that says so, and a failure; a display: silence
if out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$SCRIPTS/check-display" 2>&1); then fail "no display: exit 0"; fi
[ "$(echo "$out" | wc -l)" -eq 1 ] && echo "$out" | grep 'needs a display' >/dev/null || fail "no display: printed '$out'"
for var in DISPLAY=:7 WAYLAND_DISPLAY=wayland-0 QT_QPA_PLATFORM=offscreen; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$var" "$SCRIPTS/check-display" 2>&1) || fail "$var: exit $?"
    [ -z "$out" ] || fail "$var: printed '$out'"
done

if [ "$failures" -ne 0 ]; then echo "$failures failures" >&2; exit 1; fi
echo "install-deps, check-display: all cases passed"
