#!/usr/bin/env bash
# duplicon-cli from start to finish on a bench: read a source device, show
# its image, write it to two destinations of different writable types, and
# check the destination device files and the log. Then the bad-input cases.
set -euo pipefail
bin="$1"
exe="$bin/duplicon-cli"
[ -e "$exe.exe" ] && exe="$exe.exe"
# A Windows build runs under the emulator its build names (Wine) and ends its
# lines with CR LF; either line end is accepted.
cli() { ${DUPLICON_EMULATOR:+"$DUPLICON_EMULATOR"} "$exe" "$@" | tr -d '\r'; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DUPLICON_BENCH="$work/bench"
export DUPLICON_USER_SETTINGS="$work/user.reg"
export DUPLICON_RECORD="$work/record.sqlite3"
export DUPLICON_MACHINE_SETTINGS="$work/machine.reg"
# Where a run keeps the lock of its port: the scratch folder, not the user's.
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$work/bench/bus" "$work/bench/spare"

fail() { echo "FAIL: $*" >&2; exit 1; }

# shellcheck source=../support/packet_pages.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/packet_pages.sh"

# Page 0: a single-page packet "HELLO".
p0=(5 $(ascii HELLO)); p0+=($(check_bytes 0 "${p0[@]}"))
# Page 1: lock-test page, 30 bytes of data and the check bytes.
p1=($(ascii "LOCK-TEST page one, 30 bytes.."))
p1+=($(check_bytes 1 "${p1[@]}"))
# Pages 2 and 3: one packet of 40 bytes running over both.
data=($(ascii "A packet that runs over two pages: 40 b."))
packet=(40 "${data[@]}"); packet+=($(check_bytes 2 "${packet[@]}"))
{
    echo "ROM=9900000000A1B204"
    line 0 "${p0[@]}"
    line 1 "${p1[@]}"
    line 2 "${packet[@]:0:32}"
    line 3 "${packet[@]:32}"
} > "$work/bench/bus/source.pkd"

# --- read -------------------------------------------------------------------
out=$(cli read --out "$work/image.pkf" --port 1:0 --wait 10) || fail "read exited $?"
grep -qx "Pucklet Type: PK04" <<<"$out" || fail "read did not print the type: $out"
grep -qx "ROM: 9900000000A1B204" <<<"$out" || fail "read did not print the ROM: $out"
for p in 0 1 2 3; do
    want=$(grep "^Page 00$p=" "$work/bench/bus/source.pkd")
    grep -qxF -- "$want" <(tr -d '\r' < "$work/image.pkf") || fail "image lacks page $p"
done

# --- show -------------------------------------------------------------------
shown=$(cli show "$work/image.pkf")
expect() { grep -qxF -- "$1" <<<"$shown" || fail "show lacks the line '$1'"$'\n'"$shown"; }
fours() { printf '4%.0s' $(seq 1 "$1"); }
ones() { printf '1%.0s' $(seq 1 "$1"); }
expect "Page  0"
expect "0$(ones 5)33$(fours 24)"
expect "Page  1    Lock-Test Mode Packet (no length byte)"
expect "$(ones 30)33"
expect "Page  2    Mult-page CRC packet ( 1 of  2)"
expect "0$(ones 31)"
expect "Page  3    Mult-page CRC packet ( 2 of  2)"
expect "$(ones 9)33$(fours 21)"

# --- file names outside ASCII --------------------------------------------------
# Windows hands such names over only through its wide-character calls. The
# source is still alone on the bus, so a read gives the image again.
named="$work/Mästerbild Ωμέγα ü.pkf"
cp "$work/image.pkf" "$named"
[ "$(cli show "$named")" = "$shown" ] || fail "show of a file named outside ASCII"
cli read --out "$work/Kopie ß.pkf" --port 1:0 --wait 10 --quiet >/dev/null \
    || fail "read into a file named outside ASCII"
cmp -s <(tr -d '\r' < "$work/image.pkf") <(tr -d '\r' < "$work/Kopie ß.pkf") \
    || fail "the file named outside ASCII differs from the image"
missing=$(cli show "$work/Fehlt ä.pkf" 2>&1) && fail "show of a missing file named outside ASCII"
grep -qF "$work/Fehlt ä.pkf" <<<"$missing" || fail "the missing file's name: $missing"

# --- write to two destinations ------------------------------------------------
# The source stays on the bus: it must be passed over, never written.
cp "$work/bench/bus/source.pkd" "$work/source.before"
printf 'ROM=5100000000C0DE1A\n' > "$work/bench/bus/dest-counters.pkd"   # memory type 4, 16 pages
printf 'ROM=5200000000C0DE0B\n' > "$work/bench/bus/dest-eprom.pkd"      # EPROM, 64 pages
cli write "$work/image.pkf" --port 1:0 --count 2 --log "$work/log.csv" --wait 10 --quiet \
    || fail "write exited $?"
cmp -s "$work/source.before" "$work/bench/bus/source.pkd" || fail "the source device was written"
for dest in dest-counters dest-eprom; do
    while IFS= read -r want; do
        want=${want%$'\r'}
        [[ $want == Page* ]] || continue
        grep -qxF -- "$want" <(tr -d '\r' < "$work/bench/bus/$dest.pkd") || fail "$dest lacks: $want"
    done < "$work/image.pkf"
done
rows=$(tr -d '\r' < "$work/log.csv")
[ "$(wc -l <<<"$rows")" -eq 3 ] || fail "log should hold a header and two lines: $rows"
[ "$(head -1 <<<"$rows")" = "time,command,image,source_rom,rom,type,pages_written,pages_total,result,verification,reason,fingerprint,version,port,station,operator" ] \
    || fail "log header: $rows"
when='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}'
# The image's fingerprint, the one show prints, then the version, the port,
# the station and the operator.
fp=$(cli show "$work/image.pkf" | sed -n 's/^Fingerprint: //p')
[[ $fp =~ ^[0-9a-f]{64}$ ]] || fail "show prints no fingerprint: $fp"
grep -qxE "$when,write,[^,]*image.pkf,9900000000A1B204,5100000000C0DE1A,PK1A,16,16,verified,passed,,$fp,[0-9.]+,1:0,[^,]+," <<<"$rows" \
    || fail "log line of the counter device: $rows"
grep -qxE "$when,write,[^,]*image.pkf,9900000000A1B204,5200000000C0DE0B,PK0B,16,16,verified,passed,,$fp,[0-9.]+,1:0,[^,]+," <<<"$rows" \
    || fail "log line of the EPROM: $rows"

# --- verify -------------------------------------------------------------------
# The first device on the bus is the counter device just written: it matches.
cli verify "$work/image.pkf" --port 1:0 --wait 10 --quiet || fail "verify of a written device exited $?"

# --- a device that does not keep what is written ------------------------------
# One bit of page 0 byte 1 ('H', 0x48) stays set: every write-time check
# passes, only the read-back shows it.
mkdir -p "$work/bench/spare"
mv "$work/bench/bus/dest-counters.pkd" "$work/bench/bus/dest-eprom.pkd" "$work/bench/spare/"
printf 'ROM=5300000000C0DE0A\nFAULT=stuck-bit value=1 page=0 byte=1 bit=7\n' > "$work/bench/bus/dest-stuck.pkd"
set +e
cli write "$work/image.pkf" --port 1:0 --log "$work/log.csv" --wait 2 --quiet > "$work/out" 2>&1
s=$?
set -e
[ "$s" -eq 1 ] || fail "write to a faulty device exited $s: $(cat "$work/out")"
grep -qF "page 0 byte 1 reads C8, expected 48" "$work/out" || fail "the difference is not named: $(cat "$work/out")"
tr -d '\r' < "$work/log.csv" | grep -qE ",5300000000C0DE0A,PK0A,16,16,verify-failed,failed,page 0 byte 1,$fp,[0-9.]+,1:0,[^,]+,$" \
    || fail "log line of the faulty device: $(cat "$work/log.csv")"
set +e
cli verify "$work/image.pkf" --port 1:0 --wait 5 --quiet > "$work/out" 2>&1
s=$?
set -e
[ "$s" -eq 1 ] || fail "verify of the faulty device exited $s"
mv "$work/bench/spare/dest-counters.pkd" "$work/bench/spare/dest-eprom.pkd" "$work/bench/bus/"
rm "$work/bench/bus/dest-stuck.pkd"

# --- bad input ----------------------------------------------------------------
status() {
    local s
    set +e
    "$@" >"$work/out" 2>&1
    s=$?
    set -e
    sed -i 's/\r$//' "$work/out"
    echo $s
}
[ "$(status cli write "$work/image.pkf" --bogus)" -eq 2 ] || fail "unknown option"
grep -q "unknown option --bogus" "$work/out" || fail "unknown option message"
[ "$(status cli write "$work/missing.pkf" --port 1:0)" -eq 2 ] || fail "missing file"
grep -qF "cannot open image file $work/missing.pkf: No such file or directory" "$work/out" \
    || fail "missing file message: $(cat "$work/out")"
printf 'Page 000=00 11 22\r\n' > "$work/bad.pkf"
[ "$(status cli show "$work/bad.pkf")" -eq 2 ] || fail "bad line in show"
grep -qF "image file $work/bad.pkf, line 1: Page 000 does not hold 32 bytes" "$work/out" \
    || fail "bad line message: $(cat "$work/out")"
{ head -2 "$work/image.pkf"; printf 'Page 002=zz\r\n'; } > "$work/half.pkf"
[ "$(status cli write "$work/half.pkf" --port 1:0 --wait 1)" -eq 2 ] || fail "bad line in write"
grep -qF "image file $work/half.pkf, line 3: Page 002 does not hold 32 bytes" "$work/out" \
    || fail "bad line message in write: $(cat "$work/out")"
[ "$(status cli write "$work/image.pkf" --serial 0123456789ABCDE)" -eq 2 ] || fail "short serial"
grep -q "exactly 16 hexadecimal digits" "$work/out" || fail "serial message"
echo "duplicon-cli end to end: all checks passed"
