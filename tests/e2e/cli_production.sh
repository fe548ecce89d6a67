#!/usr/bin/env bash
# duplicon-cli on a production bench: every destination touched gets one log
# line, one console line and one JSON line that agree, whatever became of it
# (verified, refused, pulled and gone, interrupted), with the exit status the
# help names; a source that never reads the same is bounded by --timeout.
set -euo pipefail
bin="$1"
# shellcheck source=../support/cli_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/cli_bench.sh"
# Port 1:0 as usual; port 1:1 with resets slow enough that a whole write of
# 256 pages takes seconds, so a signal lands in the middle of it.
cat > "$bench/ports.txt" <<'PORTS'
type 1 COM ZX10-SIM 3.10 2026-12-01 Simulated serial adapter (no hardware)
adapter 1 0
adapter 1 1
fault 1 1 slow-reset 10
PORTS

# Runs the program; its status in $s, its output in $work/out and $work/err
# (line ends made plain).

# A 256-page source whose every page differs, so any page out of place shows.
pages() {  # FIRST LAST: their lines, each page's bytes its number and then odd values
    awk -v first="$1" -v last="$2" 'BEGIN {
        for (p = first; p <= last; p++) {
            line = sprintf("Page %.3d=%.2X ", p, p % 256)
            for (i = 1; i < 32; i++) { v = (p + i * 7) % 256; if (v % 2 == 0) v++; line = line sprintf("%.2X ", v) }
            print line
        }
    }'
}
{
    echo "ROM=4400000000F0010C"
    pages 0 255
} > "$bench/bus/source.pkd"

# --- read: the master, with its JSON result ---------------------------------
status read --out "$work/master.pkf" --port 1:0 --wait 10 --json --quiet
[ "$s" -eq 0 ] || fail "read exited $s: $(cat "$work/err")"
jq -e '.command == "read" and .rom == "4400000000F0010C" and .type == "PK0C" and .pages == 256
       and .result == "read"' "$work/out" >/dev/null || fail "read's JSON: $(cat "$work/out")"
[ "$(grep -c '^Page ' "$work/master.pkf")" -eq 256 ] || fail "the image lacks pages"
# The fingerprint is the SHA-256 of the saved rows with LF ends, without the
# master's line: anyone can check it with the usual tools.
fp=$(jq -r .fingerprint "$work/out")
[ "$fp" = "$(grep -iv '^SOURCE ROM=' "$work/master.pkf" | tr -d '\r' | sha256sum | cut -d' ' -f1)" ] \
    || fail "the read's fingerprint $fp is not the SHA-256 of its rows"

# --- --expect: an image that is not the released one is never used -----------
other=0123456789abcdef
status read --out "$work/wrong.pkf" --port 1:0 --wait 10 --quiet --expect "$other"
[ "$s" -eq 1 ] || fail "read of an unexpected master exited $s: $(cat "$work/err")"
grep -qF "its fingerprint is ${fp:0:16}, the expected image's is $other" "$work/err" \
    || fail "the read's refusal names both fingerprints: $(cat "$work/err")"
[ ! -e "$work/wrong.pkf" ] || fail "an unexpected image was saved"
for command in write verify; do
    status "$command" "$work/master.pkf" --port 1:0 --wait 1 --expect "${other}${other}${other}${other}"
    [ "$s" -eq 2 ] || fail "$command of an unexpected image exited $s: $(cat "$work/err")"
    grep -qF "its fingerprint is $fp, the expected image's is ${other}${other}${other}${other}" "$work/err" \
        || fail "$command's refusal names both fingerprints: $(cat "$work/err")"
done
status write "$work/master.pkf" --expect 12345
[ "$s" -eq 2 ] && grep -qF -- "--expect takes an image's fingerprint" "$work/err" \
    || fail "a malformed --expect: $s $(cat "$work/err")"

# show and ports in JSON: one object per line, parsed, holding what the
# human listing holds.
status show "$work/master.pkf" --json
[ "$s" -eq 0 ] || fail "show --json exited $s"
jq -se 'length == 256 and .[0].caption == "Page  0" and .[255].page == 255
        and (.[7].bytes | startswith("07 ")) and all(.[]; .classes | length == 32)' "$work/out" >/dev/null \
    || fail "show --json: $(head -3 "$work/out")"
status ports --port 1:0 --json
[ "$s" -eq 0 ] || fail "ports --json exited $s"
# The adapters are where the ports file puts them; no value has blanks at
# its ends.
jq -se '(.[0].simulated == true) and ([.[] | select(has("port_type")) | .port_type] == [1])
        and (.[1].adapters == ["1:0", "1:1"])
        and (.[-1].port == "1:0" and .[-1].verified == true and .[-1].description == "ZX10-SIM <COM0>")
        and all(.[] | .[] | strings; . == (sub("^\\s+"; "") | sub("\\s+$"; "")))' "$work/out" >/dev/null \
    || fail "ports --json: $(cat "$work/out")"
# A fresh bench, made with the demo set: adapters on 1:0 to 1:3 and 2:1.
DUPLICON_BENCH=$work/fresh status ports
[ "$s" -eq 0 ] || fail "ports on a fresh bench exited $s: $(cat "$work/err")"
[ "$(grep -E '^  (adapter|no adapter)' "$work/out")" = "$(printf '  adapter on 1:0, 1:1, 1:2, 1:3\n  adapter on 2:1')" ] \
    || fail "ports on a fresh bench: $(cat "$work/out")"
version=$(run --version | tr -d '\r' | cut -d' ' -f2)

# Checks a device file: pages 0 .. $2-1 as the image has them, page $2 (if
# any) not yet.
holds_pages() {
    local file=$1 n=$2
    awk -v n="$n" '
        { sub(/\r$/, "") }
        FNR == NR { if ($0 ~ /^Page /) image[substr($0, 6, 3) + 0] = $0; next }
        /^Page / { device[substr($0, 6, 3) + 0] = $0 }
        END {
            for (p = 0; p < n; p++) if (device[p] != image[p]) { print "page " p " is not the image'"'"'s"; exit 1 }
            if (n < 256 && device[n] == image[n]) { print "page " n " was written too"; exit 1 }
        }' "$work/master.pkf" "$file" || fail "$file holds other than $n pages of the image"
}

# Reads the log as CSV (quoted fields may hold commas and doubled quotes)
# into one JSON object per line, keyed by the header, so the log and the
# --json lines can be compared field by field.
csv_as_json() {
    tr -d '\r' < "$1" | awk '
        function split_csv(line, out,    n, i, c, field, quoted) {
            n = 0; field = ""; quoted = 0
            for (i = 1; i <= length(line); i++) {
                c = substr(line, i, 1)
                if (quoted) {
                    if (c == "\"" && substr(line, i + 1, 1) == "\"") { field = field "\""; i++ }
                    else if (c == "\"") quoted = 0
                    else field = field c
                } else if (c == "\"") quoted = 1
                else if (c == ",") { out[++n] = field; field = "" }
                else field = field c
            }
            out[++n] = field
            return n
        }
        function js(s) { gsub(/\\/, "\\\\", s); gsub(/"/, "\\\"", s); return "\"" s "\"" }
        NR == 1 { columns = split_csv($0, head); next }
        {
            n = split_csv($0, f)
            if (n != columns) { print "bad field count on line " NR > "/dev/stderr"; exit 1 }
            line = "{"
            for (i = 1; i <= n; i++) line = line (i > 1 ? "," : "") js(head[i]) ":" js(f[i])
            print line "}"
        }'
}
old_header="time,command,image,source_rom,rom,type,pages_written,pages_total,result,verification,reason,fingerprint"
header="$old_header,version,port,station,operator"

# --- a batch: refused for its type, refused for its size, one good copy ------
# Devices are met in the order of their file names; the source stays on the
# bus (its file name comes after the blank's, so this run ends before it is
# met).
printf 'ROM=5500000000A00001\n' > "$bench/bus/a-rom-only.pkd"   # no memory at all
printf 'ROM=5500000000A0011A\n' > "$bench/bus/b-small.pkd"      # 16 pages only
printf 'ROM=5500000000A0020C\n' > "$bench/bus/c-blank.pkd"      # 256 pages, blank
cp "$bench/bus/source.pkd" "$work/source.before"
status write "$work/master.pkf" --port 1:0 --log "$work/log.csv" --json --wait 5 --expect "${fp:0:16}" \
    --station "line 3" --operator " Ann Lee "
[ "$s" -eq 0 ] || fail "batch write exited $s: $(cat "$work/err")"
jq -se --arg v "$version" 'length == 3 and all(.[]; .version == $v and .port == "1:0" and .station == "line 3"
                             and .operator == "Ann Lee")' "$work/out" >/dev/null \
    || fail "where and by whom in the records: $(cat "$work/out")"
cmp -s "$work/source.before" "$bench/bus/source.pkd" || fail "the source device was written"
holds_pages "$bench/bus/c-blank.pkd" 256
[ "$(tr -d '\r' < "$work/log.csv" | head -1)" = "$header" ] || fail "log header: $(head -1 "$work/log.csv")"
[ "$(wc -l < "$work/log.csv")" -eq 4 ] || fail "log should hold the header and three lines: $(cat "$work/log.csv")"
csv_as_json "$work/log.csv" > "$work/log.json" || fail "the log does not parse as CSV"
# The log and the JSON lines hold the same facts, in the same order.
diff <(jq -c '[.rom, .type, .pages_written, .pages_total, .result, .verification, .reason, .image, .source_rom,
               .fingerprint, .version, .port, .station, .operator]' "$work/out") \
     <(jq -c '[.rom, .type, (.pages_written | tonumber), (.pages_total | tonumber), .result, .verification,
               .reason, .image, .source_rom, .fingerprint, .version, .port, .station, .operator]' "$work/log.json") \
    || fail "log and --json differ"
expect_record() {  # file rom result verification reason pages_written
    jq -se --arg rom "$2" --arg result "$3" --arg v "$4" --arg reason "$5" --arg pages "$6" \
        'map(select(.rom == $rom)) | length == 1 and (.[0] | .result == $result and .verification == $v
         and .reason == $reason and (.pages_written | tostring) == $pages and (.pages_total | tostring) == "256")' \
        "$1" >/dev/null \
        || fail "record of $2 should be $3/$4/$5/$6: $(cat "$1")"
}
expect_record "$work/out" 5500000000A00001 refused not-run type 0
expect_record "$work/out" 5500000000A0011A refused not-run size 0
# The last log line of a device.
log_line() { grep -F ",$1," "$work/log.csv" | tail -1 | tr -d '\r'; }
expect_record "$work/out" 5500000000A0020C verified passed "" 256
jq -se 'map(select(.rom == "5500000000A0020C")) | length == 1 and (.[0] | .image == "'"$work/master.pkf"'" and .source_rom == "4400000000F0010C"
       and (.time | test("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}$")))' \
    "$work/out" >/dev/null || fail "image, source or time of the record: $(cat "$work/out")"
# Refused devices are named on the terminal, with the reason.
grep -qF "5500000000A00001 (PK01): refused (type)" "$work/err" || fail "type refusal on the terminal: $(cat "$work/err")"
grep -qF "5500000000A0011A (PK1A): refused (size)" "$work/err" || fail "size refusal on the terminal: $(cat "$work/err")"
# --log appends: a second run adds its lines under the one header.
rm "$bench/bus/a-rom-only.pkd" "$bench/bus/b-small.pkd" "$bench/bus/c-blank.pkd"

# --- a destination pulled in the middle of its write, and gone ---------------
printf 'ROM=5500000000A0030C\nFAULT=pull-after-bytes 3000\n' > "$bench/bus/d-pulled.pkd"
status write "$work/master.pkf" --port 1:0 --log "$work/log.csv" --json --wait 1
[ "$s" -eq 1 ] || fail "write to a pulled device exited $s: $(cat "$work/err")"
[ -e "$bench/spare/d-pulled.pkd" ] || fail "the fault did not pull the device"
[ "$(grep -c '^time,' "$work/log.csv")" -eq 1 ] || fail "the header was written again: $(cat "$work/log.csv")"
log_line 5500000000A0030C | grep -qE "^[^,]+,write,[^,]+,4400000000F0010C,5500000000A0030C,PK0C,[0-9]+,256,failed,not-run,the device left the bus and did not come back within the wait of 1 s,[0-9a-f]{64},$version,1:0,[^,]+,$" \
    || fail "log line of the pulled device: $(log_line 5500000000A0030C)"
pulled=$(jq -r 'select(.rom == "5500000000A0030C") | .pages_written' "$work/out")
((pulled > 0 && pulled < 256)) || fail "pages written before the pull: $pulled"
grep -qF "5500000000A0030C (PK0C): failed after $pulled of 256 pages: the device left the bus" "$work/err" \
    || fail "console line of the pulled device: $(cat "$work/err")"
rm "$bench/spare/d-pulled.pkd"

# --- a destination that fails on the bus: the engine's reason, with its comma,
# quoted in the log and the same in JSON ------------------------------------
printf 'ROM=5500000000A0070F\nFAULT=program-fail always\n' > "$bench/bus/g-eprom.pkd"
status write "$work/master.pkf" --port 1:0 --log "$work/log.csv" --json --wait 1
[ "$s" -eq 1 ] || fail "write to a failing EPROM exited $s: $(cat "$work/err")"
# Without --station the host name, without --operator nothing.
station=$(jq -r 'select(.rom == "5500000000A0070F") | .station' "$work/out")
if [ -z "${DUPLICON_EMULATOR:-}" ]; then
    [ "$station" = "$(uname -n)" ] || fail "the station is not the host name: $station"
fi
[ -n "$station" ] && jq -se 'map(select(.rom == "5500000000A0070F")) | .[0].operator == ""' "$work/out" >/dev/null \
    || fail "default station and operator: $(cat "$work/out")"
reason="Could not program the ERPOM device, do you have the correct hardware?"
[ "$(log_line 5500000000A0070F | cut -d, -f5-)" = "5500000000A0070F,PK0F,0,256,failed,not-run,\"$reason\",$fp,$version,1:0,$station," ] \
    || fail "log line of the failing EPROM: $(log_line 5500000000A0070F)"
csv_as_json "$work/log.csv" | jq -s 'map(select(.rom == "5500000000A0070F")) | .[-1]' | jq -e --arg r "$reason" '.reason == $r and .result == "failed"' >/dev/null \
    || fail "the quoted reason does not read back from the CSV"
expect_record "$work/out" 5500000000A0070F failed not-run "$reason" 0
grep -qF "5500000000A0070F (PK0F): failed after 0 of 256 pages: $reason" "$work/err" \
    || fail "console line of the failing EPROM: $(cat "$work/err")"
# The master met while waiting for the next destination: passed over, and said so once.
expect_record "$work/out" 4400000000F0010C refused not-run source 0
grep -qF "4400000000F0010C (PK0C): refused (source)" "$work/err" || fail "the master passed over: $(cat "$work/err")"
rm "$bench/bus/g-eprom.pkd"

# --- --serial: every other destination is refused, once, and named ---------
printf 'ROM=5500000000A0040C\n' > "$bench/bus/e-other.pkd"
# In a zone five and a half hours east of UTC, which the time must name.
TZ=IST-5:30 status write "$work/master.pkf" --port 1:0 --serial 00000000000000FF --log "$work/log.csv" --wait 1
[ "$s" -eq 1 ] || fail "write with a serial nobody has exited $s: $(cat "$work/err")"
[ "$(grep -c 5500000000A0040C "$work/log.csv")" -eq 1 ] || fail "the other device should be logged once"
log_line 5500000000A0040C | grep -qE ",5500000000A0040C,PK0C,0,256,refused,not-run,serial,$fp,$version,1:0,[^,]+,$" \
    || fail "log line of the serial refusal: $(log_line 5500000000A0040C)"
grep -qF "5500000000A0040C (PK0C): refused (serial)" "$work/err" || fail "serial refusal: $(cat "$work/err")"
if [ -z "${DUPLICON_EMULATOR:-}" ]; then
    log_line 5500000000A0040C | grep -qE "^[0-9-]{10}T[0-9:]{8}\+05:30,write," || fail "the zone: $(log_line 5500000000A0040C)"
fi
[ "$(grep -c '^Page' "$bench/bus/e-other.pkd")" -eq 0 ] || fail "the refused device was written"
rm "$bench/bus/e-other.pkd"

# --- --blank-only: a device that holds data is refused, and left as it was ----
printf 'ROM=5500000000A0090C\n%s\n' "$(pages 7 7)" > "$bench/bus/i-used.pkd"
cp "$bench/bus/i-used.pkd" "$work/used.before"
status write "$work/master.pkf" --port 1:0 --blank-only --json --wait 1
[ "$s" -eq 1 ] || fail "write --blank-only onto a used device exited $s: $(cat "$work/err")"
expect_record "$work/out" 5500000000A0090C refused not-run "not blank" 0
cmp -s "$work/used.before" "$bench/bus/i-used.pkd" || fail "the used device was written"
rm "$bench/bus/i-used.pkd"

# --- --serial naming the master: restored from its own saved file -----------
sed -i 's/^Page 005=.*/Page 005=00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00/' \
    "$bench/bus/source.pkd"
# Into a log an earlier version began: its header stays, and the new line
# keeps to its columns, so whatever reads it still can.
printf '%s\r\n%s\r\n' "$old_header" "2026-01-01T00:00:00+00:00,write,old.pkf,,5500000000A0000C,PK0C,256,256,verified,passed,,$fp" \
    > "$work/old.csv"
status write "$work/master.pkf" --port 1:0 --serial 4400000000f0010c --json --wait 5 --log "$work/old.csv"
[ "$s" -eq 0 ] || fail "restoring the master exited $s: $(cat "$work/err")"
[ "$(tr -d '\r' < "$work/old.csv" | head -1)" = "$old_header" ] || fail "the old log's header: $(head -1 "$work/old.csv")"
csv_as_json "$work/old.csv" | jq -se 'length == 2 and (.[1] | .rom == "4400000000F0010C" and .result == "verified"
    and (keys | length) == 12)' >/dev/null || fail "the line added to an old log: $(cat "$work/old.csv")"
expect_record "$work/out" 4400000000F0010C verified passed "" 256
holds_pages "$bench/bus/source.pkd" 256

# --- Ctrl-C in the middle of a write ----------------------------------------
# Starts a paced write on port 1:1 (unpaced, the whole copy can be over
# before the signal is sent), sends SIGINT once the device file holds the
# line `$2` (the file is written back after every bus session) and `$3`
# seconds more have passed, and leaves the exit status in s.
interrupt_write() {
    local device=$1 want=$2 pause=$3 pid i
    "$exe" write "$work/master.pkf" --port 1:1 --log "$work/log.csv" --json --wait 10 --timeout 600 --pace \
        >"$work/out" 2>"$work/err" &
    pid=$!
    pids+=("$pid")
    for ((i = 0; i < 600; i++)); do
        grep -qxF -- "$want" "$device" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    sleep "$pause"
    kill -INT "$pid"
    set +e
    wait "$pid"
    s=$?
    set -e
}
# A signal cannot be sent into an emulated Windows program this way.
if [ -z "${DUPLICON_EMULATOR:-}" ]; then
    # Once page 1 is there, the copy is under way.
    printf 'ROM=5500000000A0050C\n' > "$bench/bus/f-slow.pkd"
    interrupt_write "$bench/bus/f-slow.pkd" "$(pages 1 1)" 0
    [ "$s" -eq 130 ] || fail "interrupted write exited $s: $(cat "$work/err")"
    line=$(log_line 5500000000A0050C)
    grep -qE ",5500000000A0050C,PK0C,[0-9]+,256,interrupted,not-run,interrupted by SIGINT,$fp,$version,1:1,[^,]+,$" <<<"$line" \
        || fail "log line of the interrupted device: $line"
    written=$(cut -d, -f7 <<<"$line")
    ((written > 1 && written < 256)) || fail "the signal should land mid-copy: $written pages"
    # The device holds exactly what the record says: the step in progress
    # was finished, nothing after it started.
    holds_pages "$bench/bus/f-slow.pkd" "$written"
    grep -qF "5500000000A0050C (PK0C): left incomplete, $written of 256 pages written: interrupted by SIGINT" \
        "$work/err" || fail "console line of the interrupted device: $(cat "$work/err")"
    rm "$bench/bus/f-slow.pkd"

    # Ctrl-C once every page is written, during the read-back: written, but
    # not verified, and the record says how far the check got.
    printf 'ROM=5500000000A0080C\n' > "$bench/bus/h-checked.pkd"
    interrupt_write "$bench/bus/h-checked.pkd" "$(pages 255 255)" 0.5
    [ "$s" -eq 130 ] || fail "write interrupted in its read-back exited $s: $(cat "$work/err")"
    line=$(log_line 5500000000A0080C)
    grep -qE ",5500000000A0080C,PK0C,256,256,interrupted,interrupted,\"interrupted by SIGINT during the read-back, [0-9]+ of 256 checked\",$fp,$version,1:1,[^,]+,$" <<<"$line" \
        || fail "log line of the device interrupted in its read-back: $line"
    checked=$(jq -r 'select(.rom == "5500000000A0080C") | .pages_checked' "$work/out")
    ((checked > 0 && checked < 256)) || fail "the signal should land mid-check: $checked"
    grep -qF "5500000000A0080C (PK0C): written, 256 of 256 pages, but not verified" "$work/err" \
        || fail "console line of the device interrupted in its read-back: $(cat "$work/err")"
    rm "$bench/bus/h-checked.pkd"

    # --- --count 0: written until stopped ----------------------------------------
    # Ctrl-C between two devices is such a run's normal end: status 0, the
    # master passed over being no failure.
    printf 'ROM=5500000000A0090C\n' > "$bench/bus/i-one.pkd"
    printf 'ROM=5500000000A00A0C\n' > "$bench/bus/j-two.pkd"
    "$exe" write "$work/master.pkf" --port 1:0 --count 0 --wait 0.2 --log "$work/endless.csv" \
        >"$work/out" 2>"$work/err" &
    pid=$!
    pids+=("$pid")
    for ((i = 0; i < 600; i++)); do
        n=$(grep -c ',verified,' "$work/endless.csv" 2>/dev/null) || n=0
        [ "$n" -ge 2 ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    # Longer than --wait with nothing left to write: the run goes on.
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "a run until stopped ended on its own: $(cat "$work/err")"
    kill -INT "$pid"
    set +e
    wait "$pid"
    s=$?
    set -e
    [ "$s" -eq 0 ] || fail "a run until stopped, stopped between devices, exited $s: $(cat "$work/err")"
    csv_as_json "$work/endless.csv" | jq -se 'map(select(.result == "verified") | .rom) == ["5500000000A0090C", "5500000000A00A0C"]
        and length == 3' >/dev/null || fail "the records of a run until stopped: $(cat "$work/endless.csv")"
    holds_pages "$bench/bus/j-two.pkd" 256
    grep -qxF "Stopped by SIGINT; 2 copies made." "$work/out" || fail "the end of a run until stopped: $(cat "$work/out")"
    rm "$bench/bus/i-one.pkd" "$bench/bus/j-two.pkd"
    # A device refused in the run: SIGTERM ends it with status 1.
    printf 'ROM=5500000000A0011A\n' > "$bench/bus/k-small.pkd"
    "$exe" write "$work/master.pkf" --port 1:0 --count 0 --json >"$work/out" 2>"$work/err" &
    pid=$!
    pids+=("$pid")
    for ((i = 0; i < 600; i++)); do
        grep -qF '"reason":"size"' "$work/out" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -TERM "$pid"
    set +e
    wait "$pid"
    s=$?
    set -e
    [ "$s" -eq 1 ] || fail "a run until stopped with a refusal exited $s: $(cat "$work/err")"
    expect_record "$work/out" 5500000000A0011A refused not-run size 0
    rm "$bench/bus/k-small.pkd"
else
    echo "note: the SIGINT case needs a native program; not run under $DUPLICON_EMULATOR"
fi

# --- a source whose reads never agree: --timeout bounds it -------------------
# (read as two agreeing reads; the careful read settles even this bus)
mv "$bench/bus/source.pkd" "$bench/spare/"
printf 'ROM=5600000000B00104\nFAULT=noise 60 7\n' > "$bench/bus/noisy.pkd"
status read --out "$work/noisy.pkf" --port 1:0 --timeout 1 --wait 5 --json --plain-read
[ "$s" -eq 1 ] || fail "read of a noisy source exited $s: $(cat "$work/err")"
grep -qF "5600000000B00104 (PK04): failed after" "$work/err" || fail "timeout message: $(cat "$work/err")"
grep -qF "did not finish within the timeout of 1 s" "$work/err" || fail "timeout reason: $(cat "$work/err")"
jq -e '.result == "failed" and .rom == "5600000000B00104"' "$work/out" >/dev/null || fail "read's JSON: $(cat "$work/out")"
[ ! -e "$work/noisy.pkf" ] || fail "an image was saved from a failed read"

echo "duplicon-cli on a production bench: all checks passed"
