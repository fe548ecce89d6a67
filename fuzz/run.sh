#!/usr/bin/env bash
# Builds the fuzz targets with clang into build/fuzz and runs each for a
# bounded time over its seed corpus:
#   load_image_fuzz   the copy image file loader
#   bench_file_fuzz   the simulated bench's device and ports files
#   fuzz/run.sh [seconds per target]        (default 30)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
seconds="${1:-30}"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DDUPLICON_BUILD_FUZZERS=ON -DDUPLICON_BUILD_UI=OFF -DDUPLICON_BUILD_TESTS=OFF
cmake --build "$build" -j2 --target load_image_fuzz bench_file_fuzz

# New inputs go to scratch folders; the checked-in seeds stay as they are.
run() {
    local target=$1 seeds=$2
    local work="$build/corpus-$target"
    mkdir -p "$work"
    "$build/bin/$target" -max_total_time="$seconds" -max_len=16384 \
      -artifact_prefix="$build/$target-" "$work" "$root/fuzz/$seeds"
}
run load_image_fuzz corpus
run bench_file_fuzz corpus-bench
