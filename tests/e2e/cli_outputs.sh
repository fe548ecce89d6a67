#!/usr/bin/env bash
# What duplicon-cli prints, byte for byte, against the record kept beside this
# script (cli_outputs.expected): the help of every command, the usage errors,
# the JSON lines of every kind (rows, ports, warnings, the read's result and
# the devices' records, a gang's included) and the fingerprints of three
# images. Scripts and the man page read these texts; any change to them shows
# here as a difference, to be made on purpose or not at all.
#
# Only what differs from run to run is made plain: the scratch folder (WORK),
# the program's folder (BIN), the version, times, and in the one record of an
# interrupted device the page counts. A gang's lines come from its ports side
# by side, so they are compared sorted.
#
#   cli_outputs.sh BIN                 compare
#   DUPLICON_RECORD_OUTPUTS=FILE cli_outputs.sh BIN   write the record to FILE
set -euo pipefail
bin=$(cd "$1" && pwd)
expected="$(dirname "${BASH_SOURCE[0]}")/cli_outputs.expected"
# shellcheck source=../support/cli_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/cli_bench.sh"
cat > "$bench/ports.txt" <<'PORTS'
type 1 COM ZX10-SIM 3.10 2026-12-01 Simulated serial adapter (no hardware)
adapter 1 0
adapter 1 1
adapter 1 2
PORTS

version=$(run --version | tr -d '\r' | cut -d' ' -f2)
[ -n "$version" ] || fail "no version"
esc() { sed -e 's/[][\.*^$/#]/\\&/g' <<<"$1"; }
plain() {
    tr -d '\r' | sed -E -e "s#$(esc "$work")#WORK#g" -e "s#$(esc "$bin")#BIN#g" \
        -e "s#duplicon-cli $(esc "$version")\$#duplicon-cli VERSION#" \
        -e "s#\"version\":\"$(esc "$version")\"#\"version\":\"VERSION\"#g" \
        -e 's#[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}([+-][0-9]{2}:[0-9]{2}|Z)#TIME#g' \
        -e "s#,$(esc "$version"),#,VERSION,#g" \
        -e 's#^Driver: .* \(simulated Strandnet bus#Driver: DRIVER (simulated Strandnet bus#' \
        -e '/^wine client error:[0-9]*: sendmsg: /d'
    # (The stand-in's file is the system's own: a .so here, a .dll under Wine.
    # Wine's own complaint about its channel to its server, now and then at a
    # program's exit, is no word of the program's.)
}

report="${DUPLICON_OUTPUTS_REPORT:-$work/report}"
: > "$report"
# case NAME [--sorted | --head N] -- ARGS...: runs the program in WORK and
# keeps its status, standard output (sorted, or its first N lines) and
# standard error.
case_() {
    local name=$1 sorted= head=1000000 s
    shift
    [ "$1" = --sorted ] && { sorted=1; shift; }
    [ "$1" = --head ] && { head=$2; shift 2; }
    [ "$1" = -- ] && shift
    # A record of its own for each case: the table is about what each
    # command says, not about what the record remembers of the ones before.
    cases_run=$((${cases_run:-0} + 1))
    set +e
    (cd "$work" && DUPLICON_RECORD="$work/record-$cases_run.sqlite3" run "$@" >"$work/out" 2>"$work/err" </dev/null)
    s=$?
    set -e
    {
        echo "=== $name"
        echo "status $s"
        echo "--- out"
        if [ -n "$sorted" ]; then plain <"$work/out" | sort; else plain <"$work/out" | sed -n "1,${head}p"; fi
        echo "--- err"
        if [ -n "$sorted" ]; then plain <"$work/err" | sort; else plain <"$work/err"; fi
    } >>"$report"
}

# --- images -------------------------------------------------------------------
# shellcheck source=../support/packet_pages.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/packet_pages.sh"
pages() {  # FIRST LAST: pages whose every byte tells them apart
    awk -v first="$1" -v last="$2" 'BEGIN {
        for (p = first; p <= last; p++) {
            line = sprintf("Page %.3d=%.2X ", p, p % 256)
            for (i = 1; i < 32; i++) { v = (p + i * 7) % 256; if (v % 2 == 0) v++; line = line sprintf("%.2X ", v) }
            print line
        }
    }'
}
# Four pages with a packet of one page, a lock-test page and a packet over
# two pages; as a source device (PK04) and as a file with CR LF ends.
p0=(5 $(ascii HELLO)); p0+=($(check_bytes 0 "${p0[@]}"))
p1=($(ascii "LOCK-TEST page one, 30 bytes.."))
p1+=($(check_bytes 1 "${p1[@]}"))
data=($(ascii "A packet that runs over two pages: 40 b."))
packet=(40 "${data[@]}"); packet+=($(check_bytes 2 "${packet[@]}"))
small_rows=$(line 0 "${p0[@]}"; line 1 "${p1[@]}"; line 2 "${packet[@]:0:32}"; line 3 "${packet[@]:32}")
{ echo "ROM=9900000000A1B204"; echo "$small_rows"; } > "$work/small.pkd"
{ echo "SOURCE ROM=9900000000A1B204"; echo "$small_rows"; } | sed 's/$/\r/' > "$work/small.pkf"
# 256 pages, LF ends, no source named.
pages 0 255 > "$work/big.pkf"
# The register and one page of an EEPROM device (PK14), with a line the
# loader passes over.
{
    echo "SOURCE ROM=1400000000C0FF14"
    echo "APPLICATION REGISTER=C1 C2 C3 C4 C5 C6 C7 C8 "
    echo "; released 2026-11-30"
    pages 0 0
} > "$work/eeprom.pkf"

# --- help -------------------------------------------------------------------------
case_ "help" -- --help
case_ "help word" -- help
case_ "version" -- --version
for command in ports read show write verify; do
    case_ "$command help" -- "$command" --help
done
case_ "help after other words" -- write small.pkf --json --help

# --- usage errors ---------------------------------------------------------------
case_ "no command" --
case_ "unknown command" -- frobnicate --port 1:0
case_ "unknown command help" -- frobnicate --help
case_ "unknown option" -- write small.pkf --bogus --port 1:0
case_ "option without its value" -- read --port 1:0 --out
case_ "option the command does not take" -- show small.pkf --port 1:0
case_ "ports with a count" -- ports --count 3
case_ "port out of range" -- verify small.pkf --port 1:99
case_ "wait not a number" -- read --out x.pkf --wait nan
case_ "timeout too long" -- write small.pkf --timeout 700000
case_ "negative wait" -- write small.pkf --wait -1
case_ "count not a number" -- write small.pkf --count 2x
case_ "port named twice" -- write --port 1:0 small.pkf --ports 1:1,1:0
case_ "station with a line break" -- read --out x.pkf --station $'line\n3'
case_ "protect backwards" -- write small.pkf --protect 9-3
case_ "show without a file" -- show --hex
case_ "show with two files" -- show small.pkf big.pkf
case_ "a value that looks like an option" -- write small.pkf --station --json --serial 12
case_ "a file that looks like an option" -- show -x.pkf
case_ "ports with a word" -- ports now
case_ "a flag given a value" -- write small.pkf --json=1
case_ "the end of the options" -- show -- small.pkf
case_ "a list without its value" -- write small.pkf --ports
case_ "the last of an option counts" -- write small.pkf --serial 12 --serial 0123456789ABCDEFF

# --- images: rows, fingerprints, warnings ------------------------------------------
case_ "show small" -- show small.pkf --hex
case_ "show big" --head 5 -- show big.pkf
case_ "show eeprom" -- show eeprom.pkf --hex
case_ "show small json" -- show small.pkf --json
case_ "show eeprom json" -- show eeprom.pkf --json
case_ "show quiet json" -- show eeprom.pkf --json --quiet

# --- ports ------------------------------------------------------------------------
case_ "ports" -- ports --quiet
case_ "ports json" -- ports --json
case_ "ports verified json" -- ports --port 1:0 --json
case_ "ports without an adapter json" -- ports --port 1:5 --json
case_ "ports of no type json" -- ports --port 9:0 --json

# --- read -------------------------------------------------------------------------
who=(--station "line 3" --operator 'Ann "A." Lee')
cp "$work/small.pkd" "$bench/bus/source.pkd"
case_ "read json" -- read --out read.pkf --port 1:0 --wait 5 --json "${who[@]}"
case_ "read of another image json" -- read --out other.pkf --port 1:0 --wait 5 --json --expect 0123456789abcdef \
    "${who[@]}"
mkdir -p "$bench/bus-1-2"
case_ "read nothing on the bus json" -- read --out none.pkf --port 1:2 --wait 0.2 --json "${who[@]}"
case_ "show what was read" -- show read.pkf

# --- write and verify: every result --------------------------------------------------
# Devices are met in the order of their file names; the source stays on the
# bus, last.
mv "$bench/bus/source.pkd" "$bench/bus/z-source.pkd"
printf 'ROM=5500000000A00001\n' > "$bench/bus/a-rom-only.pkd"   # no memory at all: type
printf 'ROM=5500000000A0021A\n' > "$bench/bus/b-small.pkd"      # 16 pages: size
printf 'ROM=5500000000A0030C\n' > "$bench/bus/c-blank.pkd"      # 256 pages, blank
case_ "write refused and verified json" -- write big.pkf --port 1:0 --wait 1 --json "${who[@]}"
case_ "write refused" -- write big.pkf --port 1:0 --serial 5500000000A0030C --wait 0.2 "${who[@]}"
rm "$bench/bus/a-rom-only.pkd" "$bench/bus/b-small.pkd"
case_ "verify matches json" -- verify big.pkf --port 1:0 --wait 1 --json "${who[@]}"
case_ "verify matches" -- verify big.pkf --port 1:0 --wait 1 "${who[@]}"
case_ "verify differs json" -- verify small.pkf --port 1:0 --wait 1 --json "${who[@]}"
# The written device holds data, and the source is the image's own.
case_ "write not blank and source json" -- write small.pkf --port 1:0 --blank-only --wait 0.2 --json "${who[@]}"
case_ "write serial json" -- write small.pkf --port 1:0 --serial 00000000000000FF --wait 0.2 --json "${who[@]}"
rm "$bench/bus/c-blank.pkd"
printf 'ROM=5500000000A0041A\n' > "$bench/bus/d-blank.pkd"
case_ "write without read-back json" -- write small.pkf --port 1:0 --no-verify --wait 1 --json "${who[@]}"
rm "$bench/bus/d-blank.pkd"
printf 'ROM=5300000000C0DE0A\nFAULT=stuck-bit value=1 page=0 byte=1 bit=7\n' > "$bench/bus/e-stuck.pkd"
case_ "write verify failed json" -- write small.pkf --port 1:0 --wait 0.2 --json "${who[@]}"
case_ "write verify failed" -- write small.pkf --port 1:0 --wait 0.2 "${who[@]}"
rm "$bench/bus/e-stuck.pkd"
printf 'ROM=5500000000A0070F\nFAULT=program-fail always\n' > "$bench/bus/f-eprom.pkd"
case_ "write failed json" -- write small.pkf --port 1:0 --wait 0.2 --json "${who[@]}"
rm "$bench/bus/f-eprom.pkd"
printf 'ROM=5500000000A0080C\nFAULT=pull-after-bytes 300\n' > "$bench/bus/g-pulled.pkd"
case_ "write pulled json" -- write small.pkf --port 1:0 --wait 0.2 --json "${who[@]}"
rm -f "$bench/bus/g-pulled.pkd" "$bench/spare/g-pulled.pkd"
printf 'ROM=5500000000A00914\n' > "$bench/bus/h-eeprom.pkd"
case_ "write eeprom json" -- write eeprom.pkf --port 1:0 --wait 0.2 --json "${who[@]}"
case_ "write eeprom" -- write eeprom.pkf --port 1:0 --count 1 --wait 0.2 "${who[@]}"
rm "$bench/bus/h-eeprom.pkd"

# --- a gang: the workers' lines, passed on ------------------------------------------
mkdir -p "$bench/bus-1-1" "$bench/bus-1-2"
printf 'ROM=5500000000A00A1A\n' > "$bench/bus-1-1/blank.pkd"
printf 'ROM=5500000000A00B1A\nFAULT=stuck-bit value=1 page=2 byte=3 bit=0\n' > "$bench/bus-1-2/stuck.pkd"
case_ "gang json" --sorted -- write small.pkf --ports 1:1,1:2 --wait 0.5 --json "${who[@]}"

# --- interrupted in the middle of a write ----------------------------------------------
# A signal cannot be sent into an emulated Windows program this way.
if [ -z "${DUPLICON_EMULATOR:-}" ]; then
    rm "$bench/bus-1-1/blank.pkd"
    printf 'ROM=5500000000A00C0C\n' > "$bench/bus-1-1/slow.pkd"
    cat >> "$bench/ports.txt" <<'PORTS'
fault 1 1 slow-reset 10
PORTS
    (cd "$work" && exec "$exe" write big.pkf --port 1:1 --wait 5 --timeout 600 --pace --json "${who[@]}" \
        >"$work/out" 2>"$work/err") &
    pid=$!
    pids+=("$pid")
    want=$(pages 1 1)
    for ((i = 0; i < 600; i++)); do
        grep -qxF -- "$want" "$bench/bus-1-1/slow.pkd" 2>/dev/null && break
        sleep 0.05
    done
    kill -INT "$pid"
    set +e
    wait "$pid"
    s=$?
    set -e
    {
        echo "=== write interrupted json"
        echo "status $s"
        echo "--- out"
        plain <"$work/out" | sed -E 's/"pages_written":[0-9]+/"pages_written":N/'
        echo "--- err"
        plain <"$work/err" | sed -E 's/[0-9]+ of 256 pages written/N of 256 pages written/; s/[0-9]+ of 256 copies/N of 256 copies/'
    } >>"$report"
fi

if [ -n "${DUPLICON_RECORD_OUTPUTS:-}" ]; then
    cp "$report" "$DUPLICON_RECORD_OUTPUTS"
    echo "recorded $(grep -c '^=== ' "$report") cases in $DUPLICON_RECORD_OUTPUTS"
    exit 0
fi
compare="$expected"
if [ -n "${DUPLICON_EMULATOR:-}" ]; then
    # The interrupted write is not run under an emulator.
    compare="$work/expected"
    awk '/^=== / { skip = ($0 == "=== write interrupted json") } !skip' "$expected" > "$compare"
fi
diff -u "$compare" "$report" >&2 || fail "duplicon-cli's outputs differ from $expected (above: - recorded, + now)"
echo "duplicon-cli's outputs: $(grep -c '^=== ' "$report") cases as recorded"
