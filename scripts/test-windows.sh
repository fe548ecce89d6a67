#!/usr/bin/env bash
# The Windows builds, from Linux: the core, the stand-in driver and
# duplicon-cli cross-built with MinGW-w64 for 64-bit Windows and tested under
# Wine (each test executable run whole, then the command-line copy from end
# to end), and for 32-bit Windows, the platform of the real driver, built and
# checked for the driver's export names. The windows themselves are built on
# Windows (README, "Windows").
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
