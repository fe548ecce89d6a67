#!/usr/bin/env bash
# Renders the icon's PNGs from duplicon.svg at the sizes desktops ask the
# hicolor theme for, and the Windows programs' icon from them. Run after
# changing the SVG and commit the PNGs and duplicon.ico with it; the package
# check compares the PNGs with a fresh rendering.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" duplicon.svg -o "duplicon-$size.png"
done
# Windows picks the size it needs from one file; 22 is no size of its own.
convert duplicon-16.png duplicon-24.png duplicon-32.png duplicon-48.png duplicon-64.png \
    duplicon-128.png duplicon-256.png duplicon.ico
