#!/bin/sh
# Starts the installed program on the test display and checks that its main
# window shows up, carries the application icon and still runs two seconds
# later, after its first readouts. The button is never clicked: a click would
# start a memory release with this machine's real figures.
# usage: check-installed-window.sh <prefix>     (exit 77: no display to test on)
set -eu
[ $# -eq 1 ] || { echo "usage: $0 <prefix>" >&2; exit 2; }
prefix=$(cd "$1" && pwd) || { echo "FAIL: no folder $1" >&2; exit 1; }
caption="QORV Varevir de Tindaval"

[ -n "${DISPLAY:-}" ] || { echo "SKIP: no DISPLAY"; exit 77; }
xdpyinfo >/dev/null 2>&1 || { echo "SKIP: display $DISPLAY cannot be opened"; exit 77; }
[ -x "$prefix/bin/varevir" ] || { echo "FAIL: $prefix/bin/varevir is not installed" >&2; exit 1; }

# An empty folder to run in, so that anything the program writes shows.
rundir=$(mktemp -d)
log=$(mktemp)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$rundir" "$log"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

(cd "$rundir" && exec "$prefix/bin/varevir") >"$log" 2>&1 &
pid=$!

# Other tests may show windows of the same caption on this display: only the
# one whose _NET_WM_PID is ours counts.
window=
tries=0
while [ -z "$window" ]; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the installed program ended before showing its window:" >&2
    cat "$log" >&2
    exit 1
  fi
  for w in $(xwininfo -root -tree | grep -F "\"$caption\":" | awk '{ print $1 }'); do
    if xprop -id "$w" _NET_WM_PID 2>/dev/null | grep -q "= $pid\$"; then window=$w; fi
  done
  tries=$((tries + 1))
  # Generous, for a loaded machine; the window normally appears at once.
  [ "$tries" -le 300 ] || { echo "FAIL: no window \"$caption\" of pid $pid" >&2; exit 1; }
  [ -n "$window" ] || sleep 0.1
done

xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep -q '^_NET_WM_ICON(CARDINAL)' ||
  { echo "FAIL: window $window has no icon (_NET_WM_ICON)" >&2; exit 1; }

# Shells match the window to its desktop entry by this class.
wm_class=$(ls "$prefix"/share/applications/*.desktop 2>/dev/null | head -n 1 |
  xargs -r sed -n 's/^StartupWMClass=//p')
if [ -n "$wm_class" ]; then
  xprop -id "$window" WM_CLASS | grep -qF ", \"$wm_class\"" ||
    { echo "FAIL: $(xprop -id "$window" WM_CLASS), the desktop entry says $wm_class" >&2; exit 1; }
fi

sleep 2
kill -0 "$pid" 2>/dev/null || { echo "FAIL: the program ended within 2 s:" >&2; cat "$log" >&2; exit 1; }
if [ -n "$(ls -A "$rundir")" ]; then
  echo "FAIL: the program wrote files without a click: $(ls -A "$rundir")" >&2
  exit 1
fi
echo "window $window \"$caption\" shown by $prefix/bin/varevir"
