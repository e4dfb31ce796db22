#!/bin/sh
# The library that rasterises the font unusable: an empty file, text, or
# another library in its place. The program says, in one line, which library
# it cannot use and which package gives it, and ends with a non-zero status,
# without blocking. Each case puts its stand-in over the library in a mount
# namespace of the test's own (exit 77 where that is not allowed).
# usage: check-freetype-library.sh <program>
set -eu
[ $# -eq 1 ] || { echo "usage: $0 <program>" >&2; exit 2; }
program=$1
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no DISPLAY"; exit 77; }
library=$(ldconfig -p | awk '$1 == "libfreetype.so.6" { print $NF; exit }')
[ -n "$library" ] || { echo "SKIP: no libfreetype.so.6 installed"; exit 77; }
library=$(realpath "$library")
other=$(realpath "$(ldconfig -p | awk '$1 == "libxcb.so.1" { print $NF; exit }')")
unshare -m true 2>/dev/null || { echo "SKIP: no mount namespace here"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# case name, how to make the stand-in, what the program says
check() {
  name=$1 make=$2 said=$3
  standIn=$work/$name
  eval "$make"
  status=0
  timeout 20 unshare -m sh -c "mount --bind '$standIn' '$library' && cd '$work' && exec '$program'" \
    >"$work/$name.out" 2>&1 || status=$?
  [ "$status" -ne 124 ] || { echo "FAIL: $name: the program blocked" >&2; exit 1; }
  [ "$status" -ne 0 ] || { echo "FAIL: $name: the program ran with that library" >&2; exit 1; }
  expected="varevir: $said"
  [ "$(cat "$work/$name.out")" = "$expected" ] ||
    { echo "FAIL: $name: it said: $(cat "$work/$name.out")" >&2; exit 1; }
  echo "$name: status $status, \"$expected\""
}

check empty ': >"$standIn"' \
  "cannot load libfreetype.so.6: install the package libfreetype6"
check not-a-library 'printf "not a library\\n" >"$standIn"' \
  "cannot load libfreetype.so.6: install the package libfreetype6"
check another-library 'cp "$other" "$standIn"' \
  "libfreetype.so.6 is damaged: reinstall the package libfreetype6"
