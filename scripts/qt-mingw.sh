#!/usr/bin/env bash
# Builds the static Qt 5.15 that the Windows window program links against,
# from Debian's own source package of qtbase, cross-compiled with MinGW-w64:
# QtCore, QtGui, QtWidgets, QtTest, the windows and offscreen platform
# plugins and the windowsvista style. Nothing else of Qt is built.
#
#   scripts/qt-mingw.sh x86_64|i686
#
# The result goes into a cache outside the checkout, keyed by the Qt version,
# the architecture and the configure line:
#   ${DUPLICON_QT_CACHE:-${XDG_CACHE_HOME:-~/.cache}/duplicon}/qt5-mingw-ARCH-VERSION-KEY
# and the link qt5-mingw-ARCH beside it names the newest, which the mingw
# presets look for. A second run with the cache in place does nothing.
#
# The source comes through apt from a source list of the script's own
# (scripts/debian-source.sh), checked against the archive's signature.
# A tarball of a Qt built before for the same key can be taken instead: see
# DUPLICON_QT_PREBUILT below.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

. "$repo/scripts/debian-source.sh"
mingw_target "${1:-}"
jobs=${QT_MINGW_JOBS:-$(nproc)}
started=$(date +%s)

# The configure line, one option a line. Debian's +dfsg tarball has no
# wintab and no sqlite sources, hence the two features off. FreeType comes
# from Qt's own copy: the offscreen platform (headless window tests) needs it.
configure_options=(
    -xplatform win32-g++ -device-option "CROSS_COMPILE=$triple-"
    -opensource -confirm-license -release -static -static-runtime
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-openssl -no-sql-sqlite -no-sql-odbc
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-freetype -no-harfbuzz
    -no-direct2d -no-feature-tabletevent -no-feature-vulkan -no-zstd
    -no-feature-sql -no-feature-concurrent
)

# A Qt built before with this configure line, whatever its 5.15 patch level,
# is used as it is: no network, no build.
options_text=$(printf '%s\n' "$arch" "${configure_options[@]}")
link=$cache/qt5-mingw-$arch
for done_prefix in "$cache"/qt5-mingw-"$arch"-5.15.*; do
    if [ -f "$done_prefix/.complete" ] && [ "$(cat "$done_prefix/.complete")" = "$options_text" ]; then
        ln -sfn "$(basename "$done_prefix")" "$link"
        echo "Qt for $triple is in the cache: $done_prefix"
        exit 0
    fi
done

# --- the source package -------------------------------------------------------

version=
full_version=
if [ -n "${QT_MINGW_OFFLINE:-}" ]; then
    version=$(ls -d "$cache"/src/qtbase-opensource-src-5.15.* 2>/dev/null | sed 's/.*-src-//' | sort -V | tail -1)
fi
if [ -z "$version" ]; then
    full_version=$(debian_source_version qtbase-opensource-src)
    version=${full_version%%+*}
fi

key=$(printf '%s\n' "$version" "$arch" "${configure_options[@]}" | sha256sum | cut -c1-12)
prefix=$cache/qt5-mingw-$arch-$version-$key

# A Qt that this script built before, for exactly this key, kept as a tarball
# in the folder that DUPLICON_QT_PREBUILT names, with its SHA-256 in that
# folder's README.md. Taken only when the name, the key and the hash all
# agree; anything else builds as below.
take_prebuilt() {
    local folder=${DUPLICON_QT_PREBUILT:-} name tarball expected actual
    [ -n "$folder" ] || return 1
    name=$(basename "$prefix")
    tarball=$folder/$name.tar.xz
    [ -f "$tarball" ] || { echo "No prebuilt Qt $name in $folder: building it"; return 1; }
    expected=$(grep -F "\`$name.tar.xz\`" "$folder/README.md" 2>/dev/null |
        grep -oE '[0-9a-f]{64}' | head -1) || true
    [ -n "$expected" ] || { echo "$folder/README.md gives no SHA-256 for $name.tar.xz: building Qt"; return 1; }
    actual=$(sha256sum "$tarball" | cut -d' ' -f1)
    if [ "$actual" != "$expected" ]; then
        echo "$tarball: SHA-256 $actual, not the $expected of its README: building Qt" >&2
        return 1
    fi
    rm -rf "$prefix" "$prefix.unpacking"
    mkdir -p "$prefix.unpacking"
    tar -xJf "$tarball" -C "$prefix.unpacking" || { rm -rf "$prefix.unpacking"; return 1; }
    if [ ! -f "$prefix.unpacking/$name/.complete" ] ||
        [ "$(cat "$prefix.unpacking/$name/.complete")" != "$options_text" ]; then
        echo "$tarball holds no finished Qt for this configure line: building Qt" >&2
        rm -rf "$prefix.unpacking"
        return 1
    fi
    mv "$prefix.unpacking/$name" "$prefix"
    rm -rf "$prefix.unpacking"
    ln -sfn "$name" "$link"
    echo "Qt for $triple taken from $tarball (SHA-256 checked): $prefix"
}
if take_prebuilt; then exit 0; fi

src_root=$cache/src
source_dir=$src_root/qtbase-opensource-src-$version
debian_source_unpack qtbase-opensource-src "$full_version" "$source_dir"

# Qt 5.15.8's template for the plugins' CMake files has an unescaped quote
# in a comment, which qmake reads as the start of a string: the static
# plugins' link rules after it are lost. Escaped as its other quotes are.
sed -i "s/#    listed in the plugin's PLUGIN_EXTEND/#    listed in the plugin\\\\'s PLUGIN_EXTEND/" \
    "$source_dir/mkspecs/features/data/cmake/Qt5PluginTarget.cmake.in"

# --- configure and build ------------------------------------------------------
build=$cache/build-$arch-$version-$key
mkdir -p "$build"
cd "$build"
if [ ! -f .configured ]; then
    echo "== Configuring Qt $version for $triple"
    "$source_dir/configure" -prefix "$prefix" "${configure_options[@]}" >configure.log 2>&1 ||
        { tail -40 configure.log >&2; exit 1; }
    touch .configured
fi

echo "== Building QtCore, QtGui, QtWidgets, QtTest ($jobs jobs)"
# The makefiles of src/ first (qmake in every folder), then only the
# modules wanted and what they need.
make -s sub-src-qmake_all >build.log 2>&1 || { tail -40 build.log >&2; exit 1; }
make -C src -j "$jobs" -s sub-winmain sub-widgets sub-testlib sub-platformsupport >>build.log 2>&1 ||
    { tail -40 build.log >&2; exit 1; }

plugins=(platforms/windows platforms/offscreen styles/windowsvista)
for plugin in "${plugins[@]}"; do
    echo "== Building the $plugin plugin"
    mkdir -p "src/plugins/$plugin"
    (cd "src/plugins/$plugin" &&
        "$build/bin/qmake" "$source_dir/src/plugins/$plugin/$(basename "$plugin").pro" >/dev/null &&
        make -j "$jobs" -s >>"$build/build.log" 2>&1) || { tail -40 "$build/build.log" >&2; exit 1; }
done

echo "== Installing into $prefix"
rm -rf "$prefix"
install_dirs=(. src/winmain src/corelib src/gui src/widgets src/testlib src/tools/bootstrap
              src/tools/moc src/tools/rcc src/tools/uic)
# Qt's own copies of the libraries it links statically (pcre2, libpng,
# libjpeg, FreeType) are installed beside it: a static Qt names them.
for dir in src/platformsupport/*/ src/3rdparty/*/ ; do
    [ -f "$dir/Makefile" ] && install_dirs+=("${dir%/}")
done
for plugin in "${plugins[@]}"; do install_dirs+=("src/plugins/$plugin"); done
for dir in "${install_dirs[@]}"; do
    if [ "$dir" = . ]; then
        # qmake and the mkspecs, without building the rest.
        make -s sub-qmake-qmake-aux-pro-install_subtargets install_mkspecs >>build.log 2>&1 ||
            { tail -40 build.log >&2; exit 1; }
    else
        make -C "$dir" -s install >>build.log 2>&1 || { tail -40 build.log >&2; exit 1; }
    fi
done
printf '%s\n' "$options_text" >"$prefix/.complete"
ln -sfn "$(basename "$prefix")" "$link"
cd "$repo"
[ -n "${QT_MINGW_KEEP_BUILD:-}" ] || rm -rf "$build"

elapsed=$(($(date +%s) - started))
printf 'Qt %s for %s built in %d min %02d s: %s\n' "$version" "$triple" $((elapsed / 60)) $((elapsed % 60)) "$prefix"
