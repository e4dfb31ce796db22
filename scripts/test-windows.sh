#!/bin/bash
# Builds both Windows builds and runs their tests under Wine: the meter's unit
# tests, the Win32 services, the main window (a click runs Wine's own script
# host), VAREVIR.EXE started and closed, and the shipped 32-bit VAREVIR.EXE
# checked without running it.
# usage: scripts/test-windows.sh [WIN32_BUILD_DIR [WIN64_BUILD_DIR]]
# Needs an X display (DISPLAY; a private Xvfb is started when there is none).
# WINEPREFIX is taken from the environment, or made in the 64-bit build dir.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
ensure_packages $WINDOWS_PACKAGES xvfb xauth x11-utils
ensure_display

win32=${1:-$root/build-win32}
win64=${2:-$root/build-win64}
"$root/scripts/build-windows.sh" "$win32" "$win64"
win64=$(cd "$win64" && pwd)

export WINEPREFIX="${WINEPREFIX:-$win64/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo "$(dirname "$wine")/wineserver")
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Preparing the Wine prefix $WINEPREFIX" >&2
  mkdir -p "$WINEPREFIX"
  # No Mono or Gecko: nothing here needs them, and their installers would
  # wait for a click.
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i >/dev/null 2>&1
fi
# One Wine server for the whole run, so that each test program starts in a
# moment; it leaves by itself ten seconds after the last one ends. (One may
# already be running, left by wineboot: that one serves as well.)
"$wineserver" -p10 2>/dev/null || true

cd "$win64"
ctest --output-on-failure
