#!/usr/bin/env bash
# Builds the window program, duplicon-cli and the stand-in driver for 32-bit
# and 64-bit Windows with MinGW-w64 and packs each architecture into a zip in
# dist/: duplicon.exe, duplicon-cli.exe, duplicon-simbus.dll and
# README-Windows.txt. The window program links a static Qt 5.15, which
# scripts/qt-mingw.sh builds into the cache first where it is not there yet
# (about 20 minutes for each architecture, once).
#   scripts/package-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
version=$(sed -n 's/^project(Duplicon VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p dist
for arch in win32:i686:mingw32 win64:x86_64:mingw64; do
    IFS=: read -r name triple preset <<<"$arch"
    scripts/qt-mingw.sh "$triple"
    build=build/package-$name
    cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/$preset.toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DDUPLICON_QT_VERSION=5 -DDUPLICON_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$(nproc)" --target duplicon duplicon-cli duplicon-simbus
    scripts/check-exports.sh "$build/bin/duplicon-simbus.dll"

    stage=$(mktemp -d)
    folder="$stage/duplicon-$version-$name"
    mkdir -p "$folder"
    cp "$build/bin/duplicon.exe" "$build/bin/duplicon-cli.exe" "$build/bin/duplicon-simbus.dll" "$folder/"
    "$triple-w64-mingw32-strip" "$folder/duplicon.exe" "$folder/duplicon-cli.exe" "$folder/duplicon-simbus.dll"
    # Windows line ends for the people who open it in Notepad.
    sed 's/$/\r/' docs/README-Windows.txt > "$folder/README-Windows.txt"
    zip="$PWD/dist/duplicon-$version-$name.zip"
    rm -f "$zip"
    (cd "$stage" && zip -qr -X "$zip" "duplicon-$version-$name")
    rm -rf "$stage"
    echo "dist/duplicon-$version-$name.zip"
done
