#!/usr/bin/env bash
# A build with -DBUILD_TESTING=OFF needs Qt Core, Gui and Widgets only: it
# configures with Qt Test and GoogleTest hidden from CMake, while the default
# configuration, which builds the tests, fails without them. With libpng and
# zlib hidden as well it leaves tilvero-convert out, saying so once; the
# tests need the converter and still require them.
#   test_configure_without_tests.sh SOURCE_DIR CXX_COMPILER
set -euo pipefail
SOURCE=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
hide=(-DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_CXX_COMPILER="$2")

if ! cmake -S "$SOURCE" -B "$WORK/off" -G Ninja -DBUILD_TESTING=OFF "${hide[@]}" >"$WORK/off.log" 2>&1; then
    cat "$WORK/off.log"; echo "FAIL: BUILD_TESTING=OFF does not configure without Qt Test and GoogleTest" >&2; exit 1
fi
if grep -q 'add_test\|tests/' "$WORK/off/CTestTestfile.cmake" 2>/dev/null; then
    echo "FAIL: BUILD_TESTING=OFF still registers tests" >&2; exit 1
fi
if cmake -S "$SOURCE" -B "$WORK/on" -G Ninja "${hide[@]}" >"$WORK/on.log" 2>&1; then
    echo "FAIL: the default configuration succeeds without Qt Test: the check proves nothing" >&2; exit 1
fi
grep -q 'Qt6Test\|Qt6 *Test\|GTest' "$WORK/on.log" || { cat "$WORK/on.log"; echo "FAIL: the default configuration failed for another reason" >&2; exit 1; }
grep -q 'build tilvero-convert:' "$WORK/off/build.ninja" || { echo "FAIL: libpng and zlib found, but tilvero-convert is not built" >&2; exit 1; }

no_png=(-DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON)
if ! cmake -S "$SOURCE" -B "$WORK/bare" -G Ninja -DBUILD_TESTING=OFF "${hide[@]}" "${no_png[@]}" >"$WORK/bare.log" 2>&1; then
    cat "$WORK/bare.log"; echo "FAIL: BUILD_TESTING=OFF does not configure without libpng and zlib" >&2; exit 1
fi
said=$(grep -c 'tilvero-convert' "$WORK/bare.log" || true)
[ "$said" -eq 1 ] && grep -q 'tilvero-convert is not built: libpng and zlib were not found' "$WORK/bare.log" \
    || { cat "$WORK/bare.log"; echo "FAIL: without libpng and zlib, not one message that tilvero-convert is left out" >&2; exit 1; }
grep -v 'tilvero-convert is not built' "$WORK/bare.log" | grep -q 'PNG\|ZLIB' && { cat "$WORK/bare.log"; echo "FAIL: more than the one message on libpng and zlib" >&2; exit 1; }
grep -q 'build tilvero-convert:' "$WORK/bare/build.ninja" && { echo "FAIL: tilvero-convert is built without libpng and zlib" >&2; exit 1; }
grep -q 'build tilvero:' "$WORK/bare/build.ninja" || { echo "FAIL: without libpng and zlib the editor is not built either" >&2; exit 1; }
if cmake -S "$SOURCE" -B "$WORK/bare-tests" -G Ninja -DCMAKE_CXX_COMPILER="$2" "${no_png[@]}" >"$WORK/bare-tests.log" 2>&1; then
    echo "FAIL: the tests configure without libpng and zlib, the converter they test left out" >&2; exit 1
fi
grep -q 'PNG\|ZLIB' "$WORK/bare-tests.log" || { cat "$WORK/bare-tests.log"; echo "FAIL: the tests' configuration failed for another reason" >&2; exit 1; }
echo "BUILD_TESTING=OFF configures without Qt Test and GoogleTest, and without libpng and zlib leaves only the converter out"
