#!/usr/bin/env bash
# duplicon-cli's words at a terminal: each bad input gets the message that
# names the file, the line, the port and what to do, with the status the help
# gives, and nothing is read, written or listed before it; the same cause
# gives the same words in every command. Then the progress bar: only where
# someone watches, ended full and on its own line before the next message.
set -euo pipefail
bin="$1"
# shellcheck source=../support/cli_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/cli_bench.sh"

# --- usage errors: the error and where the help is, not the help itself --------
# status | the error line | arguments ("-" for none)
usage_cases=(
    "write|--protect takes all or START-END, pages from 0 to 255 with START <= END|write $work/good.pkf --protect 9-3"
    "write|--protect takes all or START-END, pages from 0 to 255 with START <= END|write $work/good.pkf --protect 1-256"
    "write|--count takes a whole number: the copies to make, or 0 to write until stopped|write $work/good.pkf --count -1"
    "write|--operator takes a name of at most 200 characters, without control characters|write $work/good.pkf --operator a$(printf '\t')b"
    "write|unknown option --jsn|write $work/good.pkf --jsn"
    "read|option --out needs a value|read --out"
    "show|show takes one FILE|show"
    "ports|ports does not take --count|ports --count 2"
    "-|unknown command frobnicate|frobnicate"
    "-|no command given|-"
)
for case in "${usage_cases[@]}"; do
    IFS='|' read -r command words args <<<"$case"
    if [ "$args" = "-" ]; then argv=(); else IFS=' ' read -ra argv <<<"$args"; fi
    status "${argv[@]}"
    [ "$s" -eq 2 ] || fail "'$args' exited $s, not 2: $(cat "$work/err")"
    if [ "$command" = "-" ]; then pointer="See 'duplicon-cli --help' for the commands."; else pointer="See 'duplicon-cli $command --help'."; fi
    printf 'duplicon-cli: %s\n%s\n' "$words" "$pointer" | cmp -s - "$work/err" \
        || fail "'$args' should say only '$words' and '$pointer': $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "'$args' printed: $(cat "$work/out")"
done
# Each command says what --quiet does.
for command in ports read show write verify; do
    run "$command" --help | grep -qE '^  --quiet +[a-z]{3,}' || fail "$command --help does not describe --quiet"
done

# Every exit status the program ends with is in its help and in both manual
# pages: duplicon-cli's own, and the window program's beside its 0, 1 and 2.
man="$(dirname "${BASH_SOURCE[0]}")/../../packaging/man"
run --help | tr -d '\r' > "$work/help"
for code in 0 1 2 3 4 130 143; do
    grep -qE "^  $code +[a-z]" "$work/help" || fail "--help does not give exit status $code"
    sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$man/duplicon-cli.1.in" | grep -qxF ".B $code" \
        || fail "duplicon-cli's manual page does not give exit status $code"
    sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$man/duplicon.1.in" | grep -qE "(^\.B $code\$|[ ,]$code [a-z])" \
        || fail "the window program's manual page does not give exit status $code"
done

# A source that leaves the bus at its first byte: a command that touched it
# before its checks would move its file.
printf 'ROM=6600000000C00104\nFAULT=pull-after-bytes 1\n' > "$bench/bus/source.pkd"
# An image with a bad third line, an empty one, a good one.
printf 'Page 000=%s\r\nPage 001=%s\r\nPage 002=00 11 zz\r\n' "$(printf '00 %.0s' {1..32})" \
    "$(printf '11 %.0s' {1..32})" > "$work/bad.pkf"
printf '# no rows\r\n' > "$work/empty.pkf"
printf 'Page 000=%s\r\n' "$(printf '42 %.0s' {1..32})" > "$work/good.pkf"
touch "$work/a-file"
printf 'Page 000=00\n' > "$work/kept.pkf"

# status | words the error stream must hold | arguments
cases=(
    "2|--port takes TYPE:NUM, each a number from 0 to 15|ports --port abc"
    "4|port 9:0: the driver has no port type 9 (its types: 1, 2;|ports --port 9:0"
    "4|port 1:5 could not be opened: there is no adapter on it|ports --port 1:5"
    "4|port 9:0: the driver has no port type 9 (its types: 1, 2;|write $work/good.pkf --port 9:0"
    "4|port 1:5 could not be opened: there is no adapter on it|read --out $work/x.pkf --port 1:5"
    "2|image file $work/bad.pkf, line 3: Page 002 does not hold 32 bytes|show $work/bad.pkf"
    "2|image file $work/bad.pkf, line 3: Page 002 does not hold 32 bytes|write $work/bad.pkf --port 1:0"
    "2|image file $work/bad.pkf, line 3: Page 002 does not hold 32 bytes|verify $work/bad.pkf --port 1:0"
    "2|cannot open image file $work/nothere.pkf: No such file or directory|show $work/nothere.pkf"
    "2|cannot open image file $work/nothere.pkf: No such file or directory|write $work/nothere.pkf --port 1:0"
    "2|cannot open image file $work/nothere.pkf: No such file or directory|verify $work/nothere.pkf --port 1:0"
    "2|image file $work/empty.pkf holds no page and no application register|write $work/empty.pkf"
    "2|cannot open image file $work: it is a folder, not a copy image file|show $work"
    "2|cannot write $work/no/x.pkf: the folder $work/no does not exist|read --out $work/no/x.pkf --port 1:0"
    "2|cannot write $work/a-file/x.pkf: $work/a-file is a file, not a folder|read --out $work/a-file/x.pkf --port 1:0"
    "2|cannot write $work: it is a folder|read --out $work --port 1:0"
    "2|$work/kept.pkf exists; read --force replaces it|read --out $work/kept.pkf --port 1:0"
    "2|write does not take --force|write $work/good.pkf --force"
    "2|cannot open the log file $work/no/log.csv for appending|write $work/good.pkf --log $work/no/log.csv"
    "2|--wait takes a number of seconds from 0.001 to 604800|write $work/good.pkf --wait nan"
    "2|--wait takes a number of seconds from 0.001 to 604800|write $work/good.pkf --wait inf"
    "2|--wait takes a number of seconds from 0.001 to 604800|read --out $work/x.pkf --wait 1e300"
    "2|--wait takes a number of seconds from 0.001 to 604800|verify $work/good.pkf --wait -1"
    "2|--wait takes a number of seconds from 0.001 to 604800|write $work/good.pkf --wait 604801"
    "2|--timeout takes a number of seconds from 0.001 to 604800|write $work/good.pkf --timeout 0x10"
    "2|--timeout takes a number of seconds from 0.001 to 604800|read --out $work/x.pkf --timeout 1.2.3"
    "2|show does not take --timeout|show $work/good.pkf --timeout 5"
    "2|unknown option --jsn|write $work/good.pkf --jsn"
)
for case in "${cases[@]}"; do
    IFS='|' read -r want words args <<<"$case"
    read -ra argv <<<"$args"
    status "${argv[@]}"
    [ "$s" -eq "$want" ] || fail "'$args' exited $s, not $want: $(cat "$work/err")"
    grep -qF -- "$words" "$work/err" || fail "'$args' should say '$words': $(cat "$work/err")"
    # The window program's question has no place here, and a usage error
    # comes before anything is listed.
    ! grep -q "RETRY" "$work/out" "$work/err" || fail "'$args' asks the window program's question"
    if [ "$want" -eq 2 ]; then
        [ ! -s "$work/out" ] || fail "'$args' printed before its usage error: $(cat "$work/out")"
    fi
    [ -e "$bench/bus/source.pkd" ] || fail "'$args' touched the device before refusing"
    [ ! -e "$work/x.pkf" ] || fail "'$args' wrote an image"
done
[ "$(cat "$work/kept.pkf")" = "Page 000=00" ] || fail "an image kept before was replaced without --force"
# With --force the kept image is replaced by the device's.
printf 'ROM=6600000000C00204\n' > "$bench/bus/other.pkd"
mv "$bench/bus/source.pkd" "$work/source.pkd"
status read --out "$work/kept.pkf" --force --port 1:0 --wait 5 --quiet
[ "$s" -eq 0 ] || fail "read --force exited $s: $(cat "$work/err")"
[ "$(grep -c '^Page ' "$work/kept.pkf")" -gt 1 ] || fail "read --force kept the old image"
rm "$bench/bus/other.pkd"
mv "$work/source.pkd" "$bench/bus/source.pkd"
# --wait 0.5 and --timeout 0 are fine numbers: the bad values above are
# refused for what they are, not for the form of any number.
rm "$bench/bus/source.pkd"
status verify "$work/good.pkf" --port 1:0 --wait 0.5 --timeout 0
[ "$s" -eq 3 ] || fail "verify on an empty bus exited $s: $(cat "$work/err")"
grep -qxF "duplicon-cli: no device within the wait of 0.5 s." "$work/err" || fail "empty bus: $(cat "$work/err")"

# --- the progress bar ----------------------------------------------------------
# The device was read as a source above, and is written more than once
# below: each run here has a production record of its own, which knows it as
# neither a master nor a copy.
export DUPLICON_RECORD="$work/record-lines.sqlite3"
printf 'ROM=6600000000C00204\n' > "$bench/bus/dest.pkd"
# Not on a terminal: no bar, one line per device.
status write "$work/good.pkf" --port 1:0 --wait 2
[ "$s" -eq 0 ] || fail "write exited $s: $(cat "$work/err")"
! grep -q '\[#' "$work/err" "$work/out" || fail "a bar although nobody watches: $(cat "$work/err")"
[ "$(grep -c '6600000000C00204' "$work/out")" -eq 1 ] || fail "one line for the device: $(cat "$work/out")"
grep -qxF "6600000000C00204 (PK04): written and verified, 1 of 1 pages" "$work/out" || fail "device line: $(cat "$work/out")"
# --quiet: nothing but errors.
export DUPLICON_RECORD="$work/record-quiet.sqlite3"
status write "$work/good.pkf" --port 1:0 --wait 2 --quiet
[ "$s" -eq 0 ] && [ ! -s "$work/out" ] && [ ! -s "$work/err" ] || fail "--quiet printed: $(cat "$work/out" "$work/err")"

# On a terminal (script gives the program one): each bar ends at N/N and its
# line ends before the next message.
if [ -z "${DUPLICON_EMULATOR:-}" ] && command -v script >/dev/null; then
    {
        echo "ROM=6600000000C00304"
        for p in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do printf 'Page %.3d=%s\n' $p "$(printf '5A %.0s' {1..32})"; done
    } > "$bench/bus/a-source.pkd"
    script -qec "'$exe' read --out '$work/sixteen.pkf' --port 1:0 --wait 2" /dev/null > "$work/tty" \
        || fail "read at a terminal: $(cat "$work/tty")"
    mv "$bench/bus/a-source.pkd" "$bench/spare/"
    export DUPLICON_RECORD="$work/record-bars.sqlite3"
    script -qec "'$exe' write '$work/sixteen.pkf' --port 1:0 --wait 2" /dev/null >> "$work/tty" \
        || fail "write at a terminal: $(cat "$work/tty")"
    # What is left of each line once every redraw (CR) has been taken back.
    shown() { tr -d '\n' < "$1" | sed 's/\r\r/\r/g' | awk 'BEGIN { RS = "\r" } { print }'; }
    shown "$work/tty" > "$work/shown"
    for bar in "Reading 6600000000C00304" "Writing 6600000000C00204" "Verifying 6600000000C00204"; do
        last=$(grep -F "$bar" "$work/shown" | tail -1)
        grep -qE "\[#+\] 16/16$" <<<"$last" || fail "the bar '$bar' ends at: $last"
    done
    grep -qxF "6600000000C00204 (PK04): written and verified, 16 of 16 pages" "$work/shown" \
        || fail "the device line is not a line of its own: $(cat -A "$work/tty" | tail -5)"

    # At 50 columns, onto an EPROM (blank check, writing, read-back): no
    # redraw reaches the last column (where it would wrap into a new line),
    # and every bar starts in the same column, whatever its label.
    mv "$bench/bus/dest.pkd" "$bench/spare/"
    printf 'ROM=6600000000C0050B\n' > "$bench/bus/eprom.pkd"
    script -qec "stty cols 50 rows 24; '$exe' write '$work/sixteen.pkf' --port 1:0 --wait 2" /dev/null \
        > "$work/tty50" || fail "write at 50 columns: $(cat "$work/tty50")"
    shown "$work/tty50" > "$work/shown50"
    bars='^(Checking blank|Writing|Verifying) '
    awk -v bars="$bars" '$0 ~ bars && length($0) > 49 { print "too wide (" length($0) "): " $0; bad = 1 }
        END { exit bad }' "$work/shown50" || fail "a bar at 50 columns is wider than 49"
    # Each step's bar is one line of the terminal, however often it is drawn.
    [ "$(tr -d '\r' < "$work/tty50" | grep -cE "$bars")" -eq 3 ] \
        || fail "the bars took more than a line each: $(cat -A "$work/tty50")"
    for bar in "Checking blank 6600000000C0050B" "Writing 6600000000C0050B" "Verifying 6600000000C0050B"; do
        grep -qE "^$bar +\[#+\] 16/16$" "$work/shown50" || fail "no full bar '$bar' at 50 columns: $(cat "$work/shown50")"
    done
    [ "$(grep -E '^[A-Z].*\[[#.]+\] +[0-9]+/16$' "$work/shown50" | awk '{ print index($0, "[") }' | sort -u)" = 33 ] \
        || fail "the bars start in different columns: $(grep -F '[' "$work/shown50")"
    grep -qxF "6600000000C0050B (PK0B): written and verified, 16 of 16 pages" "$work/shown50" \
        || fail "the EPROM's line at 50 columns: $(cat -A "$work/tty50" | tail -5)"
    mv "$bench/bus/eprom.pkd" "$bench/spare/"

    # A window narrowed from 50 to 40 columns in the middle of a write: the
    # bar follows at once. Paced, so the copy outlasts the change; the
    # change comes once page 1 is on the device (from /dev/tty: a background
    # job reads /dev/null).
    {
        echo "ROM=6600000000C00604"
        for p in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do printf 'Page %.3d=%s\n' $p "$(printf 'A5 %.0s' {1..32})"; done
    } > "$bench/bus/resized.pkd"
    page1="Page 001=$(printf '5A %.0s' {1..32})"
    page1=${page1% }
    cat > "$work/narrow.sh" <<NARROW
stty cols 50 rows 24
( for i in \$(seq 600); do grep -qF -- "$page1" "$bench/bus/resized.pkd" && break; sleep 0.01; done; stty cols 40 </dev/tty ) &
'$exe' write '$work/sixteen.pkf' --port 1:0 --wait 2 --pace --serial 6600000000C00604
wait
NARROW
    script -qec "bash '$work/narrow.sh'" /dev/null > "$work/tty40" || fail "write while narrowed: $(cat "$work/tty40")"
    shown "$work/tty40" > "$work/shown40"
    grep -qE '^Writing .{35,}' "$work/shown40" || fail "no bar drawn at 50 columns before the change: $(cat "$work/shown40")"
    awk '/^Verifying/ && length($0) > 39 { print "too wide after the change: " $0; bad = 1 } END { exit bad }' \
        "$work/shown40" || fail "the bar did not follow the narrower window"
    grep -qE '^Verifying.* 16/16$' "$work/shown40" || fail "no read-back at 40 columns: $(cat "$work/shown40")"
else
    echo "note: the terminal's bar needs script(1) and a native program; not checked here"
fi

echo "duplicon-cli at a terminal: all checks passed"
