#!/usr/bin/env bash
# Builds the fuzz targets with clang into build/fuzz and runs the copy image
# loader's fuzzer for a bounded time over the seed corpus.
#   fuzz/run.sh [seconds]        (default 30)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
seconds="${1:-30}"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DDUPLICON_BUILD_FUZZERS=ON -DDUPLICON_BUILD_UI=OFF -DDUPLICON_BUILD_TESTS=OFF
cmake --build "$build" -j2 --target load_image_fuzz

# New inputs go to a scratch folder; the checked-in seeds stay as they are.
work="$build/corpus"
mkdir -p "$work"
"$build/bin/load_image_fuzz" -max_total_time="$seconds" -max_len=16384 \
  -artifact_prefix="$build/" "$work" "$root/fuzz/corpus"
