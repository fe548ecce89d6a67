#!/usr/bin/env bash
# Installs what building and testing Duplicon needs on Debian 12, only the
# packages that are missing. Runs apt-get as root, or through sudo.
# `scripts/deps.sh windows` adds the Windows cross-compilers and Wine.
set -euo pipefail

packages=(cmake ninja-build g++ clang clang-format libclang-rt-14-dev lld pkg-config
          qt6-base-dev qtbase5-dev libgtest-dev libgmock-dev libbenchmark-dev
          fonts-liberation xvfb xauth imagemagick
          openbox x11-utils  # a window manager and xprop for the minimised start's check
          jq)  # reads duplicon-cli's --json lines in the end-to-end checks
# `scripts/deps.sh windows`: what the Windows cross-build needs, on top.
# GoogleTest comes as sources and is cross-built with the tests.
if [ "${1:-}" = windows ]; then
    packages+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
               binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 googletest wine64 zip)
fi

# `scripts/deps.sh qt-source`: what scripts/qt-mingw.sh needs to unpack
# and configure Debian's source package of Qt.
if [ "${1:-}" = qt-source ]; then
    packages+=(dpkg-dev make perl python3 xz-utils debian-archive-keyring)
fi

# `scripts/deps.sh package`: what scripts/package.sh and the package's checks
# need, on top: the package tools, the validators, bash-completion, and
# librsvg2-bin to render the icon.
if [ "${1:-}" = package ]; then
    packages+=(dpkg-dev lintian desktop-file-utils appstream man-db bash-completion
               librsvg2-bin binutils xvfb xauth x11-utils openbox imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
