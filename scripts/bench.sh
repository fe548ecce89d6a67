#!/usr/bin/env bash
# Measures Duplicon's speed as ratios taken side by side in one run, and
# prints one table of them. Seconds on a shared machine say little; two
# things measured at the same time under the same load compare well.
#
#   scripts/bench.sh            build the bench preset, run everything
#   BENCH_REPS=7 scripts/bench.sh   more repetitions (default 5); medians are shown
#   scripts/bench.sh --brief    every benchmark once, briefly: that they run, no table (CI)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"
reps=${BENCH_REPS:-5}

cmake --preset bench -S "$root" >/dev/null
cmake --build "$build" --target duplicon_bench bare_window duplicon duplicon-cli duplicon-simbus >/dev/null

if [ "${1:-}" = --brief ]; then
    exec "$build/bin/duplicon_bench" --benchmark_min_time=0.01
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/duplicon-bench.XXXXXX")
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# --- the suite ------------------------------------------------------------------
"$build/bin/duplicon_bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$work/suite.json" 2>"$work/suite.log"

# --- the window, waiting for a device, against a bare window ----------------------
# A bench with an empty bus and 1000 device files in spare/; the port known,
# so the window waits for a device from its first tick.
make_bench() {  # folder, number of spare files
    mkdir -p "$1/bus" "$1/spare"
    for i in $(seq 1 "$2"); do printf 'ROM=%012X0001\n' $((0x600000 + i)) >"$1/spare/f$i.pkd"; done
}
cat >"$work/user.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Korvane\Duplicon\3.10]
"PortType"=dword:00000001
"PortNum"=dword:00000000
REG
export DUPLICON_USER_SETTINGS="$work/user.reg" DUPLICON_MACHINE_SETTINGS="$work/machine.reg"
export QT_QPA_PLATFORM=offscreen

cpu_ns() {  # CPU time of a process in nanoseconds (clock ticks are too coarse for 0.5%)
    awk '{print $1}' "/proc/$1/schedstat"
}
# Runs the window and the bare window side by side for `seconds` after a
# settling time; prints the two CPU times.
window_pair() {  # bench folder, seconds
    DUPLICON_BENCH="$1" "$build/bin/duplicon" >/dev/null 2>&1 &
    local app=$!
    "$build/bin/bare_window" >/dev/null 2>&1 &
    local bare=$!
    pids+=("$app" "$bare")
    sleep 4
    local a0 b0 a1 b1
    a0=$(cpu_ns "$app"); b0=$(cpu_ns "$bare")
    sleep "$2"
    a1=$(cpu_ns "$app"); b1=$(cpu_ns "$bare")
    kill "$app" "$bare"; wait "$app" "$bare" 2>/dev/null || true
    echo "$((a1 - a0)) $((b1 - b0))"
}
: >"$work/window.txt"
for files in 8 1008; do
    make_bench "$work/bench$files" $((files - 8))
    for _ in $(seq 1 "$reps"); do echo "$files $(window_pair "$work/bench$files" "${BENCH_WINDOW_SECONDS:-15}")" >>"$work/window.txt"; done
done

# --- paced copies: wall time against steps x 20 ms --------------------------------
# duplicon-cli write --pace of a 16-page image. Its steps are counted by the
# suite's 16-page copy (the same cycle from the write click to the end); the
# program's start and its port check come on top, so the ratio errs high.
page() {
    local line
    line=$(printf 'Page %.3d=' "$1")
    for i in $(seq 0 31); do line+=$(printf '%.2X ' $(( ($1 * 7 + i * 13) & 0xFF ))); done
    printf '%s\r\n' "$line"
}
for p in $(seq 0 15); do page "$p"; done >"$work/image.pkf"
: >"$work/paced.txt"
for _ in $(seq 1 "$reps"); do
    rm -rf "$work/pbench"; mkdir -p "$work/pbench/bus"
    printf 'ROM=4100000000BEEF04\n' >"$work/pbench/bus/dest.pkd"
    start=$(date +%s%N)
    DUPLICON_BENCH="$work/pbench" "$build/bin/duplicon-cli" write "$work/image.pkf" --pace --quiet --wait 5 >/dev/null
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 ))" >>"$work/paced.txt"
done
python3 - "$work" <<'PY'
import json, statistics, sys, platform, datetime, os
work = sys.argv[1]
suite = json.load(open(f"{work}/suite.json"))
med = {b["run_name"]: b for b in suite["benchmarks"] if b.get("aggregate_name") == "median"}
cv = {b["run_name"]: b["real_time"] for b in suite["benchmarks"] if b.get("aggregate_name") == "cv"}
def t(name): return med[name]["cpu_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[med[name]["time_unit"]]
rows = []
def row(what, value, goal, note=""):
    rows.append((what, value, goal, note))
c1, c1000 = t("BM_Copy/16/0"), t("BM_Copy/16/999")
row("16-page copy, 1000 files in the bench / 1 file", f"{c1000 / c1:.2f}x", "<= 1.5x")
c16, c64, c256 = t("BM_Copy/16/0"), t("BM_Copy/64/0"), t("BM_Copy/256/0")
row("unpaced 256-page copy (write and verify)", f"{c256 * 1000:.1f} ms", "<= 40 ms")
row("cost per page, 256 pages / 16 pages", f"{(c256 / 256) / (c16 / 16):.2f}x", "~1x (linear)",
    f"64 pages: {(c64 / 64) / (c16 / 16):.2f}x")
s1, s1000 = t("BM_SessionOpen/1"), t("BM_SessionOpen/1000")
row("session open, 1000 files on the bus / 1", f"{s1000 / s1:.1f}x", "-", f"{s1 * 1e6:.1f} us with 1")
steps = med["BM_Copy/16/0"]["steps"]
row("copy step, mean (16-page copy)", f"{c16 / steps * 1e3:.3f} ms", "<= 0.6 ms")
win = {}
for line in open(f"{work}/window.txt"):
    files, app, bare = map(int, line.split())
    win.setdefault(files, []).append(app / max(bare, 1))
for files, ratios in sorted(win.items()):
    row(f"window waiting, {files} bench files / bare window (CPU)", f"{statistics.median(ratios):.2f}x",
        "<= 1.5x", "runs: " + " ".join(f"{r:.2f}" for r in ratios))
paced = [int(x) for x in open(f"{work}/paced.txt")]
steps = med["BM_Copy/16/0"]["steps"]
row("cli --pace 16 pages, wall / (steps x 20 ms)", f"{statistics.median(paced) / (steps * 20000):.3f}", "<= 1.03",
    f"{steps:.0f} steps; runs: " + " ".join(f"{p / 1000:.0f} ms" for p in paced))
print(f"Duplicon benchmarks, {datetime.date.today()}, {platform.node()}, {os.cpu_count()} cores, "
      f"{platform.processor() or platform.machine()}; medians of the repetitions")
print("| What | Measured | Goal | Notes |")
print("|---|---|---|---|")
for r in rows: print("| " + " | ".join(r) + " |")
noisy = ", ".join(f"{k} {v:.0%}" for k, v in sorted(cv.items()) if v > 0.05)
print("\nSpread (coefficient of variation) above 5%: " + (noisy or "none"))
PY
