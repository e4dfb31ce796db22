#!/bin/sh
# Builds VAREVIR.EXE for Windows with Debian's MinGW-w64 cross compilers:
#   - the shipped program, 32-bit, with its tests: <win32 dir>/bin/VAREVIR.EXE
#   - the same, 64-bit, with tests, run by wine64:  <win64 dir>/bin/
# usage: scripts/build-windows.sh [WIN32_BUILD_DIR [WIN64_BUILD_DIR]]
# (default: build-win32/ and build-win64/ in the checkout)
# VAREVIR_WARNINGS_AS_ERRORS=ON (as ./test.sh sets it) fails on any warning.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
win32=${1:-$root/build-win32}
win64=${2:-$root/build-win64}
jobs=${JOBS:-2}
werror=-DCMAKE_COMPILE_WARNING_AS_ERROR=${VAREVIR_WARNINGS_AS_ERRORS:-OFF}

cmake -S "$root" -B "$win32" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release "$werror"
cmake --build "$win32" -j "$jobs"

win32=$(cd "$win32" && pwd)
cmake -S "$root" -B "$win64" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAREVIR_SHIPPED_EXE="$win32/bin/VAREVIR.EXE" "$werror"
cmake --build "$win64" -j "$jobs"

echo "Built $win32/bin/VAREVIR.EXE"
