#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build under a virtual
# display, then the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ensure_packages $LINUX_PACKAGES $WINDOWS_PACKAGES
ensure_display

cmake -S . -B build -DVAREVIR_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j"$(nproc)")

if [ -x scripts/test-windows.sh ]; then
  scripts/test-windows.sh
fi
echo "All tests passed."
