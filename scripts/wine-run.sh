#!/bin/sh
# Runs a Windows program under Wine; CTest's emulator for the Windows builds.
# usage: wine-run.sh DEFAULT_PREFIX PROGRAM [ARGUMENTS...]
#        wine-run.sh DEFAULT_PREFIX --prepare     (only make the prefix)
# The prefix is $WINEPREFIX when set, DEFAULT_PREFIX otherwise; a prefix that
# does not exist yet is made first (once, even when tests start together).
# wine64 starts 32-bit programs too, through 32-bit Wine where it is installed.
set -eu
default_prefix=$1
shift
export WINEPREFIX="${WINEPREFIX:-$default_prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# The loader itself, never the "wine" package's /usr/bin/wine, which would
# run a 64-bit program through its own choice of loader.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64)
wineserver=$(dirname "$wine")/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

# Made once per prefix: the mark is written after the last step.
ready=$WINEPREFIX/.varevir-prefix-fonts
if [ ! -f "$ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      # No Mono or Gecko: nothing here needs them, and their installers would
      # wait for a click. A first start that makes no prefix is tried once
      # more; what Wine said stays in a log beside the prefix.
      for attempt in 1 2; do
        [ -f "$WINEPREFIX/system.reg" ] && break
        echo "wineboot, attempt $attempt" >>"$WINEPREFIX.log"
        WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i >>"$WINEPREFIX.log" 2>&1 ||
          echo "wineboot exited with $?" >>"$WINEPREFIX.log"
        "$wineserver" -w 2>/dev/null || true
      done
      if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wine-run.sh: Wine made no prefix in $WINEPREFIX (see $WINEPREFIX.log)" >&2
        exit 1
      fi
      # Wine has no Arial Narrow, the window's font: Liberation Sans Narrow
      # (fonts-liberation) has its metrics, so the window measures as on
      # Windows.
      if ! "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Arial Narrow' \
        /t REG_SZ /d 'Liberation Sans Narrow' /f >>"$WINEPREFIX.log" 2>&1; then
        echo "wine-run.sh: cannot map Arial Narrow in $WINEPREFIX (see $WINEPREFIX.log)" >&2
        exit 1
      fi
      # Wine's own fonts (fonts-wine), where Windows keeps its fonts: Debian's
      # Wine does not find them where the package puts them, and without
      # Marlett the caption buttons show letters in place of their symbols.
      if [ -d /usr/share/wine/fonts ]; then
        mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
        ln -sf /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
      fi
      "$wineserver" -w 2>/dev/null || true
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
[ "${1:-}" = --prepare ] && exit 0
exec "$wine" "$@"
