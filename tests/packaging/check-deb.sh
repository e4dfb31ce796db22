#!/bin/sh
# Builds the Debian package with CPack and checks it: its control fields, and
# a file list that holds every expected file under /usr and nothing else, in
# particular nothing of the build tree, no static library and no header.
# usage: check-deb.sh <build-dir> <out-dir> <expected-files> <version> <architecture>
# (the architecture as Debian names it: amd64, arm64, armhf)
set -eu
[ $# -eq 5 ] ||
  { echo "usage: $0 <build-dir> <out-dir> <expected-files> <version> <architecture>" >&2; exit 2; }
build=$1 out=$2 expected=$3 version=$4 architecture=$5
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; echo "FAIL: cpack failed" >&2; exit 1; }
deb=$(ls "$out"/*.deb)
[ "$(echo "$deb" | wc -l)" -eq 1 ] || { echo "FAIL: cpack made more than one package: $deb" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = varevir ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the build is $version"
[ "$(field Architecture)" = "$architecture" ] ||
  fail "Architecture is '$(field Architecture)', the build is for $architecture"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# A synopsis and a long text; a ';' there is a CMake list that leaked in.
description=$(field Description)
[ "$(echo "$description" | wc -l)" -ge 2 ] || fail "Description has no long text: $description"
case $description in *\;*) fail "Description holds a list separator: $description" ;; esac
depends=$(field Depends)
# fonts-liberation for the Arial Narrow metrics; libxcb1 shows that shlibdeps
# ran; libfreetype6, loaded only while text is rasterised, is declared by the
# build. No toolkit, Xlib, Xft or fontconfig.
for dep in fonts-liberation libxcb1 libfreetype6 libc6; do
  echo "$depends" | tr ',' '\n' | grep -q "^ *$dep\( \|\$\)" || fail "Depends lacks $dep: $depends"
done
# The accessibility bridge's libraries are recommended: it is loaded only
# while assistive technology is on.
for dep in libfltk libx11 libxft libfontconfig libatk libglib libdbus; do
  echo "$depends" | tr ',' '\n' | grep -q "^ *$dep" && fail "Depends holds $dep: $depends"
done
recommends=$(field Recommends)
for dep in libatk-bridge2.0-0 libatk1.0-0 libglib2.0-0; do
  echo "$recommends" | tr ',' '\n' | grep -q "^ *$dep\( \|\$\)" ||
    fail "Recommends lacks $dep: $recommends"
done

# Every path in the package, directories left out, relative to /usr.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort >"$out/paths"
outside=$(grep -v '^\./usr/' "$out/paths" || true)
[ -z "$outside" ] || fail "files outside /usr:
$outside"
build_abs=$(cd "$build" && pwd -P)
build_rel=${build_abs#/}
from_build=$(dpkg-deb -c "$deb" | grep -F "$build_rel" || true)
[ -z "$from_build" ] || fail "paths from the build tree:
$from_build"
dev_files=$(grep -E '\.(a|la|o|h|hh|hpp|cmake|pc)$|/include/' "$out/paths" || true)
[ -z "$dev_files" ] || fail "build or development files:
$dev_files"

sed 's|^\./usr/||' "$out/paths" >"$out/files"
LC_ALL=C sort "$expected" >"$out/expected"
missing=$(LC_ALL=C comm -13 "$out/files" "$out/expected")
extra=$(LC_ALL=C comm -23 "$out/files" "$out/expected")
[ -z "$missing" ] || fail "not in the package:
$missing"
[ -z "$extra" ] || fail "in the package but not expected:
$extra"

# The programs keep the permissions they need once unpacked.
for f in ./usr/bin/varevir ./usr/libexec/varevir/varevir-scripthost; do
  dpkg-deb -c "$deb" | awk -v f="$f" '$6 == f { print $1 }' | grep -q '^-rwxr-xr-x$' ||
    fail "$f is not installed as -rwxr-xr-x"
done

# Debian's own checks: nothing at error or warning level.
if command -v lintian >/dev/null 2>&1; then
  status=0
  lintian --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1 || status=$?
  complaints=$(grep -E '^[EW]: ' "$out/lintian.log" || true)
  [ -z "$complaints" ] || fail "lintian:
$complaints"
  [ "$status" -eq 0 ] || [ -n "$complaints" ] || fail "lintian failed: $(cat "$out/lintian.log")"
else
  fail "lintian not found: install lintian"
fi

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): $(wc -c <"$deb") bytes, $(wc -l <"$out/files") files, Depends: $depends, Recommends: $recommends"
