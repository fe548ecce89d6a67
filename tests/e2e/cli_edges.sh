#!/usr/bin/env bash
# duplicon-cli at the edges a user meets from outside: bounds and port words
# that mean nothing, a read range past the device, several devices on the
# bus, a file cut off or no file at all, a misread register, a device set
# aside in the middle of a batch, and two programs on one port.
set -euo pipefail
bin="$1"
# Pipes, locks held by a killed process and moving files under a running
# program are a POSIX system's own.
[ -n "${DUPLICON_EMULATOR:-}" ] && { echo "skipped under an emulator"; exit 0; }
# shellcheck source=../support/cli_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/cli_bench.sh"
status_bound=60
page() { printf 'Page %.3d=%s\n' "$1" "$(printf "$2 %.0s" {1..32})"; }

# A 64-page source: page P holds the byte P everywhere.
{
    echo "ROM=7D00000A301D6B0A"
    for p in $(seq 0 63); do page "$p" "$(printf '%.2X' "$p")"; done
} >"$bench/bus/a-source.pkd"

# --- words that mean nothing: refused as usage ---------------------------------
for args in "--wait|0.0001" "--timeout|0.0004" "--port| 1:0" "--port|1:+0" "--port|1: 0" "--port|1:0 "; do
    IFS='|' read -r option value <<<"$args"
    status read --out "$work/x.pkf" "$option" "$value"
    [ "$s" -eq 2 ] && grep -qF -- "$option takes" "$work/err" || fail "read $option '$value': $s $(cat "$work/err")"
    [ ! -e "$work/x.pkf" ] || fail "read $option '$value' made a file"
done
# The shortest bound there is still bounds: no device within 1 ms.
mv "$bench/bus/a-source.pkd" "$bench/spare/"
status read --out "$work/x.pkf" --port 1:0 --wait 0.001
[ "$s" -eq 3 ] || fail "--wait 0.001 with nothing on the bus exited $s: $(cat "$work/err")"
mv "$bench/spare/a-source.pkd" "$bench/bus/"

# --- read --quiet keeps to errors ----------------------------------------------
status read --out "$work/q.pkf" --port 1:0 --wait 5 --quiet
[ "$s" -eq 0 ] || fail "read --quiet exited $s: $(cat "$work/err")"
[ ! -s "$work/out" ] && [ ! -s "$work/err" ] || fail "read --quiet said: $(cat "$work/out" "$work/err")"
grep -q '^Page 063=3F ' "$work/q.pkf" || fail "read --quiet saved no image"

# --- a range past the device: said, never silently read whole -----------------
status read --out "$work/r.pkf" --port 1:0 --wait 5 --range 200-255
[ "$s" -eq 1 ] && grep -qF "lies beyond this device's 64 pages, 0 to 63" "$work/err" ||
    fail "range past the device: $s $(cat "$work/err")"
[ ! -e "$work/r.pkf" ] || fail "a refused range saved a file"
status read --out "$work/r.pkf" --port 1:0 --wait 5 --range 60-100
[ "$s" -eq 0 ] && grep -qF "pages 60 to 63 are read, not 60 to 100" "$work/err" ||
    fail "range ending past the device: $s $(cat "$work/err")"
[ "$(grep -c '^Page' "$work/r.pkf")" -eq 4 ] || fail "range 60-100 saved: $(grep -c '^Page' "$work/r.pkf") pages"

# --- --out names no regular file: --force replaces regular files only -----------
mkfifo "$work/out.pipe"
status read --out "$work/out.pipe" --force --port 1:0 --wait 5
[ "$s" -eq 2 ] && [ -p "$work/out.pipe" ] && grep -qF "regular files only" "$work/err" ||
    fail "read --force onto a pipe: $s $(cat "$work/err")"

# --- a settings file that is a pipe is left alone; the program ends ------------
DUPLICON_USER_SETTINGS="$work/out.pipe" status ports --port 1:0
[ "$s" -eq 0 ] && grep -qF "the settings file $work/out.pipe is a named pipe" "$work/err" ||
    fail "a pipe as the settings file: $s $(cat "$work/err")"

# --- several devices on the bus: the one taken is named, --serial chooses -------
{
    echo "ROM=3300000000C0010A"
    for p in $(seq 0 63); do page "$p" AA; done
} >"$bench/bus/b-other.pkd"
status read --out "$work/first.pkf" --port 1:0 --wait 5
[ "$s" -eq 0 ] || fail "read with two devices exited $s: $(cat "$work/err")"
grep -qF "other devices too (3300000000C0010A); read 7D00000A301D6B0A (PK0A)" "$work/err" &&
    grep -qF -- "--serial ROM names the device meant" "$work/err" || fail "which device was read: $(cat "$work/err")"
status read --out "$work/second.pkf" --port 1:0 --wait 5 --serial 3300000000c0010a
[ "$s" -eq 0 ] && grep -q '^Page 000=AA ' "$work/second.pkf" || fail "read --serial: $s $(cat "$work/err")"
! grep -q "other devices" "$work/err" || fail "--serial named the device, yet: $(cat "$work/err")"
status verify "$work/first.pkf" --port 1:0 --wait 5
[ "$s" -eq 0 ] && grep -qF "compared 7D00000A301D6B0A (PK0A)" "$work/err" || fail "verify, two devices: $s $(cat "$work/err")"
rm "$bench/bus/b-other.pkd"

# --- an image cut off inside a key on its last line -----------------------------
{ head -n 5 "$work/first.pkf"; printf 'Pag'; } >"$work/cut.pkf"
for command in write verify; do
    status "$command" "$work/cut.pkf" --port 1:0 --wait 1
    [ "$s" -eq 2 ] && grep -qF "image file $work/cut.pkf, line 6: the file ends inside the line" "$work/err" ||
        fail "$command of a cut-off image: $s $(cat "$work/err")"
done

# --- --blank-only speaks of its option, not of a menu ---------------------------
printf 'ROM=5500000000A0090A\n%s' "$(page 7 11)" >"$bench/bus/c-used.pkd"
status write "$work/first.pkf" --port 1:0 --blank-only --wait 1
[ "$s" -eq 1 ] && grep -qF -- "--blank-only was given" "$work/err" && ! grep -q "Options >" "$work/err" ||
    fail "--blank-only refusal: $s $(cat "$work/err")"
rm "$bench/bus/c-used.pkd"

# --- a master's register misread up to eleven times in a row --------------------
mv "$bench/bus/a-source.pkd" "$bench/spare/"
printf 'ROM=6100000000E0AB14\nAPPLICATION REGISTER=01 02 03 04 05 06 07 08\n%s\nFAULT=register-readback 11\n' \
    "$(page 0 5A)" >"$bench/bus/d-eeprom.pkd"
for how in "" --plain-read; do
    status read --out "$work/reg$how.pkf" --port 1:0 --wait 5 $how
    [ "$s" -eq 0 ] && grep -q '^APPLICATION REGISTER=01 02 03 04 05 06 07 08' "$work/reg$how.pkf" ||
        fail "register misread eleven times ($how): $s $(grep REGISTER "$work/reg$how.pkf") $(cat "$work/err")"
    # The fault counts down per read: set it up again for the next.
    sed -i 's/^FAULT=.*/FAULT=register-readback 11/' "$bench/bus/d-eeprom.pkd"
done
rm "$bench/bus/d-eeprom.pkd"

# --- a device set aside mid-copy, another plugged: the next one is written -------
# A pulls itself after some bytes, as a hand would; B waits in spare/ until then.
printf 'ROM=2A00000000B0010A\nFAULT=pull-after-bytes 3000\n' >"$bench/bus/e-first.pkd"
printf 'ROM=2B00000000B0020A\n' >"$bench/spare/f-second.pkd"
"$exe" write "$work/first.pkf" --port 1:0 --count 1 --wait 20 --log "$work/aside.csv" \
    >"$work/out" 2>"$work/err" &
pid=$!
pids+=("$pid")
for _ in $(seq 400); do [ -e "$bench/spare/e-first.pkd" ] && break; sleep 0.05; done
[ -e "$bench/spare/e-first.pkd" ] || fail "the first device never left the bus"
mv "$bench/spare/f-second.pkd" "$bench/bus/"
set +e
wait "$pid"
s=$?
set -e
grep -qE ',2A00000000B0010A,PK0A,[0-9]+,64,failed,not-run,"the device left the bus, and another \(2B00000000B0020A\) came' \
    "$work/aside.csv" || fail "the device set aside: $(cat "$work/aside.csv") $(cat "$work/err")"
grep -qE ",2B00000000B0020A,PK0A,64,64,verified," "$work/aside.csv" || fail "the next device: $(cat "$work/aside.csv")"
[ "$s" -eq 0 ] || fail "the batch made its copy, yet exited $s: $(cat "$work/err")"
rm -f "$bench/bus/f-second.pkd" "$bench/spare/e-first.pkd"

# --- two programs on one port ------------------------------------------------------
# The first waits for a destination with the port held; the second is told.
"$exe" write "$work/first.pkf" --port 1:0 --wait 30 --pace >"$work/holder.out" 2>&1 &
holder=$!
pids+=("$holder")
for _ in $(seq 200); do grep -q "Waiting for a destination" "$work/holder.out" && break; sleep 0.05; done
status write "$work/first.pkf" --port 1:0 --wait 1
[ "$s" -eq 4 ] && grep -qF "port 1:0 is held by another Duplicon (process $holder)" "$work/err" ||
    fail "a second program on a held port: $s $(cat "$work/err")"
# Another port is free.
status verify "$work/first.pkf" --port 1:1 --wait 0.2
[ "$s" -eq 3 ] || fail "another port while 1:0 is held: $s $(cat "$work/err")"
# A crash lets the port go with the process.
{
    kill -KILL "$holder"
    wait "$holder" || true
} 2>/dev/null
status verify "$work/first.pkf" --port 1:0 --wait 0.2
[ "$s" -eq 3 ] || fail "the port after its holder was killed: $s $(cat "$work/err")"
echo "edges: all good"
