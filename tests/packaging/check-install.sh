#!/bin/sh
# Installs a build into a staging prefix and checks what a user would get:
# exactly the expected files, runnable programs with the script host where the
# program looks for it, icons of the sizes their folders name, and a desktop
# entry and metadata that point at files that are really installed.
# usage: check-install.sh <build-dir> <staging-dir> <expected-files> <version>
set -eu
[ $# -eq 4 ] || { echo "usage: $0 <build-dir> <staging-dir> <expected-files> <version>" >&2; exit 2; }
build=$1 stage=$2 expected=$3 version=$4
prefix=$stage/usr
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$stage"
cmake --install "$build" --prefix "$prefix" >"$stage.log" 2>&1 ||
  { cat "$stage.log" >&2; echo "FAIL: cmake --install failed" >&2; exit 1; }

# Exactly the expected files: a missing one breaks the install, a stray one
# (a static library, a header, a test) has no business on a user's system.
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$stage.files"
LC_ALL=C sort "$expected" >"$stage.expected"
missing=$(LC_ALL=C comm -13 "$stage.files" "$stage.expected")
extra=$(LC_ALL=C comm -23 "$stage.files" "$stage.expected")
[ -z "$missing" ] || fail "not installed:
$missing"
[ -z "$extra" ] || fail "installed but not expected:
$extra"

is_elf_program() { [ -f "$1" ] && [ -x "$1" ] && [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '177ELF' ]; }

# The program finds its script host in ../libexec/varevir/ beside its own folder.
program=$prefix/bin/varevir
host=$prefix/bin/../libexec/varevir/varevir-scripthost
is_elf_program "$program" || fail "$program is not an executable program"
is_elf_program "$host" || fail "the script host is not an executable program at $host"

# The installed host runs from there. A count of 1000 blanks takes 2 kB; the
# machine's real figures must never be used here.
if is_elf_program "$host"; then
  rundir=$(mktemp -d)
  printf 'FreeMem = Space(1000)\r\n' >"$rundir/free.vbs"
  (cd "$rundir" && "$host" free.vbs) >"$stage.host" 2>&1 ||
    fail "the installed script host failed on a small script: $(cat "$stage.host")"
  rm -rf "$rundir" "$stage.host"
fi

# A run path into the build tree would load the build's libraries, or none.
build_abs=$(cd "$build" && pwd -P)
for f in "$program" "$host"; do
  [ -f "$f" ] || continue
  if readelf -d "$f" | grep -E 'RPATH|RUNPATH' | grep -qF "$build_abs"; then
    fail "$f keeps a run path into the build tree: $(readelf -d "$f" | grep -E 'RPATH|RUNPATH')"
  fi
done

# Each PNG must be as large as its folder says; a wrong one looks blurred.
for png in "$prefix"/share/icons/hicolor/*x*/apps/varevir.png; do
  [ -f "$png" ] || continue
  want=$(basename "$(dirname "$(dirname "$png")")")
  got=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }')
  [ "$got" = "$want" ] || fail "$png is $got, not $want"
done

# The desktop entry and the metadata name files that must exist.
entry=$(ls "$prefix"/share/applications/*.desktop 2>/dev/null | head -n 1)
metainfo=$(ls "$prefix"/share/metainfo/*.metainfo.xml 2>/dev/null | head -n 1)
if [ -n "$entry" ] && [ -n "$metainfo" ]; then
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  icon_name=$(sed -n 's/^Icon=//p' "$entry")
  [ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name names no installed program"
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg" ] &&
    [ -f "$prefix/share/icons/hicolor/48x48/apps/$icon_name.png" ] ||
    fail "Icon=$icon_name names no installed icon"

  id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
  launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
  binary=$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo")
  releases=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo")
  [ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "$(basename "$metainfo") is not named after its id $id"
  [ -f "$prefix/share/applications/$launchable" ] || fail "launchable $launchable is not installed"
  [ "$(basename "$entry")" = "$id.desktop" ] || fail "$(basename "$entry") is not named after the id $id"
  [ -x "$prefix/bin/$binary" ] || fail "<binary>$binary</binary> names no installed program"
  [ "$(echo "$releases" | head -n 1)" = "$version" ] ||
    fail "the newest release in the metadata is '$(echo "$releases" | head -n 1)', the build is $version"
fi

rm -f "$stage.log" "$stage.files" "$stage.expected"
[ "$failures" -eq 0 ] || exit 1
echo "installed tree in $prefix is complete"
