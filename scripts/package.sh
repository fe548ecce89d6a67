#!/usr/bin/env bash
# Builds Duplicon's Debian package, build/package/duplicon_VERSION_ARCH.deb:
# both programs, the stand-in driver, the desktop's menu entry and icon, the
# manual pages and duplicon-cli's shell completion. Install it with
#   sudo apt install ./build/package/duplicon_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package
build=build/package

# Built as Debian builds its packages: the distribution's optimisation and
# hardening flags, no build type of CMake's on top of them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DDUPLICON_QT_VERSION=6 -DDUPLICON_BUILD_TESTS=OFF -DDUPLICON_FAST_LINKER=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/duplicon_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/duplicon_*.deb)
echo "Built $deb"
