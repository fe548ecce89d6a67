#!/usr/bin/env bash
# Builds the fuzz targets with clang into build/fuzz (DUPLICON_FUZZ_BUILD names
# another folder) and runs each of them:
#   load_image_fuzz    the copy image file loader
#   bench_file_fuzz    the simulated bench's device and ports files
#   bench_folder_fuzz  a whole bench folder, many and large files, opened
#                      through the driver functions
#   settings_fuzz      the user's and the machine's settings files
#   window_args_fuzz   the window program's command line (and its image)
#   cli_args_fuzz      duplicon-cli's command line
#
#   fuzz/run.sh [SECONDS [SEED]]
#       The repeatable run CI makes: each target for SECONDS (default 20) with
#       libFuzzer's seed SEED (default 1), starting from its checked-in corpus
#       only. What it finds goes to a scratch folder emptied first, so one run
#       never starts from what an earlier one found.
#   fuzz/run.sh --campaign [SECONDS]
#       A longer hunt for people: each target for SECONDS (default 3600) with
#       a seed of libFuzzer's choosing, going on from what earlier campaigns
#       kept in build/fuzz/campaign-TARGET.
#
# A crash leaves its input in build/fuzz/TARGET-crash-*; once fixed, copy it
# into the target's corpus folder so every later run tries it first.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${DUPLICON_FUZZ_BUILD:-$root/build/fuzz}"  # another build folder, if named

campaign=0
if [ "${1:-}" = "--campaign" ]; then
    campaign=1
    shift
fi
seconds="${1:-$([ "$campaign" = 1 ] && echo 3600 || echo 20)}"
seed="${2:-1}"
case "$seconds$seed" in
    *[!0-9]* | "")
        echo "usage: fuzz/run.sh [SECONDS [SEED]] | fuzz/run.sh --campaign [SECONDS]" >&2
        exit 2
        ;;
esac

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DDUPLICON_BUILD_FUZZERS=ON -DDUPLICON_BUILD_UI=OFF -DDUPLICON_BUILD_TESTS=OFF
targets=(load_image_fuzz bench_file_fuzz bench_folder_fuzz settings_fuzz window_args_fuzz cli_args_fuzz)
cmake --build "$build" -j2 --target "${targets[@]}"

# New inputs go to a folder of the build; the checked-in corpus stays as it is.
run() {
    local target=$1 corpus=$2
    # An input that keeps one run busy for 25 s is a stall, reported as a
    # finding like a crash.
    local work options=(-max_total_time="$seconds" -max_len=16384 -timeout=25 -artifact_prefix="$build/$target-")
    if [ "$campaign" = 1 ]; then
        work="$build/campaign-$target"
    else
        work="$build/scratch-$target"
        rm -rf "$work"
        options+=(-seed="$seed")
    fi
    mkdir -p "$work"
    echo "== $target: ${seconds}s$([ "$campaign" = 1 ] || echo ", seed $seed")"
    "$build/bin/$target" "${options[@]}" "$work" "$root/fuzz/$corpus"
}
run load_image_fuzz corpus
run bench_file_fuzz corpus-bench
run bench_folder_fuzz corpus-benchdir
run settings_fuzz corpus-settings
run window_args_fuzz corpus-args
run cli_args_fuzz corpus-cli
