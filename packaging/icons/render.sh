#!/usr/bin/env bash
# Renders the icon's PNGs from duplicon.svg at the sizes desktops ask the
# hicolor theme for. Run after changing the SVG and commit the PNGs with it;
# the package check compares them with a fresh rendering.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" duplicon.svg -o "duplicon-$size.png"
done
