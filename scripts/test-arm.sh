#!/usr/bin/env bash
# Cross-builds the Linux program for ARM boards with Debian's cross compilers
# and tests it under qemu-user:
#  - arm64 (build-arm64): the programs, the unit tests and the window tests run
#    under qemu-aarch64, the real window on the virtual display; the staged
#    install, its window, and the Debian package (its Architecture, Depends and
#    files, and lintian);
#  - armhf (build-armhf): the programs, every warning an error, the unit tests
#    under qemu-arm (a 32-bit machine's sizes: off_t, time_t, size_t), and the
#    Debian package, whose Architecture is checked.
# What the emulator cannot show (the hosts a click starts and their reaping by
# the kernel, the real memory figures of a board) is tested only on the boards
# themselves, and those tests skip here saying why: docs/platforms.md.
#
# usage: scripts/test-arm.sh              (as root, it installs what is missing)
#
# Every emulated test has a time limit: one that hangs inside the emulator
# fails alone, after it, and the run goes on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/deps.sh
ensure_cross_packages $ARM_ARCHITECTURES
ensure_display
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
jobs=$(nproc)

binfmt=/proc/sys/fs/binfmt_misc
# The programs the tests start (the script host, a shell running the meter)
# are ARM programs too: the kernel hands them to qemu-user through
# binfmt_misc. An entry already there (from qemu-user-binfmt, or an earlier
# run) is kept.
register_qemu() {
  local cpu=$1 magic=$2 mask=$3 qemu conf
  [ -e "$binfmt/qemu-$cpu" ] && grep -qx enabled "$binfmt/qemu-$cpu" && return 0
  if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
  fi
  [ -w "$binfmt/register" ] || {
    echo "FAIL: cannot register qemu-$cpu with binfmt_misc (needs root and $binfmt)" >&2
    exit 1
  }
  conf=/usr/share/qemu/binfmt.d/qemu-$cpu.conf
  if [ -e "$binfmt/qemu-$cpu" ]; then echo -1 >"$binfmt/qemu-$cpu"; fi
  if [ -r "$conf" ]; then
    cat "$conf" >"$binfmt/register"
  else
    # Older qemu-user packages ship no entry: opened now (flag F), so it is
    # found from any directory and mount namespace.
    qemu=$(command -v "qemu-$cpu") || { echo "FAIL: qemu-user installed no qemu-$cpu" >&2; exit 1; }
    printf '%s' ":qemu-$cpu:M::$magic:$mask:$qemu:F" >"$binfmt/register"
  fi
  grep -qx enabled "$binfmt/qemu-$cpu" || { echo "FAIL: binfmt_misc holds no qemu-$cpu" >&2; exit 1; }
}
register_qemu aarch64 \
  '\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00' \
  '\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
register_qemu arm \
  '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00' \
  '\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
[ "$(cat "$binfmt/status")" = enabled ] || { echo "FAIL: binfmt_misc is disabled" >&2; exit 1; }

# Configures a build for one ARM architecture; the rest of the arguments are
# cache settings.
configure() {
  local dir=$1 toolchain=$2
  shift 2
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
}

started=$SECONDS
echo "== arm64: build and tests under $(qemu-aarch64 --version | head -n 1)"
# The package is made from the programs built here: CPack would first build
# every target, all the tests included.
configure build-arm64 toolchain-aarch64-linux-gnu.cmake -DVAREVIR_TESTS=ON \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
# The tests run here, and what they start; the rest of the arm64 tests are
# the native build's, and cost minutes to build and emulate.
cmake --build build-arm64 -j"$jobs" --target varevir varevir-scripthost varevir-atk-bridge \
  varevir_docs meter_tests gui_tests platform_tests scripthost_tests window_tests
arm64_tests='^(meter_tests|gui_tests|platform_tests|scripthost_tests|window_tests|packaging\..*)$'
(cd build-arm64 && ctest --output-on-failure --timeout 300 -R "$arm64_tests")
echo "arm64: $((SECONDS - started)) s"

started=$SECONDS
echo "== armhf: build (every warning an error), unit tests and package"
configure build-armhf toolchain-arm-linux-gnueabihf.cmake -DVAREVIR_TESTS=ON \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
armhf_tests='^(meter_tests|gui_tests|platform_tests|scripthost_tests)$'
cmake --build build-armhf -j"$jobs" --target varevir varevir-scripthost varevir-atk-bridge \
  varevir_docs meter_tests gui_tests platform_tests scripthost_tests
(cd build-armhf && ctest --output-on-failure --timeout 300 -R "$armhf_tests")
# The package check the native and arm64 builds run in CTest: Architecture,
# Depends, the files, lintian.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-armhf/CMakeCache.txt)
sh tests/packaging/check-deb.sh build-armhf build-armhf/deb tests/packaging/expected-files.txt \
  "$version" armhf
echo "armhf: $((SECONDS - started)) s"
