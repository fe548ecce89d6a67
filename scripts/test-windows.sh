#!/usr/bin/env bash
# The Windows builds, from Linux, cross-built with MinGW-w64 and tested under
# Wine, in one Wine prefix of this run's own: a 64-bit Windows with its
# 32-bit half, where the 32-bit programs run under the 32-bit Wine (through
# QEMU where the kernel cannot run 32-bit programs itself).
#  - 32-bit Windows, the shipping build (the real driver is a 32-bit DLL):
#    the static Qt 5.15 of scripts/qt-mingw.sh i686 (built here first where
#    the cache lacks it), then everything: the core, the stand-in driver,
#    duplicon-cli, duplicon.exe and the tests. Run, chosen by cost (each
#    32-bit program is slow under QEMU): the command-line copy from end to end (also with
#    file names outside ASCII), "duplicon.exe image.pkf AUTO", the
#    installer: made, installed, run (also with the stand-in installed as
#    OVFS32.DLL) and uninstalled, and a chosen set of the window tests, each
#    case on its own (docs/windows.md says why). The static libpq of
#    scripts/libpq-mingw.sh i686 is linked in, for a line's record; its Wine
#    test (tests/e2e/line_wine.sh) is left out of this run until the 32-bit
#    Wine under QEMU runs it reliably (docs/windows.md). The core and stand-in
#    tests run under the 64-bit Wine.
#  - 64-bit Windows: the core, the stand-in driver, duplicon-cli and their
#    tests. With --x86_64-window also the x86_64 Qt (another 25 minutes
#    the first time) and the 64-bit window program and its tests.
#  - The export tables of both stand-in DLLs: the driver's fourteen names.
#   scripts/test-windows.sh [--x86_64-window]
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
    "") x86_64_window=OFF ;;
    --x86_64-window) x86_64_window=ON ;;
    *)
        echo "usage: scripts/test-windows.sh [--x86_64-window]" >&2
        exit 2
        ;;
esac
scripts/deps.sh windows
jobs=$(nproc)
stage_started=$SECONDS
took() {
    local s=$((SECONDS - stage_started))
    printf '   (%d min %02d s)\n' $((s / 60)) $((s % 60))
    stage_started=$SECONDS
}

# A Wine prefix of our own for this run, never the user's ~/.wine.
DUPLICON_WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/duplicon-wine.XXXXXX")
export DUPLICON_WINEPREFIX
wineserver=/usr/lib/wine/wineserver64
cleanup() {
    WINEPREFIX=$DUPLICON_WINEPREFIX timeout 30 "$wineserver" -k 2>/dev/null || true
    rm -rf "$DUPLICON_WINEPREFIX" "$DUPLICON_WINEPREFIX.lock"
}
trap cleanup EXIT

echo "== Static Qt 5.15 for i686 Windows (cached after the first build)"
scripts/qt-mingw.sh i686
if [ "$x86_64_window" = ON ]; then scripts/qt-mingw.sh x86_64; fi
took

echo "== Static SQLite for both Windows builds (cached after the first build)"
scripts/sqlite-mingw.sh i686
scripts/sqlite-mingw.sh x86_64
took

echo "== Static libpq for the i686 build, for a line's record (cached after the first build)"
scripts/libpq-mingw.sh i686
took

echo "== The Wine prefix, made once for every test of this run"
timeout 900 scripts/wine-run.sh cmd /c exit 0
# Kept running between programs, Windows' own services started once, here:
# started by a test, they would hold on to that test's output, and the test
# runner would wait for it to close until the test's time ran out. (A server
# still running refuses -p: the one of the set-up is let end first.)
WINEPREFIX=$DUPLICON_WINEPREFIX timeout 120 "$wineserver" -w || true
WINEPREFIX=$DUPLICON_WINEPREFIX "$wineserver" -p
timeout 300 scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1
took

echo "== Windows x86_64 build (MinGW-w64): the core, the stand-in, duplicon-cli, their tests"
cmake --preset mingw64 -DDUPLICON_BUILD_UI="$x86_64_window" >/dev/null
cmake --build --preset mingw64 -j "$jobs"
took
echo "== Windows x86_64 tests under the 64-bit Wine"
ctest --preset mingw64 -j "$jobs"
took

echo "== Windows i686 build (MinGW-w64), the shipping one: everything"
cmake --preset mingw32 >/dev/null
cmake --build --preset mingw32 -j "$jobs"
[ -f build/mingw32/bin/duplicon.exe ] || { echo "the i686 window program was not built" >&2; exit 1; }
scripts/check-exports.sh build/mingw32/bin/duplicon-simbus.dll build/mingw64/bin/duplicon-simbus.dll
echo "build/mingw32/bin/duplicon.exe: $(du -h build/mingw32/bin/duplicon.exe | cut -f1), $(file -b build/mingw32/bin/duplicon.exe)"
took
echo "== Windows i686 tests under the 32-bit Wine, the installer's among them"
ctest --preset mingw32 -j "$jobs"
took
