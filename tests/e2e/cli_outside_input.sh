#!/usr/bin/env bash
# duplicon-cli and input from outside: files that never end are refused at
# once, a byte-order mark costs no page, lines the loader passes over are
# told, a bench file that is no device is said by the commands that wait for
# a device, and a log that cannot be written, or is no regular file, is an
# error. (A program stuck where it never looks at a signal is ended by its
# watch all the same: core_tests, ChildProcessTest.)
set -euo pipefail
bin="$1"
# Pipes, devices and signals are the subject: a POSIX system's own.
[ -n "${DUPLICON_EMULATOR:-}" ] && { echo "skipped under an emulator"; exit 0; }
# shellcheck source=../support/cli_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/cli_bench.sh"
status_bound=20
page() { printf 'Page %.3d=%s' "$1" "$(printf "$2 %.0s" {1..32})"; }

# --- files that are no image: refused at once, never read -----------------------
mkfifo "$work/pipe.pkf"
truncate -s 5M "$work/huge.pkf"
for args in "show $work/pipe.pkf|a named pipe" "write $work/pipe.pkf --port 1:0|a named pipe" \
    "verify /dev/zero --port 1:0|a device" "show /dev/urandom|a device" "show $work/huge.pkf|larger than 4 MiB"; do
    IFS='|' read -r line words <<<"$args"
    read -ra argv <<<"$line"
    status "${argv[@]}"
    [ "$s" -eq 2 ] || fail "'$line' exited $s: $(cat "$work/err")"
    grep -qF "$words" "$work/err" || fail "'$line' should say '$words': $(cat "$work/err")"
done

# --- a byte-order mark, and the lines passed over ---------------------------------
{
    printf '\xEF\xBB\xBF'; page 0 41; printf '\r\n'; page 3 42; printf '\r\n'; page 3 43; printf '\r\n'
    page 256 44; printf '\r\n'; printf 'Page 00'
} >"$work/edited.pkf"
status show "$work/edited.pkf"
[ "$s" -eq 0 ] || fail "show exited $s: $(cat "$work/err")"
[ "$(grep -m1 '^Page' "$work/out")" = "Page  0" ] || fail "page 0 lost to the byte-order mark: $(cat "$work/out")"
for line in 3 4 5; do
    grep -q "^duplicon-cli: warning: image file $work/edited.pkf, line $line: " "$work/err" ||
        fail "no warning for line $line: $(cat "$work/err")"
done
[ "$(grep -c warning "$work/err")" -eq 3 ] || fail "warnings: $(cat "$work/err")"
status show "$work/edited.pkf" --json
[ "$(grep -c '^{"warning":' "$work/out")" -eq 3 ] || fail "JSON warnings: $(cat "$work/out")"
grep -q '"line":5}$' "$work/out" || fail "the cut-off key's line: $(cat "$work/out")"

# --- bench errors where the device is waited for -------------------------------------
mkdir "$bench/ports.txt" "$bench/bus/folder.pkd"
printf 'ROM=330000000000020B\nREDIRECT 002=99\n' >"$bench/bus/redirected.pkd"
printf 'garbage\n' >"$bench/spare/junk.pkd"
printf 'ROM=6600000000C00204\n' >"$bench/bus/dest.pkd"
page 0 42 >"$work/good.pkf"
status write "$work/good.pkf" --port 1:0 --wait 2
[ "$s" -eq 0 ] || fail "write beside bad bench files exited $s: $(cat "$work/err")"
for bad in ports.txt bus/folder.pkd bus/redirected.pkd spare/junk.pkd; do
    [ "$(grep -c "^duplicon-cli: BENCH ERROR: $bench/$bad:" "$work/err")" -eq 1 ] ||
        fail "$bad not said once: $(cat "$work/err")"
done
status ports
[ "$s" -eq 0 ] || fail "ports with a folder as ports.txt exited $s"
rmdir "$bench/ports.txt"
mkfifo "$bench/ports.txt"
status verify "$work/good.pkf" --port 1:0 --wait 1
[ "$s" -eq 0 ] || fail "verify with a pipe as ports.txt exited $s: $(cat "$work/err")"
grep -qF "BENCH ERROR: $bench/ports.txt: not a regular file" "$work/err" || fail "pipe ports.txt: $(cat "$work/err")"
rm "$bench/ports.txt"

# --- a log that cannot be written --------------------------------------------------
# The device copied above is passed over from now on (the record shows it
# holds this image): off the bus, so the first line is the new device's.
mv "$bench/bus/dest.pkd" "$bench/spare/"
printf 'ROM=6600000000C00304\n' >"$bench/bus/dest2.pkd"
# A log of 1 MiB less a few bytes under a limit of 1 MiB: the record, small,
# stays within it.
head -c 1048500 /dev/zero | tr '\0' x >"$work/log.csv"
log_before=$(stat -c %s "$work/log.csv")
set +e
(ulimit -f 1024; exec "$exe" write "$work/good.pkf" --port 1:0 --wait 2 --count 2 --log "$work/log.csv") \
    >"$work/out" 2>"$work/err"
s=$?
set -e
[ "$s" -eq 2 ] || fail "a log past its size limit exited $s: $(cat "$work/err")"
grep -qF "cannot write the log file $work/log.csv:" "$work/err" || fail "log failure: $(cat "$work/err")"
[ "$(grep -c 'written and verified' "$work/out")" -eq 1 ] || fail "one device, on the terminal: $(cat "$work/out")"
# The disk took part of the line: that part is cut off again, so no torn
# line ("...,PK0A,16,16,verified,") is left to read as a record.
[ "$(stat -c %s "$work/log.csv")" -eq "$log_before" ] || fail "a torn line was left: $(tail -c 100 "$work/log.csv")"
# Only a regular file is a log: a device or a pipe is refused before any
# device is touched (a pipe with no reader would hold the program for ever).
mkfifo "$work/log.pipe"
for log in /dev/full "$work/log.pipe"; do
    status write "$work/good.pkf" --port 1:0 --log "$log" --wait 1
    [ "$s" -eq 2 ] && grep -qF "cannot use $log as the log file: it is a" "$work/err" ||
        fail "$log as the log: $s $(cat "$work/err")"
done

echo "outside input: all good"
