#!/bin/bash
# Renders varevir.svg into everything the builds use, and is run by hand after
# the picture changes; the build itself only reads the committed results:
#   varevir-<n>.png  for the hicolor theme (n = 16 24 32 48 64 128 256)
#   varevir.ico      the Windows MAINICON: 16, 32, 48 and 256 px, and the
#                    20, 24, 40 and 64 px that Windows asks for at 125 %,
#                    150 %, 250 % and 200 % scaling
# The X window's icon is read from varevir.ico's 16, 32 and 48 px bitmaps by
# the build itself (icon-header.cmake), so it needs nothing from here.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert (imagemagick).
set -eu
cd "$(dirname "$0")"
. ../../scripts/deps.sh
ensure_packages $ICON_PACKAGES
# Debian's own convert, not a stand-in found earlier on the PATH.
convert=/usr/bin/convert

for n in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$n" --height "$n" varevir.svg --output "varevir-$n.png"
done

# Sizes only the .ico carries, rendered from the same picture.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for n in 20 40; do
  rsvg-convert --width "$n" --height "$n" varevir.svg --output "$tmp/varevir-$n.png"
done

# -strip keeps the files free of dates, so a rerun changes nothing.
"$convert" varevir-16.png "$tmp/varevir-20.png" varevir-24.png varevir-32.png "$tmp/varevir-40.png" \
  varevir-48.png varevir-64.png varevir-256.png -strip varevir.ico
