#!/usr/bin/env bash
# Runs a 32-bit Windows program, the shipping build's kind, under the 32-bit
# Wine: in the prefix of scripts/wine-run.sh (made once and reused, in the
# temporary folder; $DUPLICON_WINEPREFIX names another), where 32-bit
# programs see what they see on 64-bit Windows: C:\windows\syswow64 as their
# system folder, C:\Program Files (x86) as their Program Files.
#   scripts/wine32-run.sh PROGRAM.exe [ARGUMENTS...]
# Where the kernel cannot run 32-bit programs, QEMU runs the 32-bit Wine;
# scripts/deps.sh windows installs both and registers QEMU for them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wine32=/usr/lib/wine/wine
[ -x "$wine32" ] || { echo "wine32-run: no 32-bit Wine in $wine32 (scripts/deps.sh windows installs it)" >&2; exit 127; }
if ! QEMU_RESERVED_VA=${QEMU_RESERVED_VA:-0x81000000} "$wine32" --version >/dev/null 2>&1; then
    echo "wine32-run: $wine32 does not start; where the kernel cannot run 32-bit programs," \
        "scripts/deps.sh windows registers qemu-i386 for them" >&2
    exit 126
fi
DUPLICON_WINE=$wine32 exec "$here/wine-run.sh" "$@"
