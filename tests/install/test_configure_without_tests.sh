#!/usr/bin/env bash
# A build with -DBUILD_TESTING=OFF needs Qt Core, Gui and Widgets only: it
# configures with Qt Test and GoogleTest hidden from CMake, while the default
# configuration, which builds the tests, fails without them. With libpng,
# zlib or giflib hidden as well it leaves tilvero-convert out, saying so
# once; the tests need the converter and still require them.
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
grep -q 'build tilvero-convert:' "$WORK/off/build.ninja" || { echo "FAIL: libpng, zlib and giflib found, but tilvero-convert is not built" >&2; exit 1; }

# Each library hidden alone, then all three.
n=0
for hidden in PNG ZLIB GIF "PNG ZLIB GIF"; do
    no_libs=()
    for h in $hidden; do no_libs+=(-DCMAKE_DISABLE_FIND_PACKAGE_$h=ON); done
    n=$((n + 1))
    bare="$WORK/bare$n"  # a name that the libraries' names are not part of
    if ! cmake -S "$SOURCE" -B "$bare" -G Ninja -DBUILD_TESTING=OFF "${hide[@]}" "${no_libs[@]}" >"$bare.log" 2>&1; then
        cat "$bare.log"; echo "FAIL: BUILD_TESTING=OFF does not configure without $hidden" >&2; exit 1
    fi
    said=$(grep -c 'tilvero-convert' "$bare.log" || true)
    [ "$said" -eq 1 ] && grep -q 'tilvero-convert is not built: libpng, zlib or giflib was not found' "$bare.log" \
        || { cat "$bare.log"; echo "FAIL: without $hidden, not one message that tilvero-convert is left out" >&2; exit 1; }
    grep -v 'tilvero-convert is not built' "$bare.log" | grep -q 'PNG\|ZLIB\|GIF' && { cat "$bare.log"; echo "FAIL: more than the one message on the libraries without $hidden" >&2; exit 1; }
    grep -q 'build tilvero-convert:' "$bare/build.ninja" && { echo "FAIL: tilvero-convert is built without $hidden" >&2; exit 1; }
    grep -q 'build tilvero:' "$bare/build.ninja" || { echo "FAIL: without $hidden the editor is not built either" >&2; exit 1; }
done
no_libs=(-DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON)
if cmake -S "$SOURCE" -B "$WORK/bare-tests" -G Ninja -DCMAKE_CXX_COMPILER="$2" "${no_libs[@]}" >"$WORK/bare-tests.log" 2>&1; then
    echo "FAIL: the tests configure without giflib, the converter they test left out" >&2; exit 1
fi
grep -q 'GIF' "$WORK/bare-tests.log" || { cat "$WORK/bare-tests.log"; echo "FAIL: the tests' configuration failed for another reason" >&2; exit 1; }
echo "BUILD_TESTING=OFF configures without Qt Test and GoogleTest, and without libpng, zlib or giflib leaves only the converter out"
