#!/bin/sh
# The accessibility bridge beside the program is not one it may load: a FIFO,
# a directory, a symbolic link, cut short, built for another machine, one
# that others may change. With assistive technology on, the program says in
# one line what is wrong with it and runs on, never blocking and never
# crashing in the loader.
# usage: check-bridge-file.sh <program> <bridge>
set -eu
[ $# -eq 2 ] || { echo "usage: $0 <program> <bridge>" >&2; exit 2; }
program=$(realpath "$1") bridge=$(realpath "$2")
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no DISPLAY"; exit 77; }
# The program loads its bridge only once an accessibility bus and its
# registry have answered it: at-spi2-core's, in a session bus of the test's
# own, whose address is given as AT_SPI_BUS_ADDRESS.
if [ -z "${VAREVIR_OWN_SESSION:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "SKIP: no dbus-run-session"; exit 77; }
  VAREVIR_OWN_SESSION=1 exec dbus-run-session -- sh "$0" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
AT_SPI_BUS_ADDRESS=$(dbus-send --session --print-reply=literal --reply-timeout=60000 \
  --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>&1 | tr -d ' ') || true
case $AT_SPI_BUS_ADDRESS in
  unix:*) ;;
  *) echo "SKIP: no accessibility bus from at-spi2-core: $AT_SPI_BUS_ADDRESS"; exit 77 ;;
esac
export AT_SPI_BUS_ADDRESS

# case name, how to make the bridge beside the program, what the program says
check() {
  name=$1 make=$2 said=$3
  dir=$work/$name
  mkdir "$dir"
  cp "$program" "$dir/varevir"
  (cd "$dir" && eval "$make")
  status=0
  (cd "$work" && ACCESSIBILITY_ENABLED=1 NO_AT_BRIDGE= timeout 3 "$dir/varevir") \
    >"$work/$name.out" 2>&1 || status=$?
  # Still running when told to end: it ran on.
  [ "$status" -eq 124 ] ||
    { echo "FAIL: $name: the program ended with status $status: $(cat "$work/$name.out")" >&2; exit 1; }
  expected="varevir: no accessibility for screen readers: the accessibility bridge $dir/varevir-atk-bridge.so $said"
  out=$(cat "$work/$name.out")
  case "$out" in
    "$expected"*) ;;
    *) echo "FAIL: $name: it said: $out" >&2; exit 1 ;;
  esac
  [ "$(wc -l <"$work/$name.out")" -eq 1 ] || { echo "FAIL: $name: more than one line: $out" >&2; exit 1; }
  echo "$name: \"$out\""
}

file=varevir-atk-bridge.so
check fifo "mkfifo $file" "is a FIFO, not a regular file"
check directory "mkdir $file" "is a directory, not a regular file"
check symbolic-link "ln -s '$bridge' $file" "is a symbolic link"
# An interrupted install or a full disk; what lies past the last loadable
# segment (symbols, debugging information) would not matter.
for cut in 2000 20000 60000; do
  check cut-at-$cut "head -c $cut '$bridge' >$file" "is cut short: a loadable segment ends at byte "
done
# e_machine (bytes 18 and 19) made 183, AArch64's, or 62, x86-64's, on AArch64.
machine='\267'
[ "$(uname -m)" != aarch64 ] || machine='\076'
check another-machine "cp '$bridge' $file && printf '$machine\\000' |
  dd of=$file bs=1 seek=18 conv=notrunc status=none" "is built for another machine (ELF machine "
check writable-by-the-group "cp '$bridge' $file && chmod g+w $file" "may be changed by other users"
