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
cmake --build "$build" --target duplicon_bench record_rows line_claims bare_window window_start gang_window copy_window duplicon \
    duplicon-cli duplicon-simbus >/dev/null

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
[ -z "${BENCH_KEEP:-}" ] || { trap - EXIT; echo "work folder: $work" >&2; }

# --- the suite ------------------------------------------------------------------
"$build/bin/duplicon_bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$work/suite.json" 2>"$work/suite.log"

# --- the window, waiting for a device, against a bare window ----------------------
# A bench with an empty bus and 1000 device files in spare/; the port known,
# so the window waits for a device from its first tick, and the Bench window
# already met, so the first run opens the main window alone like the rest.
make_bench() {  # folder, number of spare files
    mkdir -p "$1/bus" "$1/spare"
    for i in $(seq 1 "$2"); do printf 'ROM=%012X0001\n' $((0x600000 + i)) >"$1/spare/f$i.pkd"; done
}
cat >"$work/user.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Korvane\Duplicon\3.10]
"PortType"=dword:00000001
"PortNum"=dword:00000000
"BenchWindowShown"=dword:00000001
REG
export DUPLICON_USER_SETTINGS="$work/user.reg" DUPLICON_MACHINE_SETTINGS="$work/machine.reg"
export DUPLICON_RECORD="$work/record.sqlite3"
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

# --- start-up: from the process's start to its first tick ------------------------
# The window program (window_start: its main() with a quit after the first
# tick), the bare window and the bare window with one line of text, in turn,
# on the 8-file bench.
run_timed() {  # command...: prints the wall time and the CPU time, in ns
    python3 -c '
import os, resource, subprocess, sys, time
t = time.monotonic_ns()
status = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
wall = time.monotonic_ns() - t
use = resource.getrusage(resource.RUSAGE_CHILDREN)
if status != 0: sys.exit("exit status %d: %s" % (status, " ".join(sys.argv[1:])))
print(wall, int((use.ru_utime + use.ru_stime) * 1e9))
' "$@"
}
# A new blank for every timed copy, as on a production bench: the station's
# record passes over a device it knows holds the image already. Numbered
# through a file, since the copies run in subshells.
echo 0 >"$work/serial"
blank() {  # family (two hex digits), device file
    local n
    n=$(($(cat "$work/serial") + 1))
    echo "$n" >"$work/serial"
    printf 'ROM=41%012X%s\n' "$n" "$1" >"$2"
}
: >"$work/start.txt"
for _ in $(seq 1 $((reps * 2))); do
    app=$(DUPLICON_BENCH="$work/bench8" run_timed "$build/bin/window_start")
    bare=$(run_timed "$build/bin/bare_window" --first-tick)
    text=$(run_timed "$build/bin/bare_window" --first-tick --text)
    echo "$app $bare $text" >>"$work/start.txt"
done

# --- paced copies: the period of a step ------------------------------------------
# Each program writes a 16-page and a 64-page image onto a blank part of that
# size (the families of the suite's copies), paced. The difference of the two
# wall times over the difference of their steps (counted by the suite's
# 16- and 64-page copies, the same cycle) is the period of one step: the
# start, the port check and the image's loading cancel out. The window runs
# unattended ("image AUTO"), as on a production bench.
page() {
    local line
    line=$(printf 'Page %.3d=' "$1")
    for i in $(seq 0 31); do line+=$(printf '%.2X ' $(( ($1 * 7 + i * 13) & 0xFF ))); done
    printf '%s\r\n' "$line"
}
for p in $(seq 0 63); do page "$p"; done >"$work/image64.pkf"
head -n 16 "$work/image64.pkf" >"$work/image16.pkf"
paced() {  # program (cli|window), pages
    rm -rf "$work/pbench"; mkdir -p "$work/pbench/bus"
    blank "$([ "$2" = 64 ] && echo 0A || echo 04)" "$work/pbench/bus/dest.pkd"
    if [ "$1" = cli ]; then
        DUPLICON_BENCH="$work/pbench" run_timed "$build/bin/duplicon-cli" write "$work/image$2.pkf" --pace --quiet --wait 5
    else
        DUPLICON_BENCH="$work/pbench" run_timed "$build/bin/duplicon" "$work/image$2.pkf" AUTO
    fi
    grep -q "^Page 0$(($2 - 1))=" "$work/pbench/bus/dest.pkd" || { echo "the paced $1 copy did not write page $(($2 - 1))" >&2; exit 1; }
}
: >"$work/paced.txt"
for _ in $(seq 1 "$reps"); do
    for program in cli window; do
        small=$(paced "$program" 16)
        large=$(paced "$program" 64)
        echo "$program $small $large" >>"$work/paced.txt"
    done
done
# --- paced copies: what the read-back costs ----------------------------------------
# The same image written paced with and without reading it back, on each
# writable type: a 64-page image where the type has 64 pages (read/write
# memory, EPROM), else its largest (16 pages with counters, the register and
# one page on the single-page EEPROM). Verified over unverified, wall time.
{ printf 'APPLICATION REGISTER=01 02 03 04 05 06 07 08 \r\n'; head -n 1 "$work/image64.pkf"; } >"$work/image1r.pkf"
verify_pair() {  # family, image: prints the verified and the unverified wall times
    local out=""
    for option in "" --no-verify; do
        rm -rf "$work/vbench"; mkdir -p "$work/vbench/bus"
        blank "$1" "$work/vbench/bus/dest.pkd"
        # shellcheck disable=SC2086
        t=$(DUPLICON_BENCH="$work/vbench" run_timed "$build/bin/duplicon-cli" write "$work/$2" --pace --quiet --wait 5 $option)
        out+="${t%% *} "
    done
    echo "$out"
}
: >"$work/verify.txt"
for _ in $(seq 1 "$reps"); do
    for case in "0A image64.pkf" "0B image64.pkf" "1A image16.pkf" "14 image1r.pkf"; do
        # shellcheck disable=SC2086
        echo "$case $(verify_pair $case)" >>"$work/verify.txt"
    done
done

# --- several ports at once against one, paced, blank devices on every bus ---------
# Copies per minute of a gang of 4 ports over those of 1 port, each port with
# its own bus holding enough blank 16-page destinations; and the gang's own
# CPU (the orchestrating process, its workers not counted).
gang_bench() {  # folder
    mkdir -p "$1/spare"
    printf 'type 1 COM ZX10-SIM 3.10 2026-12-01 Simulated serial adapter (no hardware)\n' >"$1/ports.txt"
    local n
    n=$(($(cat "$work/serial") + 1))
    echo "$n" >"$work/serial"
    python3 - "$1" "$n" <<'GANG'
import os, sys
def crc8(data):
    crc = 0
    for b in data:
        for _ in range(8):
            mix = (crc ^ b) & 1
            crc >>= 1
            if mix: crc ^= 0x8C
            b >>= 1
    return crc
root, serial = sys.argv[1], int(sys.argv[2])
for port in range(4):
    open(f"{root}/ports.txt", "a").write(f"adapter 1 {port}\n")
    os.makedirs(f"{root}/bus-1-{port}", exist_ok=True)
    for n in range(8):
        body = bytes([0x1A, n, port, 0x55, serial & 0xFF, (serial >> 8) & 0xFF, 0])
        rom = bytes([crc8(body)]) + bytes(reversed(body))
        open(f"{root}/bus-1-{port}/d{n}.pkd", "w").write("ROM=" + rom.hex().upper() + "\n")
GANG
}
: >"$work/gang.txt"
for _ in $(seq 1 "$reps"); do
    for ports in 1 4; do
        rm -rf "$work/gang-bench" && gang_bench "$work/gang-bench"
        list=$(seq -s, -f '1:%g' 0 $((ports - 1)))
        start=$(date +%s%N)
        /usr/bin/time -f "%U %S" -o "$work/gang-time" env DUPLICON_BENCH="$work/gang-bench" \
            DUPLICON_USER_SETTINGS="$work/user.reg" DUPLICON_MACHINE_SETTINGS="$work/machine.reg" \
            "$build/bin/duplicon-cli" write "$work/image16.pkf" --ports "$list" --count $((ports * 6)) \
            --pace --quiet >/dev/null 2>&1
        end=$(date +%s%N)
        echo "$ports $((end - start)) $(cat "$work/gang-time")" >>"$work/gang.txt"
    done
    # The same 4-port gang started from the window's Gang Writing: the
    # window's own CPU while its workers copy.
    rm -rf "$work/gang-bench" && gang_bench "$work/gang-bench"
    DUPLICON_BENCH="$work/gang-bench" BENCH_GANG_PORTS=1:0,1:1,1:2,1:3 BENCH_GANG_COUNT=24 \
        "$build/bin/gang_window" "$work/image16.pkf" 2>/dev/null >>"$work/gang-window.txt"
done
# --- the Bench window open while a copy runs, and a bench of 1000 files ----------
# The same unattended 16-page copy in the window (copy_window: the program's
# main() with the Bench window opened at the start when BENCH_BENCH_WINDOW=1)
# on a bench of 1000 device files (the destination on the bus, 999 in spare/),
# with the Bench window open and closed, wall time of the whole program, in
# turn. Then the gang window's 4-port gang the same way, with 999 files in
# spare/ too; and a whole unpaced duplicon-cli write of 16 pages, as a
# process, on a bench of 1000 files against a bench of one. Each bench is
# made once and left at rest 2.1 s before it is used, as a person's bench is;
# the cli's first run on each is not timed (it meets every file once).
busy_bench() {  # folder, spare files
    mkdir -p "$1/spare"
    for i in $(seq 1 "$2"); do printf 'ROM=%012X0001\n' $((0x600000 + i)) >"$1/spare/f$i.pkd"; done
}
busy_bench "$work/big" 999
busy_bench "$work/one" 0
busy_bench "$work/gang-big" 999
sleep 2.1
window_copy() {  # 1 with the Bench window, 0 without: prints the wall time
    mkdir -p "$work/big/bus"
    blank 04 "$work/big/bus/dest.pkd"
    BENCH_BENCH_WINDOW=$1 DUPLICON_BENCH="$work/big" \
        run_timed "$build/bin/copy_window" "$work/image16.pkf" AUTO | cut -d' ' -f1
    grep -q "^Page 015=" "$work/big/bus/dest.pkd" || { echo "the window's copy did not write page 15" >&2; exit 1; }
}
cli_copy() {  # bench folder: prints the wall time
    mkdir -p "$1/bus"
    rm -f "$1/bus/"*.pkd
    blank 04 "$1/bus/dest.pkd"
    DUPLICON_BENCH="$1" run_timed "$build/bin/duplicon-cli" write "$work/image16.pkf" --quiet --wait 5 | cut -d' ' -f1
}
gang_copy() {  # 1 with the Bench window, 0 without: prints the gang window's wall time
    rm -rf "$work/gang-big/bus-1-"* "$work/gang-big/ports.txt"
    gang_bench "$work/gang-big"
    BENCH_BENCH_WINDOW=$1 DUPLICON_BENCH="$work/gang-big" BENCH_GANG_PORTS=1:0,1:1,1:2,1:3 BENCH_GANG_COUNT=8 \
        "$build/bin/gang_window" "$work/image16.pkf" 2>/dev/null | cut -d' ' -f2
}
cli_copy "$work/big" >/dev/null
cli_copy "$work/one" >/dev/null
: >"$work/busy.txt"
for _ in $(seq 1 "$reps"); do
    echo "window $(window_copy 1) $(window_copy 0)" >>"$work/busy.txt"
    echo "gang $(gang_copy 1) $(gang_copy 0)" >>"$work/busy.txt"
    echo "cli $(cli_copy "$work/big") $(cli_copy "$work/one")" >>"$work/busy.txt"
done

python3 - "$work" <<'PY'
import json, statistics, sys, platform, datetime, os
work = sys.argv[1]
suite = json.load(open(f"{work}/suite.json"))
med = {b["run_name"]: b for b in suite["benchmarks"] if b.get("aggregate_name") == "median"}
if not med:  # one repetition: no aggregates, the run itself
    med = {b["run_name"]: b for b in suite["benchmarks"] if b.get("run_type") == "iteration"}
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
starts = [list(map(int, line.split()))[0::2] for line in open(f"{work}/start.txt")]  # wall times
def start_ms(i): return statistics.median(s[i] for s in starts) / 1e6
def start_ratio(i, j): return statistics.median(s[i] / s[j] for s in starts)
row("start to first tick, window / bare window (wall)", f"{start_ratio(0, 1):.2f}x", "<= 1.15x",
    f"{start_ms(0):.0f} ms against {start_ms(1):.0f} ms")
row("start to first tick, bare window with one line of text / bare window (wall)", f"{start_ratio(2, 1):.2f}x", "-",
    f"{start_ms(2):.0f} ms: what showing any text costs (the font system's start, one face)")
row("start to first tick, window / bare window with one line of text (wall)", f"{start_ratio(0, 2):.2f}x", "-",
    "the window's own start beyond that")
dsteps = med["BM_Copy/64/0"]["steps"] - med["BM_Copy/16/0"]["steps"]
for program in ("cli", "window"):
    runs = [list(map(int, line.split()[1:])) for line in open(f"{work}/paced.txt") if line.split()[0] == program]
    periods = [(w64 - w16) / dsteps / 1e6 for w16, c16, w64, c64 in runs]
    name = "cli --pace" if program == "cli" else "window (image AUTO)"
    row(f"paced copy, {name}: step period / 20 ms", f"{statistics.median(periods) / 20:.3f}",
        "<= 1.01" if program == "cli" else "<= 1.02",
        f"{dsteps:.0f} steps between 16 and 64 pages; periods: " + " ".join(f"{p:.2f} ms" for p in periods))
    if program == "window":
        cpu = [(c64 - c16) / dsteps / 1e6 for w16, c16, w64, c64 in runs]
        row("window's own time per step while copying (CPU)", f"{statistics.median(cpu):.3f} ms", "<= 0.4 ms",
            "the step, its painting and the event loop")
busy = {}
for line in open(f"{work}/busy.txt"):
    what, a, b = line.split()
    busy.setdefault(what, []).append((float(a), float(b)))
for what, name, goal in (("window", "paced unattended 16-page copy in the window, Bench window open / closed, 1000 bench files (wall)", "<= 1.05x"),
                         ("gang", "4-port gang in the window, Bench window open / closed, 1000 bench files (wall)", "<= 1.05x"),
                         ("cli", "duplicon-cli write of 16 pages (process), 1000 bench files / 1 (wall)", "<= 1.2x")):
    runs = busy[what]
    ratios = [a / b for a, b in runs]
    scale = 1e6 if what != "gang" else 1e-3  # ms: run_timed gives ns, the gang window s
    row(name, f"{statistics.median(ratios):.2f}x", goal,
        f"{statistics.median(a for a, b in runs) / scale:.0f} ms against {statistics.median(b for a, b in runs) / scale:.0f} ms; "
        "runs: " + " ".join(f"{r:.2f}" for r in ratios))
names = {"0A": "read/write memory, 64 pages", "0B": "EPROM, 64 pages", "1A": "counters, 16 pages",
         "14": "EEPROM, register and 1 page"}
pairs = {}
for line in open(f"{work}/verify.txt"):
    family, image, verified, unverified = line.split()
    pairs.setdefault(family, []).append((int(verified), int(unverified)))
for family, runs in pairs.items():
    ratios = [v / u for v, u in runs]
    row(f"paced cli copy verified / unverified, {names[family]} (wall)", f"{statistics.median(ratios):.2f}x",
        "<= 2.0x", f"{statistics.median(v for v, u in runs) / 1e9:.2f} s against "
        f"{statistics.median(u for v, u in runs) / 1e9:.2f} s")
gang = {}
for line in open(f"{work}/gang.txt"):
    ports, wall, user, system = line.split()
    gang.setdefault(int(ports), []).append((int(wall) / 1e9, float(user) + float(system)))
rate = {p: statistics.median(p * 6 / w * 60 for w, c in runs) for p, runs in gang.items()}
row("paced copies per minute, 4 ports / 1 port (wall)", f"{rate[4] / rate[1]:.2f}x", ">= 3.6x",
    f"{rate[4]:.0f} against {rate[1]:.0f} copies a minute, 16-page destinations")
row("the gang's own CPU while 4 ports copy", f"{statistics.median(c / w for w, c in gang[4]) * 100:.1f}%", "-",
    "the orchestrating duplicon-cli, its workers not counted")
window = [line.split() for line in open(f"{work}/gang-window.txt")]
row("the window's own CPU while 4 ports copy", f"{statistics.median(float(c) / float(w) for c, w, n in window) * 100:.1f}%",
    "-", f"Gang Writing, {window[0][2]} copies in {statistics.median(float(w) for c, w, n in window):.1f} s; "
    "the workers not counted")
print(f"Duplicon benchmarks, {datetime.date.today()}, {platform.node()}, {os.cpu_count()} cores, "
      f"{platform.processor() or platform.machine()}; medians of the repetitions")
print("| What | Measured | Goal | Notes |")
print("|---|---|---|---|")
for r in rows: print("| " + " | ".join(r) + " |")
noisy = ", ".join(f"{k} {v:.0%}" for k, v in sorted(cv.items()) if v > 0.05)
print("\nSpread (coefficient of variation) above 5%: " + (noisy or "none"))
PY

# --- the production record: a million rows, its look-ups and its size -------
if [ "${BENCH_RECORD:-1}" = 1 ]; then
    echo
    echo "Production record, $(date +%F): one device's history and one day's summary in a record of"
    echo "${BENCH_RECORD_ROWS:-1000000} rows, made by the generator"
    "$build/bin/record_rows" "$work/big-record.sqlite3" "${BENCH_RECORD_ROWS:-1000000}"
fi

# --- a line's record: stations claiming against one local server ------------------
# A scratch PostgreSQL cluster (run as postgres when this script runs as
# root), 8 clients each with its own connection claiming a copy and finishing
# its row as fast as they can; then one station's paced copies of 16 pages
# with its record in its own file and on the server, side by side.
pg_bin=$(pg_config --bindir 2>/dev/null || true)
if [ -x "$pg_bin/initdb" ] && [ -x "$build/bin/line_claims" ]; then
    pg_dir=$(mktemp -d "${TMPDIR:-/tmp}/duplicon-pg.XXXXXX")
    as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
    [ "$(id -u)" != 0 ] || chown postgres "$pg_dir"
    chmod 755 "$pg_dir"
    as_pg "$pg_bin/initdb" -D "$pg_dir/data" -U owner --auth=trust >/dev/null
    as_pg "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/log" -w \
        -o "-k $pg_dir -c listen_addresses='' -c max_connections=40" start >/dev/null
    trap 'as_pg "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate stop >/dev/null 2>&1; rm -rf "$pg_dir"; cleanup' EXIT
    psql -X -q -h "$pg_dir" -U owner -d postgres -c "CREATE DATABASE line"
    uri="postgresql:///line?host=$pg_dir&user=owner"
    "$build/bin/duplicon-cli" record init --record "$uri" >/dev/null
    mkdir -p "$work/line"
    echo
    echo "Line's record, $(date +%F): claims and their rows against one local PostgreSQL server"
    "$build/bin/line_claims" "$uri" "$work/line" 8 "${BENCH_LINE_SECONDS:-5}"
    # One station, 20 paced copies of 16 pages: its own file, then the server.
    awk 'BEGIN { for (p = 0; p <= 15; p++) { line = sprintf("Page %.3d=%.2X ", p, p)
        for (i = 1; i < 32; i++) { v = (p + i * 7) % 256; if (v % 2 == 0) v++; line = line sprintf("%.2X ", v) }
        print line } }' > "$work/line/image.pkf"
    copies() {  # RECORD: seconds for 20 paced copies
        local b="$work/line/bench-$RANDOM"
        mkdir -p "$b/bus" "$b/run"
        printf 'type 1 COM ZX10-SIM 3.10 2026-12-01 Simulated serial adapter (no hardware)\nadapter 1 0\n' > "$b/ports.txt"
        for d in $(seq 1 20); do printf 'ROM=55%.8X%.4X0C\n' "$RANDOM" "$d" > "$b/bus/d$d.pkd"; done
        local start end
        start=$(date +%s.%N)
        DUPLICON_BENCH="$b" XDG_RUNTIME_DIR="$b/run" "$build/bin/duplicon-cli" write "$work/line/image.pkf" \
            --port 1:0 --count 20 --pace --quiet --record "$1" >/dev/null
        end=$(date +%s.%N)
        awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
    }
    file_s=$(copies "$work/line/station.sqlite3")
    server_s=$(copies "$uri")
    echo "| 20 paced 16-page copies | own file ${file_s} s | line's server ${server_s} s |" \
        "$(awk -v f="$file_s" -v s="$server_s" 'BEGIN { printf "%+.1f", (s - f) * 100 / f }') % |"
fi
