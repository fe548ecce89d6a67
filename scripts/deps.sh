#!/usr/bin/env bash
# Installs what building and testing Duplicon needs on Debian 12, only the
# packages that are missing. Runs apt-get as root, or through sudo.
# `scripts/deps.sh windows` adds the Windows cross-compilers, 64-bit Wine,
# 32-bit Wine run through QEMU's user-mode emulator, and NSIS.
set -euo pipefail

packages=(cmake ninja-build g++ clang clang-format libclang-rt-14-dev lld pkg-config
          qt6-base-dev qtbase5-dev libgtest-dev libgmock-dev libbenchmark-dev
          fonts-liberation xvfb xauth imagemagick
          libcli11-dev nlohmann-json3-dev  # duplicon-cli's arguments, the JSON lines (headers only)
          libssl-dev  # the image's fingerprint: SHA-256 from libcrypto
          openbox x11-utils  # a window manager and xprop for the minimised start's check
          jq  # reads duplicon-cli's --json lines in the end-to-end checks
          libsqlite3-dev sqlite3  # the production record, and a look into it by hand
          libpq-dev postgresql  # a line's record on a PostgreSQL server; the server for its tests
          chromium)  # a real browser draws the report's web page in its tests
# `scripts/deps.sh windows`: what the Windows cross-build needs, on top.
# GoogleTest comes as sources and is cross-built with the tests. The 32-bit
# Wine (i386 packages) runs the shipping 32-bit build; where the kernel cannot
# execute 32-bit programs itself, qemu-i386 does (registered below). makensis
# makes the installer, xdotool clicks in scripts/windows-screenshot.sh. Wine's
# own fonts draw the caption buttons' glyphs (without them: letters).
if [ "${1:-}" = windows ]; then
    packages+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
               binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 googletest wine64 zip xdotool
               wine32:i386 qemu-user nsis fonts-wine)
fi

# `scripts/deps.sh qt-source`: what scripts/qt-mingw.sh needs to unpack
# and configure Debian's source package of Qt.
if [ "${1:-}" = qt-source ]; then
    packages+=(dpkg-dev make perl python3 xz-utils debian-archive-keyring)
fi

# `scripts/deps.sh sqlite-source`: what scripts/sqlite-mingw.sh needs to
# unpack Debian's source package of SQLite and make its one-file form.
if [ "${1:-}" = sqlite-source ]; then
    packages+=(dpkg-dev make tcl xz-utils debian-archive-keyring)
fi

# `scripts/deps.sh postgresql-source`: what scripts/libpq-mingw.sh needs to
# unpack Debian's source package of PostgreSQL and configure and build its
# client library. The parsers' generated files come in the source package,
# so neither bison nor flex.
if [ "${1:-}" = postgresql-source ]; then
    packages+=(dpkg-dev make perl bzip2 xz-utils debian-archive-keyring)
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

# QEMU runs 32-bit x86 programs for a kernel that cannot: registered with
# binfmt_misc for 32-bit x86 ELF files (the magic and mask of QEMU's own
# binfmt configuration). The F flag opens the emulator now, so it is found in
# any mount namespace later. A kernel that runs 32-bit programs itself never
# hands them to it.
binfmt=/proc/sys/fs/binfmt_misc
need_binfmt=
if [ "${1:-}" = windows ] && [ ! -e "$binfmt/qemu-i386" ]; then need_binfmt=1; fi
need_i386=
if [ "${1:-}" = windows ] && ! dpkg --print-foreign-architectures | grep -qx i386; then need_i386=1; fi
[ ${#missing[@]} -eq 0 ] && [ -z "$need_binfmt" ] && [ -z "$need_i386" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "Needed and neither root nor sudo is available: ${missing[*]}${need_i386:+ (the i386 architecture)}${need_binfmt:+ (qemu-i386 registered with binfmt_misc)}" >&2
    exit 1
fi
if [ -n "$need_i386" ]; then
    echo "Adding the i386 architecture for the 32-bit Wine"
    "${as_root[@]}" dpkg --add-architecture i386
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ -n "$need_binfmt" ]; then
    echo "Registering qemu-i386 for 32-bit x86 programs"
    [ -e "$binfmt/register" ] || "${as_root[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf ':qemu-i386:M::%s:%s:/usr/bin/qemu-i386:F\n' "$magic" "$mask" |
        "${as_root[@]}" tee "$binfmt/register" >/dev/null
fi
