#!/bin/sh
# Builds the fuzz targets with clang in BUILD_DIR and runs each for SECONDS
# over its seed corpus. Usage: run-fuzzers.sh CLANGXX BUILD_DIR [SECONDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
clangxx=$1 build=$2 seconds=${3:-10}
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="$clangxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAREVIR_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build" -j2
cd "$build" && ctest --output-on-failure
