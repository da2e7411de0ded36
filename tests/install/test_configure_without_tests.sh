#!/usr/bin/env bash
# A build with -DBUILD_TESTING=OFF needs Qt Core, Gui and Widgets only: it
# configures with Qt Test and GoogleTest hidden from CMake, while the default
# configuration, which builds the tests, fails without them.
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
echo "BUILD_TESTING=OFF configures without Qt Test and GoogleTest"
