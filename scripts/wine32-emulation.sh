#!/bin/sh
# Makes a 64-bit Debian 12 machine able to run the 32-bit Windows build under
# Wine, also where its kernel cannot run 32-bit code: wine32 from Debian's i386
# architecture runs inside a 64-bit (WoW64) Wine prefix, its i386 ELF files
# started by qemu-user through binfmt_misc. qemu-user 7.2 of Debian 12 cannot
# start 32-bit Wine (it ignores MAP_FIXED_NOREPLACE, and Wine "failed to map
# the shared user data"); the one of the bookworm-backports suite can.
#
# usage: scripts/wine32-emulation.sh         (as root; installs what is missing)
#
# Everything comes from Debian's packages, through the mirror the machine
# already uses. Exits 0 when 32-bit Wine programs can run; otherwise prints one
# line saying why not and exits 3 (nothing here is left half made for Wine:
# the 64-bit run is not touched).
set -eu

cannot() {
  echo "32-bit Windows tests not run: $*" >&2
  exit 3
}

APT="apt-get -o DPkg::Lock::Timeout=900 -y --no-install-recommends"
export DEBIAN_FRONTEND=noninteractive
BINFMT=/proc/sys/fs/binfmt_misc

# Installs from lists as they are, or from fresh ones when those are stale.
apt_install() {
  $APT install "$@" >/dev/null 2>&1 || { $APT update >/dev/null && $APT install "$@" >/dev/null; }
}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# The qemu-user of the backports suite: 7.x cannot start 32-bit Wine.
qemu_usable() {
  installed qemu-user || return 1
  version=$(dpkg-query -W -f='${Version}' qemu-user)
  dpkg --compare-versions "$version" ge 1:8.0
}

# The machine's Debian mirror: the URI of its bookworm suite, from the deb822
# sources or the one-line list.
debian_mirror() {
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # One stanza at a time; the first whose suites hold "bookworm" itself.
    awk 'BEGIN { RS = ""; FS = "\n" }
      {
        uris = ""; hit = 0; enabled = 1
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { sub(/^URIs:[ \t]*/, "", $i); uris = $i }
          if ($i ~ /^Suites:/ && $i ~ /[ \t]bookworm([ \t]|$)/) hit = 1
          if ($i ~ /^Enabled:[ \t]*no/) enabled = 0
        }
        if (hit && enabled && uris != "") { split(uris, u, /[ \t]+/); print u[1]; exit }
      }' "$f"
  done | head -n1 | grep . && return 0
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+bookworm[[:space:]].*/\2/p' "$f"
  done | head -n1 | grep .
}

# Says what runs 32-bit Wine here, and ends.
ready() {
  how="the kernel"
  [ -e "$BINFMT/qemu-i386" ] && how="$(sed -n 's/^interpreter //p' "$BINFMT/qemu-i386") $(dpkg-query -W -f='${Version}' qemu-user)"
  echo "32-bit Wine ready: $(dpkg-query -W -f='wine32 ${Version}' wine32:i386), run by $how" >&2
  exit 0
}

backports_listed() {
  grep -rqsE '(^|[[:space:]])bookworm-backports([[:space:]]|$)' /etc/apt/sources.list /etc/apt/sources.list.d/
}

# Set up already (by an earlier run, or by hand): nothing to do, root or not.
entry=$BINFMT/qemu-i386
if [ -x /usr/lib/wine/wine ] && installed fonts-wine &&
  { [ ! -e "$entry" ] || { qemu_usable && grep -qx enabled "$entry" && grep -q '^flags:.*F' "$entry"; }; } &&
  /usr/lib/wine/wine --version >/dev/null 2>&1; then
  ready
fi

[ "$(id -u)" -eq 0 ] || cannot "setting up qemu-user and wine32 needs root (run scripts/wine32-emulation.sh as root)"
[ "$(dpkg --print-architecture 2>/dev/null)" = amd64 ] || cannot "this is not an amd64 Debian machine"
grep -q '^VERSION_CODENAME=bookworm' /etc/os-release 2>/dev/null || cannot "this is not Debian 12 (bookworm)"

# binfmt_misc, mounted if it is not.
if [ ! -e "$BINFMT/register" ]; then
  mount -t binfmt_misc binfmt_misc "$BINFMT" 2>/dev/null || true
  [ -e "$BINFMT/register" ] || cannot "binfmt_misc is not available to register qemu-user for i386 programs"
fi

# What is missing, from Debian's packages.
need_update=no
if ! backports_listed; then
  mirror=$(debian_mirror) || cannot "no Debian bookworm mirror found in /etc/apt/sources.list*"
  echo "Adding bookworm-backports from $mirror" >&2
  cat >/etc/apt/sources.list.d/bookworm-backports.sources <<EOF
Types: deb
URIs: $mirror
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  need_update=yes
fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_update=yes
fi
if [ $need_update = yes ] || ! installed wine32:i386 || ! installed fonts-wine; then
  echo "Installing wine32:i386 and fonts-wine" >&2
  [ $need_update = no ] || $APT update >/dev/null || cannot "apt-get update failed"
  # wine32 wants its amd64 half (libwine, wine64) at the very same version:
  # apt upgrades them together. The "wine" package is not wanted: its
  # /usr/bin/wine would stand in for wine64 in the 64-bit run.
  apt_install wine32:i386 wine64 libwine fonts-wine ||
    cannot "wine32:i386 could not be installed"
fi
[ -x /usr/lib/wine/wine ] || cannot "wine32 installed no /usr/lib/wine/wine"

# A kernel that runs 32-bit code needs no emulator.
if [ ! -e "$entry" ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
  ready
fi

if ! qemu_usable; then
  echo "Installing qemu-user from bookworm-backports" >&2
  # Only the emulator comes from backports; it is registered below, the way
  # Wine needs it.
  apt_install -t bookworm-backports qemu-user ||
    cannot "qemu-user could not be installed from bookworm-backports"
  qemu_usable || cannot "qemu-user is older than 8.0, which cannot start 32-bit Wine"
fi

# qemu-i386 for i386 ELF files, with flag F: the emulator is opened now, so it
# is found from any directory and mount namespace (Wine's preloader included).
qemu=$(command -v qemu-i386-static || command -v qemu-i386 || true)
[ -n "$qemu" ] || cannot "qemu-user installed no qemu-i386"
if [ -e "$entry" ] && ! { grep -qx enabled "$entry" && grep -q "^interpreter $qemu\$" "$entry" &&
  grep -q '^flags:.*F' "$entry"; }; then
  echo -1 >"$entry"
fi
if [ ! -e "$entry" ]; then
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s' ":qemu-i386:M::$magic:$mask:$qemu:F" >"$BINFMT/register" 2>/dev/null ||
    cannot "binfmt_misc refused the qemu-i386 entry"
fi
[ "$(cat "$BINFMT/status")" = enabled ] || cannot "binfmt_misc is disabled"
/usr/lib/wine/wine --version >/dev/null 2>&1 || cannot "32-bit Wine does not start under $qemu"
ready
