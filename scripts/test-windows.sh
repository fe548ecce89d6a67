#!/usr/bin/env bash
# The Windows builds, from Linux: the core, the stand-in driver, duplicon-cli
# and the window program (against the static Qt 5.15 of scripts/qt-mingw.sh,
# built here first where the cache lacks it) cross-built with MinGW-w64 for
# 64-bit Windows and tested under Wine: each test executable run whole, the
# window tests on Qt's offscreen platform, the command-line copy and the
# window program's unattended copy from end to end. For 32-bit Windows, the
# platform of the real driver: built and checked for the driver's export
# names, the window program too where the cache holds an i686 Qt
# (scripts/qt-mingw.sh i686).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
jobs=$(nproc)

# A Wine prefix of our own for this run, never the user's ~/.wine.
DUPLICON_WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/duplicon-wine.XXXXXX")
export DUPLICON_WINEPREFIX
wineserver=/usr/lib/wine/wineserver64
cleanup() {
    WINEPREFIX=$DUPLICON_WINEPREFIX timeout 30 "$wineserver" -k 2>/dev/null || true
    rm -rf "$DUPLICON_WINEPREFIX" "$DUPLICON_WINEPREFIX.lock"
}
trap cleanup EXIT

echo "== Static Qt 5.15 for x86_64 Windows (cached after the first build)"
scripts/qt-mingw.sh x86_64

echo "== Windows x86_64 build (MinGW-w64)"
cmake --preset mingw64 >/dev/null
cmake --build --preset mingw64 -j "$jobs"

echo "== Windows x86_64 tests under Wine"
# Sets the prefix up once, before tests run side by side.
timeout 600 scripts/wine-run.sh cmd /c exit 0
ctest --preset mingw64 -j "$jobs"

echo "== Windows i686 build (MinGW-w64) and the driver's export names"
cmake --preset mingw32 >/dev/null
cmake --build --preset mingw32 -j "$jobs"
scripts/check-exports.sh build/mingw32/bin/duplicon-simbus.dll build/mingw64/bin/duplicon-simbus.dll
for arch in mingw64 mingw32; do
    if [ -f "build/$arch/bin/duplicon.exe" ]; then
        echo "build/$arch/bin/duplicon.exe: $(du -h "build/$arch/bin/duplicon.exe" | cut -f1)"
    else
        echo "build/$arch/bin/duplicon.exe: not built (no static Qt for it in the cache)"
    fi
done
[ -f build/mingw64/bin/duplicon.exe ] || { echo "the x86_64 window program was not built" >&2; exit 1; }
