#!/usr/bin/env bash
# Builds everything (windows against Qt 6 and against Qt 5.15) and runs every
# test. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

echo "== Qt 6 build and tests"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

echo "== Qt 5.15 build and tests"
cmake --preset qt5 >/dev/null
cmake --build --preset qt5 -j "$jobs"
ctest --preset qt5 -j "$jobs"
