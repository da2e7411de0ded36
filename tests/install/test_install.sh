#!/usr/bin/env bash
# `cmake --install` into a scratch DESTDIR, checked with the distribution's
# own validators: desktop-file-validate, appstreamcli, appstream-util, man
# and man-db's whatis, ImageMagick's identify; then the installed editor
# started under Xvfb, whose window must carry the icon and the window class
# the desktop entry names.
#   test_install.sh BUILD_DIR APP_ID PROGRAM...
BUILD=$(readlink -f "$1")
APP_ID=$2
PROGRAMS=("${@:3}")
source "$(dirname "$0")/../e2e/lib.sh" "$BUILD/tilvero"
SOURCE=$(cd "$HERE/../.." && pwd)
errors=0
problem() { echo "FAIL: $*" >&2; errors=$((errors + 1)); }

ROOT="$WORK/root"
DESTDIR="$ROOT" cmake --install "$BUILD" --prefix /usr >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; fail "cmake --install failed"; }
SHARE="$ROOT/usr/share"

expected=(
    "usr/share/applications/$APP_ID.desktop"
    "usr/share/metainfo/$APP_ID.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$APP_ID.svg"
    usr/share/man/man1/tilvero.1
    usr/share/doc/tilvero/README.md usr/share/doc/tilvero/LICENSE usr/share/doc/tilvero/NOTICE
)
# Every picture the installed README shows, beside it where its link points.
pictures=0
while IFS= read -r picture; do
    expected+=("usr/share/doc/tilvero/$picture")
    pictures=$((pictures + 1))
done < <(grep -oE '!\[[^]]*\]\([^)]+\)' "$ROOT/usr/share/doc/tilvero/README.md" 2>/dev/null | sed -E 's/.*\(([^)]+)\)/\1/' | sort -u)
[ "$pictures" -gt 0 ] || problem "the installed README shows no picture: its links were not read"
sizes=(16 24 32 48 64 128 256)
for s in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${s}x$s/apps/$APP_ID.png"); done
for p in "${PROGRAMS[@]}"; do expected+=("usr/bin/$p"); done
case " ${PROGRAMS[*]} " in *" tilvero-convert "*) expected+=(usr/share/man/man1/tilvero-convert.1) ;; esac
for f in "${expected[@]}"; do [ -f "$ROOT/$f" ] || problem "not installed: $f"; done
for p in "${PROGRAMS[@]}"; do [ -x "$ROOT/usr/bin/$p" ] || problem "usr/bin/$p is not executable"; done
# Nothing outside the prefix, nothing the list above does not know of.
unexpected=$(cd "$ROOT" && find . -type f | sed 's|^\./||' | grep -vxF -f <(printf '%s\n' "${expected[@]}") || true)
[ -z "$unexpected" ] || problem "installed but not expected: $unexpected"

# The desktop entry: valid without a warning, one file to open, no claim on
# a MIME type (.fnt and .map belong to other formats as well).
desktop="$SHARE/applications/$APP_ID.desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || problem "desktop-file-validate failed"
[ -z "$out" ] || problem "desktop-file-validate: $out"
grep -qx 'Exec=tilvero %f' "$desktop" || problem "desktop entry: Exec is not 'tilvero %f'"
grep -qx "Icon=$APP_ID" "$desktop" || problem "desktop entry: Icon is not $APP_ID"
grep -qx 'Categories=.*Graphics;.*' "$desktop" || problem "desktop entry: not in Graphics"
grep -q '^MimeType=' "$desktop" && problem "desktop entry claims MIME types"

# The metainfo: no error from the validator (warnings are printed), and the
# same id and desktop entry.
metainfo="$SHARE/metainfo/$APP_ID.metainfo.xml"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || true
grep -E '^E:' <<<"$out" && problem "appstreamcli: $out"
grep -E 'Validation was successful|warnings: [0-9]+, pedantic|^W:' <<<"$out" >/dev/null || problem "appstreamcli gave no verdict: $out"
# appstream-util (strict where it can be) has one thing to say, that there
# is no <url>: the project has no homepage yet. Anything else fails.
out=$(appstream-util validate-relax --nonet "$metainfo" 2>&1) || problem "appstream-util validate-relax: $out"
# (Each problem is a line "• KIND : TEXT", the bullet a "?" in the C locale.)
out=$(appstream-util validate --nonet "$metainfo" 2>&1 | grep ' : ' | sed -E 's/^[^a-z]*([a-z-]+) +: /\1: /' || true)
[ "$out" = "tag-missing: <url> is not present" ] || problem "appstream-util validate: $out"
for p in "${PROGRAMS[@]}"; do
    grep -q "<binary>$p</binary>" "$metainfo" || problem "metainfo: does not provide $p"
done
provided=$(grep -c '<binary>' "$metainfo" || true)
[ "$provided" = "${#PROGRAMS[@]}" ] || problem "metainfo: provides $provided programs, not the ${#PROGRAMS[@]} installed"
grep -q "<id>$APP_ID</id>" "$metainfo" || problem "metainfo: id is not $APP_ID"
grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" || problem "metainfo: launchable is not $APP_ID.desktop"

# Manual pages: man renders them and has nothing to say.
for page in "$SHARE"/man/man1/*.1; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >"$WORK/page.txt") || problem "man failed on $page"
    [ -z "$out" ] || problem "man --warnings on $(basename "$page"): $out"
    grep -q '^NAME' "$WORK/page.txt" || problem "$(basename "$page") has no NAME section"
done

# whatis (and apropos, and the desktops' searches) show each page's NAME line
# from man-db's index exactly as written: no escape may be lost on the way.
mkdir -p "$WORK/whatis/man1"
cp "$SHARE"/man/man1/*.1 "$WORK/whatis/man1/"
mandb -q "$WORK/whatis" >/dev/null 2>&1 || problem "mandb could not index the pages"
for page in "$WORK"/whatis/man1/*.1; do
    name=$(basename "$page" .1)
    written=$(sed -n '/^\.SH NAME/{n;p;q}' "$page" | sed 's/\\-/-/g')
    shown=$(LC_ALL=C.UTF-8 whatis -l -M "$WORK/whatis" "$name" 2>&1 | sed -E 's/^([^ ]+) \(1\) +- /\1 - /')
    [ "$shown" = "$written" ] || problem "whatis $name: '$shown', the page says '$written'"
done

# One version everywhere a release shows it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
[ -n "$version" ] || problem "no project version in the CMake cache"
for where in "debian/changelog:$(sed -n '1s/^tilvero (\([^)]*\)).*/\1/p' "$SOURCE/debian/changelog")" \
             "metainfo:$(grep -m 1 -o '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)" \
             "tilvero.1:$(sed -n 's/^\.TH .*"tilvero \([^"]*\)".*/\1/p' "$SHARE/man/man1/tilvero.1")"; do
    [ "${where#*:}" = "$version" ] || problem "${where%%:*} has version '${where#*:}', the project $version"
done

# Icons: each PNG of the size its directory names, the SVG a 256-unit square.
for s in "${sizes[@]}"; do
    f="$SHARE/icons/hicolor/${s}x$s/apps/$APP_ID.png"
    [ -f "$f" ] || continue
    got=$(identify -format '%m %wx%h' "$f" 2>&1) || true
    [ "$got" = "PNG ${s}x$s" ] || problem "$f is '$got', not PNG ${s}x$s"
done
python3 - "$SHARE/icons/hicolor/scalable/apps/$APP_ID.svg" <<'PY' || problem "the SVG icon is not a square SVG"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "{http://www.w3.org/2000/svg}svg", root.tag
assert root.get("viewBox") == "0 0 256 256", root.get("viewBox")
PY
python3 "$SOURCE/scripts/gen-app-icon" --check || problem "the committed icon files differ from scripts/gen-app-icon"

# The installed editor: its window has the icon at every size, and the
# window class the desktop entry expects, so a desktop matches the two.
BIN="$ROOT/usr/bin/tilvero"
start_x
start_editor
# The window carries the sizes up to 64 pixels (the larger ones are the
# icon theme's), set once the first frame is drawn, so it is waited for.
# (xprop would cut the long property short, so it is read whole.)
window_icon_sizes() {
    /usr/bin/python3 - "$MAIN_WIN" <<'PY'
import sys
from Xlib import display
d = display.Display()
prop = d.create_resource_object("window", int(sys.argv[1])).get_full_property(d.intern_atom("_NET_WM_ICON"), 0)
v, i, sizes = (prop.value if prop else []), 0, []
while i + 1 < len(v):
    sizes.append(f"{v[i]}x{v[i + 1]}")
    i += 2 + v[i] * v[i + 1]
print(" ".join(sizes))
PY
}
for _ in $(seq 100); do
    icon_sizes=$(window_icon_sizes)
    [ -n "$icon_sizes" ] && break
    sleep 0.05
done
[ "$icon_sizes" = "16x16 24x24 32x32 48x48 64x64" ] || problem "window icon sizes: '$icon_sizes'"
class=$(xprop -id "$MAIN_WIN" WM_CLASS | sed -n 's/.*= "\([^"]*\)", "\([^"]*\)"/\1 \2/p')
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
case " $class " in *" $wm_class "*) ;; *) problem "WM_CLASS is '$class', the desktop entry says '$wm_class'" ;; esac
xdotool windowfocus --sync "$MAIN_WIN" key Escape
wait_exit 10
[ "$RC" = 0 ] || problem "the installed editor did not end on Escape (exit $RC)"

[ "$errors" -eq 0 ] || fail "$errors problems"
echo "installed files: all checks passed"
