#!/bin/sh
# Without its font file the program says, in one line, which file and which
# package are missing, and ends with a non-zero status. The file is hidden
# in a mount namespace of the test's own (exit 77 where that is not allowed).
# usage: check-missing-font.sh <program>
set -eu
[ $# -eq 1 ] || { echo "usage: $0 <program>" >&2; exit 2; }
program=$1
fonts=/usr/share/fonts/truetype/liberation
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no DISPLAY"; exit 77; }
empty=$(mktemp -d)
out=$(mktemp)
trap 'rm -rf "$empty" "$out"' EXIT
unshare -m true 2>/dev/null || { echo "SKIP: no mount namespace here"; exit 77; }
status=0
unshare -m sh -c "mount --bind '$empty' '$fonts' && cd '$empty' && exec '$program'" >"$out" 2>&1 ||
  status=$?
[ "$status" -ne 0 ] || { echo "FAIL: the program ran without its font" >&2; exit 1; }
expected="varevir: cannot read the font $fonts/LiberationSansNarrow-Regular.ttf: install the package fonts-liberation"
[ "$(cat "$out")" = "$expected" ] || { echo "FAIL: it said: $(cat "$out")" >&2; exit 1; }
echo "without the font: status $status, \"$expected\""
