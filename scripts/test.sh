#!/usr/bin/env bash
# Builds everything against Qt 6 and runs every test, then builds the windows
# against Qt 5.15 and runs their tests again there (what does not use Qt is
# the same code either way). Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

echo "== Qt 6 build and tests"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

echo "== Qt 5.15: the windows and their tests (the rest does not use Qt)"
cmake --preset qt5 >/dev/null
cmake --build --preset qt5 -j "$jobs"
ctest --preset qt5 -j "$jobs"
