#!/bin/sh
# Runs a Windows program under Wine; CTest's emulator for the Windows build.
# usage: wine-run.sh DEFAULT_PREFIX PROGRAM [ARGUMENTS...]
# The prefix is $WINEPREFIX when set, DEFAULT_PREFIX otherwise; a prefix that
# does not exist yet is made first (once, even when tests start together).
set -eu
default_prefix=$1
shift
export WINEPREFIX="${WINEPREFIX:-$default_prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      # No Mono or Gecko: nothing here needs them, and their installers would
      # wait for a click.
      WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i >/dev/null 2>&1
      "$(dirname "$wine")/wineserver64" -w 2>/dev/null || wineserver -w 2>/dev/null || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
