#!/bin/sh
# The program on X servers unlike the usual one, each a private Xvfb:
# - without RENDER it says so in one line and ends with status 1;
# - on screens of 8, 15 and 16 bits its error box shows its red sign. The box
#   comes from a memory file the program cannot read (a mount namespace of
#   the test's own puts one over /proc/meminfo); nothing is clicked.
# usage: check-x-servers.sh <program>
set -eu
[ $# -eq 1 ] || { echo "usage: $0 <program>" >&2; exit 2; }
program=$1
command -v Xvfb >/dev/null && command -v convert >/dev/null && command -v xprop >/dev/null ||
  { echo "SKIP: needs Xvfb, ImageMagick and x11-utils"; exit 77; }
work=$(mktemp -d)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts Xvfb with the given options on a free display; sets DISPLAY.
start_server() {
  for n in $(seq 150 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    # -noreset: the test's own clients come and go while the program connects.
    Xvfb ":$n" -nolisten tcp -noreset "$@" >"$work/xvfb.log" 2>&1 &
    server=$!
    export DISPLAY=":$n"
    # A busy machine may take long to start a server: a generous deadline.
    for _ in $(seq 600); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
    echo "FAIL: Xvfb $* did not start within 60 s: $(cat "$work/xvfb.log")" >&2
    exit 1
  done
  echo "FAIL: no free display number" >&2
  exit 1
}
# The error box: the top-level window that names an owner.
box_window() {
  for id in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -q "window id" && { echo "$id"; return 0; }
  done
  return 1
}
stop_server() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
}

start_server -screen 0 640x480x24 -extension RENDER
status=0
said=$(timeout 120 "$program" 2>&1) || status=$?
stop_server
expected="varevir: the X server has no RENDER extension"
[ "$status" -eq 1 ] && [ "$said" = "$expected" ] ||
  { echo "FAIL: without RENDER: status $status, it said: $said" >&2; exit 1; }
echo "without RENDER: status 1, \"$expected\""

unshare -m true 2>/dev/null || { echo "SKIP: no mount namespace here"; exit 77; }
printf 'garbage\n' >"$work/meminfo"
for depth in 8 15 16 24; do
  start_server -screen 0 640x480x$depth
  timeout 120 unshare -m sh -c "mount --bind '$work/meminfo' /proc/meminfo && exec '$program'" \
    >"$work/program.log" 2>&1 &
  meter=$!
  # The sign is a red disc some 30 pixels across; nothing else is red. The
  # box is looked at, once it is there, until the sign shows, for at most a
  # minute.
  red=0
  deadline=$(($(date +%s) + 60))
  while [ "$red" -lt 300 ] && [ "$(date +%s)" -lt "$deadline" ]; do
    sleep 0.2
    box=$(box_window) || continue
    import -window "$box" "$work/box.png" 2>/dev/null || continue
    red=$(convert "$work/box.png" -fx '(r>0.55&&g<0.2&&b<0.2)?1:0' \
      -format '%[fx:round(mean*w*h)]' info:)
  done
  kill "$meter" 2>/dev/null || true
  wait "$meter" 2>/dev/null || true
  stop_server
  [ "$red" -ge 300 ] || {
    echo "FAIL: depth $depth: after 60 s the error box shows $red red pixels:" \
      "$(cat "$work/program.log")" >&2
    exit 1
  }
  echo "depth $depth: the error box's sign shows ($red red pixels)"
done
