#!/usr/bin/env bash
# duplicon-cli and the station's production record: every device read,
# written or refused has its row; a program killed during a copy leaves a row
# that the next start marks interrupted; a known master and a finished copy
# are passed over; history, list and summary find them; a file that is not a
# record is refused untouched.
set -euo pipefail
bin="$1"
# shellcheck source=../support/cli_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/cli_bench.sh"
record="$DUPLICON_RECORD"
# Port 1:1 resets slowly: a paced write of 256 pages takes seconds there.
cat > "$bench/ports.txt" <<'PORTS'
type 1 COM ZX10-SIM 3.10 2026-12-01 Simulated serial adapter (no hardware)
adapter 1 0
adapter 1 1
fault 1 1 slow-reset 10
PORTS
# A page line: its number, then values of its own, odd so no page is blank.
pages() {  # FIRST LAST
    awk -v first="$1" -v last="$2" 'BEGIN {
        for (p = first; p <= last; p++) {
            line = sprintf("Page %.3d=%.2X ", p, p % 256)
            for (i = 1; i < 32; i++) { v = (p + i * 7) % 256; if (v % 2 == 0) v++; line = line sprintf("%.2X ", v) }
            print line
        }
    }'
}

# --- the master read: its row, and the record knows it as the master ---------
{
    echo "ROM=4400000000F0010C"
    pages 0 255
} > "$bench/bus/source.pkd"
status read --out "$work/master.pkf" --port 1:0 --wait 10 --quiet
[ "$s" -eq 0 ] || fail "read exited $s: $(cat "$work/err")"
[ -f "$record" ] || fail "no record at $record"
mv "$bench/bus/source.pkd" "$bench/spare/"
status history 4400000000f0010c --json
[ "$s" -eq 0 ] || fail "history of the master exited $s: $(cat "$work/err")"
jq -se 'length == 1 and .[0].command == "read" and .[0].result == "read" and .[0].finished' "$work/out" >/dev/null \
    || fail "the master's row: $(cat "$work/out")"
fp=$(jq -r .fingerprint "$work/out")

# --- a copy, then the same device met again: passed over, never counted twice
printf 'ROM=5500000000A0020C\n' > "$bench/bus/c-blank.pkd"
status write "$work/master.pkf" --port 1:0 --wait 2 --station "line 3"
[ "$s" -eq 0 ] || fail "write exited $s: $(cat "$work/err")"
status write "$work/master.pkf" --port 1:0 --wait 1 --station "line 3"
[ "$s" -eq 3 ] || fail "a second write with only the copy on the bus exited $s: $(cat "$work/err")"
grep -qE "5500000000A0020C \(PK0C\): refused \(copied\) - already holds this image, copied at [0-9:]{8} on [0-9-]{10} \(station line 3\)" \
    "$work/err" || fail "the finished copy was not passed over: $(cat "$work/err")"
status history 5500000000A0020C --csv
[ "$s" -eq 0 ] || fail "history exited $s: $(cat "$work/err")"
[ "$(tail -n +2 "$work/out" | cut -d, -f9 | paste -sd' ')" = "refused verified" ] \
    || fail "history, newest first: $(cat "$work/out")"

# --- the master back on the bus, with an image of another product: passed
# over as a master unless named as the required ROM ---------------------------
mv "$bench/spare/source.pkd" "$bench/bus/"
rm "$bench/bus/c-blank.pkd"
pages 0 15 > "$work/other.pkf"
status write "$work/other.pkf" --port 1:0 --wait 1
[ "$s" -eq 3 ] || fail "a write with only a master on the bus exited $s: $(cat "$work/err")"
grep -qF "4400000000F0010C (PK0C): refused (master) - the production record knows it as the master of another image" \
    "$work/err" || fail "the master was not passed over: $(cat "$work/err")"
mv "$bench/bus/source.pkd" "$bench/spare/"

# --- killed during a copy: the next start marks the row interrupted ---------
if [ -z "${DUPLICON_EMULATOR:-}" ]; then
    printf 'ROM=5500000000A0050C\n' > "$bench/bus/f-slow.pkd"
    "$exe" write "$work/master.pkf" --port 1:1 --wait 10 --timeout 600 --pace >/dev/null 2>"$work/killed.err" &
    pid=$!
    pids+=("$pid")
    for ((i = 0; i < 600; i++)); do
        grep -qxF -- "$(pages 1 1)" "$bench/bus/f-slow.pkd" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || fail "the write ended before it was killed: $(cat "$work/killed.err")"
        sleep 0.05
    done
    # While it runs, another program leaves its row alone.
    status record list --result interrupted --json
    [ "$s" -eq 0 ] && [ ! -s "$work/out" ] || fail "a running copy's row was marked: $(cat "$work/out")"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    status history 5500000000A0050C --json
    [ "$s" -eq 0 ] || fail "history after the kill exited $s: $(cat "$work/err")"
    jq -se '.[0].result == "interrupted" and .[0].reason == "the program ended during the copy" and .[0].finished' \
        "$work/out" >/dev/null || fail "the killed copy's row: $(cat "$work/out")"
    rm "$bench/bus/f-slow.pkd"
fi

# --- two programs at once on one record: every row there, once -------------------
# Each port its own bus folder and devices; both programs write side by side.
mkdir -p "$bench/bus-1-2" "$bench/bus-1-3"
cat >> "$bench/ports.txt" <<'PORTS'
adapter 1 2
adapter 1 3
PORTS
for i in 1 2 3; do
    printf 'ROM=77000000000%s020C\n' "$i" > "$bench/bus-1-2/d$i.pkd"
    printf 'ROM=78000000000%s020C\n' "$i" > "$bench/bus-1-3/d$i.pkd"
done
run write "$work/master.pkf" --port 1:2 --count 3 --wait 5 >"$work/two-a.out" 2>&1 &
a=$!
pids+=("$a")
run write "$work/master.pkf" --port 1:3 --count 3 --wait 5 >"$work/two-b.out" 2>&1 &
b=$!
pids+=("$b")
wait "$a" || fail "the first of two programs at once: $(cat "$work/two-a.out")"
wait "$b" || fail "the second of two programs at once: $(cat "$work/two-b.out")"
status record list --result verified --json
jq -se '[.[] | select(.rom | test("^7[78]"))] | length == 6 and ([.[].rom] | unique | length) == 6
        and ([.[].uid] | unique | length) == 6' "$work/out" >/dev/null \
    || fail "six devices, each once: $(cat "$work/out")"

# --- list and summary on what this script knows it did -----------------------
status record list --fingerprint "${fp:0:16}" --station "line 3" --json
[ "$s" -eq 0 ] || fail "record list exited $s: $(cat "$work/err")"
jq -se 'length == 2 and all(.[]; .rom == "5500000000A0020C")' "$work/out" >/dev/null \
    || fail "list by image and station: $(cat "$work/out")"
status record summary --day "$(date +%F)" --json
[ "$s" -eq 0 ] || fail "record summary exited $s: $(cat "$work/err")"
jq -e '.by_result.verified == 7 and .by_result.read == 1 and .by_reason.copied == 1 and .by_reason.master == 1
       and .unfinished == 0 and ([.copies_per_hour[]] | add) == 7' "$work/out" >/dev/null \
    || fail "the day's summary: $(cat "$work/out")"
status record list --result nonsense
[ "$s" -eq 2 ] || fail "a result that is no result exited $s"

# --- files that are no record: refused by name, never changed ----------------
printf 'time,rom,result\n' > "$work/notes.csv"
cp "$work/notes.csv" "$work/notes.before"
printf 'ROM=5500000000A0060C\n' > "$bench/bus/g-blank.pkd"
status write "$work/master.pkf" --port 1:0 --wait 1 --record "$work/notes.csv"
[ "$s" -eq 2 ] || fail "a write on a file that is no record exited $s"
grep -qF "$work/notes.csv is not a production record: the file is not a database" "$work/err" \
    || fail "the refusal of a file that is no record: $(cat "$work/err")"
cmp -s "$work/notes.csv" "$work/notes.before" || fail "the file that is no record was changed"
grep -qxF "ROM=5500000000A0060C" "$bench/bus/g-blank.pkd" && [ "$(wc -l < "$bench/bus/g-blank.pkd")" -eq 1 ] \
    || fail "a device was written without a record"
echo "production record: ok"
