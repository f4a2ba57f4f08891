#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes assets/dawson.ico (16, 32, 48 and 256 pixels) from assets/dawson.svg.
# Needs Debian's librsvg2-bin (rsvg-convert) and icoutils (icotool). The .ico is committed, so a
# build needs neither.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
for size in 16 32 48 256; do
  rsvg-convert -w "$size" -h "$size" assets/dawson.svg -o "$work/dawson-$size.png"
done
icotool -c -o assets/dawson.ico "$work"/dawson-{16,32,48}.png -r "$work/dawson-256.png"
rm -r "$work"
