#!/usr/bin/env bash
# duplicon-cli write on several ports at once: each port's worker runs alone,
# a port whose destination is pulled, lies about a bit or whose worker dies
# ends as that port's record says, and the other ports' copies complete and
# are verified; Ctrl-C stops every port with a record for each device. The
# Windows builds run it under Wine, all but the Ctrl-C.
set -euo pipefail
bin="$1"
exe="$bin/duplicon-cli"
[ -e "$exe.exe" ] && exe="$exe.exe"
run() { ${DUPLICON_EMULATOR:+"$DUPLICON_EMULATOR"} "$exe" "$@"; }
# shellcheck source=../support/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/scratch.sh"
export DUPLICON_USER_SETTINGS="$work/user.reg"
export DUPLICON_RECORD="$work/record.sqlite3"
export DUPLICON_MACHINE_SETTINGS="$work/machine.reg"
# Where a run keeps the lock of its port: the scratch folder, not the user's.
export XDG_RUNTIME_DIR="$work/run"

fail() { echo "FAIL: $*" >&2; exit 1; }
status() {
    set +e
    run "$@" >"$work/out" 2>"$work/err"
    s=$?
    set -e
}

# A demo bench with three ports of their own, each with a blank 64-page
# destination; the demo's source stays on bus/ (port 1:0).
new_bench() {  # NAME [PORT FAULT LINE]
    export DUPLICON_BENCH="$work/$1"
    # The demo's devices come back in every bench: each its own station,
    # with a record that has not met them yet.
    export DUPLICON_RECORD="$work/$1.sqlite3"
    bench="$DUPLICON_BENCH"
    run ports >/dev/null
    cat > "$bench/ports.txt" <<'PORTS'
type 1 COM ZX10-SIM 3.10 2026-12-01 Simulated serial adapter (no hardware)
adapter 1 0
adapter 1 1
adapter 1 2
adapter 1 3
PORTS
    mkdir -p "$bench/bus-1-1"
    mv "$bench/spare/PK0A-blank.pkd" "$bench/bus-1-1/"
    for p in 2 3; do mv "$bench/bus-1-$p/PK0A-blank-1-$p.pkd" "$bench/bus-1-$p/PK0A-blank.pkd"; done
}

# The image, read once from the demo source.
new_bench read
run read --out "$work/master.pkf" --port 1:0 >/dev/null 2>&1 || fail "the source could not be read"
first=$(sed -n 's/^Page 000=//p' "$work/master.pkf" | head -1 | tr -d '\r')
[ -n "$first" ] || fail "the image has no page 0"

field() {  # LINE NAME: the value of a flat JSON line's field
    sed -n "s/.*\"$2\":\"\\{0,1\\}\\([^\",]*\\).*/\\1/p" <<<"$1"
}
record_of() {  # PORT: the JSON record of the destination on that port
    grep "\"port\":\"$1\"" "$work/out" | grep -v '"reason":"source"' || true
}

# 1. Three ports: 1:1 pulled in mid-copy, 1:2 a stuck bit, 1:3 healthy.
new_bench faults
echo "FAULT=pull-after-bytes 300" >> "$bench/bus-1-1/PK0A-blank.pkd"
echo "FAULT=stuck-bit value=0 page=2 byte=3 bit=0" >> "$bench/bus-1-2/PK0A-blank.pkd"
status write "$work/master.pkf" --ports 1:1,1:2 --port 1:3 --wait 1 --json --log "$work/faults.csv"
[ "$s" = 1 ] || { cat "$work/err"; fail "a gang with a failed copy ends 1, got $s"; }
[ "$(wc -l < "$work/out")" = 3 ] || { cat "$work/out"; fail "one record per destination"; }
r=$(record_of 1:1); [ "$(field "$r" result)" = failed ] || fail "pulled on 1:1: $r"
grep -q 'left the bus' <<<"$r" || fail "the pull is the reason: $r"
r=$(record_of 1:2); [ "$(field "$r" result)" = verify-failed ] || fail "stuck bit on 1:2: $r"
[ "$(field "$r" reason)" = "page 2 byte 3" ] || fail "the stuck bit's place: $r"
r=$(record_of 1:3); [ "$(field "$r" result)" = verified ] || fail "1:3 copies: $r"
grep -q "Page 000=$first" "$bench/bus-1-3/PK0A-blank.pkd" || fail "1:3's device holds the image"
# The log: one file, the header, a line per device with its port.
[ "$(head -1 "$work/faults.csv" | tr -d '\r')" = \
  "time,command,image,source_rom,rom,type,pages_written,pages_total,result,verification,reason,fingerprint,version,port,station,operator" ] ||
    fail "the gang log's header: $(head -1 "$work/faults.csv")"
for want in "failed,not-run,.*,1:1,[^,]*," "verify-failed,failed,page 2 byte 3,.*,1:2,[^,]*," "verified,passed,,.*,1:3,[^,]*,"; do
    grep -q ",$want" "$work/faults.csv" || { cat "$work/faults.csv"; fail "log line $want"; }
done

# 2. The worker of 1:2 dies in the middle of its copy; 1:1 and 1:3 copy on.
new_bench killed
echo "FAULT=kill-after-bytes 200" >> "$bench/bus-1-2/PK0A-blank.pkd"
status write "$work/master.pkf" --port 1:1 --port 1:2 --port 1:3 --wait 1 --json
[ "$s" = 1 ] || { cat "$work/err"; fail "a gang whose worker died ends 1, got $s"; }
r=$(record_of 1:2); [ "$(field "$r" result)" = failed ] || fail "the killed port's record: $r"
# The stand-in's death: SIGKILL on Unix, an access violation's code on Windows.
death="killed by signal 9"
[[ "$exe" == *.exe ]] && death="crashed with exception 0xC0000005"
grep -q "ended without finishing it ($death)" <<<"$r" || fail "why 1:2 failed: $r"
grep -q "port 1:2: the worker $death; the other ports go on" "$work/err" || fail "said on the terminal: $(cat "$work/err")"
for p in 1:1 1:3; do
    r=$(record_of $p); [ "$(field "$r" result)" = verified ] || fail "$p copies on: $r"
done

# 3. --count over all ports: two copies from three ports with a device each.
new_bench counted
status write "$work/master.pkf" --ports 1:1,1:2,1:3 --count 2 --json
[ "$s" = 0 ] || { cat "$work/err"; fail "two copies made end 0, got $s"; }
[ "$(grep -c '"result":"verified"' "$work/out")" = 2 ] || fail "exactly two copies: $(cat "$work/out")"
[ "$(wc -l < "$work/out")" = 2 ] || fail "the third device is left untouched: $(cat "$work/out")"

# 3b. Two ports on one bus (1:0 and 1:1 both on bus/): its blank is copied
# once, by one port, and the master on it has one record.
new_bench shared
mv "$bench/bus-1-1/PK0A-blank.pkd" "$bench/bus/" && rmdir "$bench/bus-1-1"
status write "$work/master.pkf" --ports 1:0,1:1 --count 2 --wait 2 --json
[ "$s" = 3 ] || { cat "$work/err"; fail "one copy of two within the wait ends 3, got $s"; }
[ "$(grep -c '"result":"verified"' "$work/out")" = 1 ] || fail "one device, one copy: $(cat "$work/out")"
[ "$(grep -c '"reason":"source"' "$work/out")" = 1 ] || fail "the master has one record: $(cat "$work/out")"

# 4. Ctrl-C while every port copies: each port's device gets its record.
if [ -n "${DUPLICON_EMULATOR:-}" ]; then
    # How the gang passes Ctrl-C on to its workers there is tried in core_tests.
    echo "gang: Ctrl-C skipped under $(basename "$DUPLICON_EMULATOR"): a signal from here does not reach the program as a console's Ctrl-C"
    exit 0
fi
new_bench interrupted
printf 'fault 1 1 slow-reset 15\nfault 1 2 slow-reset 15\nfault 1 3 slow-reset 15\n' >> "$bench/ports.txt"
for p in 1 2 3; do cp "$bench/bus-1-$p/PK0A-blank.pkd" "$work/before-$p"; done
# Paced, as the window runs: unpaced, a copy can be over before the signal.
"$exe" write "$work/master.pkf" --ports 1:1,1:2,1:3 --json --pace --timeout 600 >"$work/out" 2>"$work/err" &
gang=$!
pids+=("$gang")
# Each destination's file changes at the end of its first write step.
for _ in $(seq 1 400); do
    changed=0
    for p in 1 2 3; do cmp -s "$work/before-$p" "$bench/bus-1-$p/PK0A-blank.pkd" || changed=$((changed + 1)); done
    [ "$changed" = 3 ] && break
    sleep 0.05
done
[ "$changed" = 3 ] || fail "the three copies did not start"
kill -INT "$gang"
set +e
wait "$gang"
s=$?
set -e
[ "$s" = 130 ] || { cat "$work/err"; fail "Ctrl-C ends a gang 130, got $s"; }
for p in 1:1 1:2 1:3; do
    r=$(record_of $p)
    [ "$(field "$r" result)" = interrupted ] || fail "$p's device is recorded as interrupted: $r"
done
echo "gang: all cases passed"
