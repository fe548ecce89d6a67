#!/usr/bin/env bash
# The Windows release files, in dist/ (DUPLICON_DIST names another folder):
#   duplicon-VERSION-ARCH-setup.exe  the installer, what a user downloads
#   duplicon-VERSION-ARCH.zip        the same programs in a folder, installed
#                                    by nobody: duplicon.exe, duplicon-cli.exe,
#                                    duplicon-simbus.dll, README-Windows.txt
# ARCH is win32, the build to install (the real driver is a 32-bit DLL, which
# only a 32-bit program can load), or win64.
#
#   scripts/package-windows.sh               both, each built with MinGW-w64
#                                            in build/package-ARCH; the static
#                                            Qt (scripts/qt-mingw.sh) is built
#                                            first where the cache lacks it,
#                                            about 25 minutes for each, once
#   scripts/package-windows.sh ARCH          that one alone
#   scripts/package-windows.sh ARCH FOLDER   the programs already built in
#                                            FOLDER (build/mingw32 for win32),
#                                            nothing built
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
version=$(sed -n 's/^project(Duplicon VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dist=${DUPLICON_DIST:-$PWD/dist}
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)

case "${1:-all}" in
    all) wanted=(win32 win64) ;;
    win32 | win64) wanted=("$1") ;;
    *)
        echo "usage: scripts/package-windows.sh [win32|win64 [BUILD-FOLDER]]" >&2
        exit 2
        ;;
esac
given_build=${2:-}

for name in "${wanted[@]}"; do
    case $name in
        win32) triple=i686 preset=mingw32 pe="PE32 executable" ;;
        win64) triple=x86_64 preset=mingw64 pe="PE32+ executable" ;;
    esac
    if [ -n "$given_build" ]; then
        build=$given_build
    else
        scripts/qt-mingw.sh "$triple"
        scripts/sqlite-mingw.sh "$triple"
        build=build/package-$name
        cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/$preset.toolchain.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DDUPLICON_QT_VERSION=5 -DDUPLICON_BUILD_TESTS=OFF >/dev/null
        cmake --build "$build" -j "$(nproc)" --target duplicon duplicon-cli duplicon-simbus
    fi
    for file in duplicon.exe duplicon-cli.exe duplicon-simbus.dll; do
        [ -f "$build/bin/$file" ] || { echo "$build/bin/$file is missing" >&2; exit 1; }
        file -b "$build/bin/$file" | grep -q "^$pe" ||
            { echo "$build/bin/$file is no $name program: $(file -b "$build/bin/$file")" >&2; exit 1; }
    done
    scripts/check-exports.sh "$build/bin/duplicon-simbus.dll"

    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    folder="$stage/duplicon-$version-$name"
    mkdir -p "$folder"
    cp "$build/bin/duplicon.exe" "$build/bin/duplicon-cli.exe" "$build/bin/duplicon-simbus.dll" "$folder/"
    "$triple-w64-mingw32-strip" "$folder/duplicon.exe" "$folder/duplicon-cli.exe" "$folder/duplicon-simbus.dll"
    # Windows line ends for the people who open it in Notepad.
    sed 's/$/\r/' docs/README-Windows.txt >"$folder/README-Windows.txt"
    zip="$dist/duplicon-$version-$name.zip"
    rm -f "$zip"
    (cd "$stage" && zip -qr -X "$zip" "duplicon-$version-$name")
    echo "$zip"

    # The installer adds the Start menu's command prompt to the same files.
    cp packaging/windows/duplicon-prompt.cmd "$folder/"
    setup="$dist/duplicon-$version-$name-setup.exe"
    rm -f "$setup"
    makensis -V2 -NOCD -DVERSION="$version" -DARCH="$name" -DSTAGE="$folder" \
        -DICON="$PWD/packaging/icons/duplicon.ico" -DOUTFILE="$setup" \
        -DSIZE_KB="$(du -sk "$folder" | cut -f1)" packaging/windows/duplicon.nsi
    echo "$setup"
    rm -rf "$stage"
    trap - EXIT
done
