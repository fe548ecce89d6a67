#!/usr/bin/env bash
# A line of stations on one PostgreSQL record: jobs counted across stations
# and gangs, never more verified copies than the job asks; the server taken
# down mid-run and started again, with no row lost or doubled, on a job and
# without one (which copies on meanwhile); a station
# killed mid-copy, whose claim its next start gives back; and the places a
# station must refuse before any device is touched. A real server, started
# by the script (tests/support/pg_server.sh).
set -euo pipefail
bin="$1"
# shellcheck source=../support/cli_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/cli_bench.sh"
# A Windows build reaches no server of this machine's from under Wine.
[ -z "${DUPLICON_EMULATOR:-}" ] || exit 0
# shellcheck source=../support/pg_server.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/pg_server.sh"

# The image: 16 pages, none of them blank.
awk 'BEGIN { for (p = 0; p <= 15; p++) { line = sprintf("Page %.3d=%.2X ", p, p)
    for (i = 1; i < 32; i++) { v = (p + i * 7) % 256; if (v % 2 == 0) v++; line = line sprintf("%.2X ", v) }
    print line } }' > "$work/image.pkf"

# station NAME PORTS DEVICES [FAULT]: a bench of its own (its own bus, port
# locks and station file), with DEVICES blank devices on each of its PORTS
# (1 or 2); FAULT a line for its ports.txt.
station() {
    local b="$work/st-$1" p d folder
    mkdir -p "$b/run" "$b/spare"
    {
        echo "type 1 COM ZX10-SIM 3.10 2026-12-01 Simulated serial adapter (no hardware)"
        for ((p = 0; p < $2; p++)); do echo "adapter 1 $p"; done
        [ -z "${4:-}" ] || echo "$4"
    } > "$b/ports.txt"
    for ((p = 0; p < $2; p++)); do
        folder="$b/bus"
        [ "$p" = 0 ] || folder="$b/bus-1-$p"
        mkdir -p "$folder"
        for ((d = 0; d < $3; d++)); do printf 'ROM=55%s%.2d000000%.2d0C\n' "$1" "$p" "$d" > "$folder/d$d.pkd"; done
    done
}
# on NAME ARGS...: duplicon-cli at that station.
on() {
    local name="$1"
    shift
    DUPLICON_BENCH="$work/st-$name" XDG_RUNTIME_DIR="$work/st-$name/run" \
        DUPLICON_RECORD="$work/st-$name/record.sqlite3" "$exe" "$@"
}
# The devices written at a station: those holding page 0 of the image.
written_at() { { grep -l '^Page 000=' "$work/st-$1"/bus*/*.pkd 2>/dev/null || true; } | wc -l; }
# psql's one value, as the owner.
sql() { pg_owner -d line -At -c "$1"; }
jobjson() { on "$1" job status "$2" --record "$line" --json; }

# --- places refused before any device is touched ------------------------------
station 10 1 2
refused() {  # WHAT URI WORDS [JOB]: write --job refused with WORDS, status 2, nothing written
    set +e
    on 10 write --job "${4:-any}" --port 1:0 --wait 1 --record "$2" >"$work/out" 2>"$work/err"
    s=$?
    set -e
    [ "$s" -eq 2 ] || fail "$1: status $s: $(cat "$work/err")"
    grep -qF -- "$3" "$work/err" || fail "$1: $(cat "$work/err")"
    grep -q "No device is started" "$work/err" || fail "$1 does not say no device is started: $(cat "$work/err")"
    ! grep -q "secret" "$work/err" || fail "$1 shows a password: $(cat "$work/err")"
    [ "$(written_at 10)" -eq 0 ] || fail "$1: a device was written"
}
refused "no schema" "$line" "holds no tables of Duplicon's: the database's owner sets them up with 'duplicon-cli record init"
refused "wrong password" "postgresql://station:not-the-secret@/line?host=$pg_dir" \
    "postgresql://station:***@/line?host=$pg_dir cannot be reached:"
grep -q 'password authentication failed for user "station"' "$work/err" || fail "the reason: $(cat "$work/err")"
refused "password as a parameter" "postgresql:///line?host=$pg_dir&user=station&password=not-the-secret" \
    "postgresql:///line?host=$pg_dir&user=station&password=*** cannot be reached"
refused "unknown host" "postgresql://station@no-such-host.invalid/line" \
    "The line's production record postgresql://station@no-such-host.invalid/line cannot be reached:"

# The owner sets the database up; the stations get rows to write, no more.
export PGPASSWORD=owner-secret
status record init --record "$owner_uri"
[ "$s" -eq 0 ] || fail "record init: $(cat "$work/err")"
grep -q "is set up, record layout 1" "$work/out" || fail "record init says: $(cat "$work/out")"
status record init --record "$owner_uri"
grep -q "already has record layout 1" "$work/out" || fail "record init again: $(cat "$work/out")"
unset PGPASSWORD
pg_owner -d line -c "GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO station"
refused "job unknown" "$line" "has no job named any"

sql "UPDATE duplicon_layout SET version = 9"
refused "a newer layout" "$line" "was set up by a newer version of Duplicon (record layout 9; this version knows layouts up to 1)"
sql "UPDATE duplicon_layout SET version = 1"

# --- four stations, two of them gangs, on one job of 9 ---------------------------
status job open batch --image "$work/image.pkf" --count 9 --record "$line"
[ "$s" -eq 0 ] || fail "job open: $(cat "$work/err")"
status job open batch --image "$work/image.pkf" --count 3 --record "$line"
[ "$s" -eq 2 ] && grep -q "already has a job named batch" "$work/err" || fail "a job opened twice: $(cat "$work/err")"
station 11 1 5
station 12 1 5
station 13 2 3
station 14 2 3
started=()
for n in 11 12; do
    on $n write --job batch --port 1:0 --wait 1 --record "$line" --station "s$n" \
        >"$work/s$n.out" 2>"$work/s$n.err" &
    started+=($!)
done
for n in 13 14; do
    on $n write --job batch --port 1:0 --port 1:1 --wait 1 --record "$line" --station "s$n" \
        >"$work/s$n.out" 2>"$work/s$n.err" &
    started+=($!)
done
pids+=("${started[@]}")
for pid in "${started[@]}"; do
    set +e
    wait "$pid"
    s=$?
    set -e
    # Done once the job is (0), or out of devices of its own (3).
    [ "$s" -eq 0 ] || [ "$s" -eq 3 ] || fail "a station ended $s: $(cat "$work"/s*.err)"
done
j=$(jobjson 11 batch)
jq -e '.made == 9 and .in_hand == 0 and .left == 0' <<<"$j" >/dev/null || fail "the job: $j"
# The claims add up, port by port, to the job's rows; each device one row.
[ "$(jq '[.ports[] | .made + .failed + .in_hand] | add' <<<"$j")" -eq "$(sql "SELECT count(*) FROM devices WHERE job = 'batch'")" ] \
    || fail "the claims do not add up: $j"
[ "$(sql "SELECT count(*) FROM devices WHERE job = 'batch' AND result = 'verified'")" -eq 9 ] || fail "verified rows"
[ "$(sql "SELECT count(*) - count(DISTINCT rom) FROM devices")" -eq 0 ] || fail "a device with two rows"
written=0
for n in 11 12 13 14; do written=$((written + $(written_at $n))); done
[ "$written" -eq 9 ] || fail "$written devices hold the image, not 9"
# The job is done: one more station starts nothing, and says why.
station 15 1 2
set +e
on 15 write --job batch --port 1:0 --wait 1 --record "$line" >"$work/out" 2>"$work/err"
s=$?
set -e
[ "$s" -eq 0 ] && grep -q "Job batch has all its 9 copies; 0 copies made" "$work/out" \
    || fail "a full job: $s $(cat "$work/out" "$work/err")"
[ "$(written_at 15)" -eq 0 ] || fail "a device written for a full job"
status job close batch --record "$line"
[ "$s" -eq 0 ] || fail "job close: $(cat "$work/err")"
refused "a closed job" "$line" "job batch is closed" batch
sql "SELECT station, port, count(*) FROM devices GROUP BY 1, 2 ORDER BY 1, 2" > "$work/by-port"

# --- the server taken down mid-run, and started again ----------------------------
sql "TRUNCATE devices"
status job open second --image "$work/image.pkf" --count 10 --record "$line"
station 21 1 8
station 22 2 4
on 21 write --job second --port 1:0 --wait 30 --pace --record "$line" --station s21 \
    >"$work/s21.out" 2>"$work/s21.err" &
a=$!
on 22 write --job second --port 1:0 --port 1:1 --wait 30 --pace --record "$line" --station s22 \
    >"$work/s22.out" 2>"$work/s22.err" &
b=$!
pids+=("$a" "$b")
for ((i = 0; i < 600; i++)); do
    [ "$(sql "SELECT count(*) FROM devices WHERE result = 'verified'")" -ge 2 ] && break
    sleep 0.05
done
pg_stop
# Long enough for a device in hand to be finished while the server is away.
sleep 2
pg_start
for pid in "$a" "$b"; do
    set +e
    wait "$pid"
    s=$?
    set -e
    [ "$s" -eq 0 ] || [ "$s" -eq 3 ] || fail "a station ended $s: $(cat "$work"/s2?.err)"
done
grep -q "cannot be reached" "$work/s21.err" "$work/s22.err" || fail "no station said the server was away"
# What a station still kept goes at its next start; then nothing is left.
on 21 record list --record "$line" >/dev/null
on 22 record list --record "$line" >/dev/null
for n in 21 22; do
    [ "$(sqlite3 "$work/st-$n/record.sqlite3" "SELECT count(*) FROM forward")" -eq 0 ] || fail "rows left at s$n"
done
# Every copy a station made is on the server, once.
said=$(cat "$work/s21.out" "$work/s21.err" "$work/s22.out" "$work/s22.err" | grep -c "written and verified" || true)
[ "$(sql "SELECT count(*) FROM devices WHERE result = 'verified'")" -eq 10 ] || fail "verified rows on the server"
[ "$said" -le 10 ] || fail "the stations say $said copies"
[ "$(( $(written_at 21) + $(written_at 22) ))" -eq 10 ] || fail "devices written: not 10"
[ "$(sql "SELECT count(*) - count(DISTINCT rom) FROM devices")" -eq 0 ] || fail "a device doubled"
[ "$(sql "SELECT count(*) FROM devices WHERE ended IS NULL")" -eq 0 ] || fail "a row left unfinished"

# --- without a job, a station copies on while the server is away ------------------
station 41 1 4
on 41 write "$work/image.pkf" --port 1:0 --count 4 --wait 5 --pace --record "$line" --station s41 \
    >"$work/s41.out" 2>"$work/s41.err" &
c=$!
pids+=("$c")
for ((i = 0; i < 600; i++)); do
    [ "$(sql "SELECT count(*) FROM devices WHERE station = 's41' AND result = 'verified'")" -ge 1 ] && break
    sleep 0.05
done
pg_stop
set +e
wait "$c"
s=$?
set -e
[ "$s" -eq 0 ] || fail "the station without a job ended $s: $(cat "$work/s41.err")"
grep -q "4 of 4 copies made" "$work/s41.out" || fail "copies while the server was away: $(cat "$work/s41.out")"
grep -q "rows are kept in the station's file" "$work/s41.err" || fail "not said: $(cat "$work/s41.err")"
pg_start
[ "$(sqlite3 "$work/st-41/record.sqlite3" "SELECT count(*) FROM forward")" -ge 1 ] || fail "nothing kept at s41"
on 41 record list --record "$line" >/dev/null
[ "$(sql "SELECT count(*) FROM devices WHERE station = 's41' AND result = 'verified'")" -eq 4 ] \
    || fail "s41's rows on the server: $(sql "SELECT rom, result FROM devices WHERE station = 's41'")"
[ "$(sqlite3 "$work/st-41/record.sqlite3" "SELECT count(*) FROM forward")" -eq 0 ] || fail "rows left at s41"
# Handed on once: a second start finds nothing more to hand on.
on 41 record list --record "$line" >/dev/null
[ "$(sql "SELECT count(*) FROM devices WHERE station = 's41'")" -eq 4 ] || fail "s41's rows doubled"

# --- a station killed mid-copy: its claim given back at its next start ------------
status job open third --image "$work/image.pkf" --count 2 --record "$line"
station 31 2 1 "fault 1 1 slow-reset 10"
# The program itself, not a shell around it, is the one killed.
DUPLICON_BENCH="$work/st-31" XDG_RUNTIME_DIR="$work/st-31/run" DUPLICON_RECORD="$work/st-31/record.sqlite3" \
    "$exe" write --job third --port 1:1 --wait 10 --timeout 600 --pace --record "$line" --station s31 \
    >/dev/null 2>"$work/killed.err" &
k=$!
pids+=("$k")
for ((i = 0; i < 600; i++)); do
    grep -q '^Page 001=' "$work/st-31/bus-1-1/d0.pkd" 2>/dev/null && break
    kill -0 "$k" 2>/dev/null || fail "the station ended before it was killed: $(cat "$work/killed.err")"
    sleep 0.05
done
kill -9 "$k"
wait "$k" 2>/dev/null || true
# Another station's programs leave the claim alone: the killed one may be
# alive for all they know. The station's own next start gives it back.
[ "$(jobjson 12 third | jq .in_hand)" -eq 1 ] || fail "the claim of the killed station: $(jobjson 12 third)"
rm "$work/st-31/bus-1-1/d0.pkd"
station 31 1 2
on 31 write --job third --port 1:0 --wait 1 --record "$line" --station s31 >"$work/out" 2>"$work/err" \
    || fail "the station's next start: $(cat "$work/err")"
j=$(jobjson 31 third)
jq -e '.made == 2 and .failed == 1 and .in_hand == 0' <<<"$j" >/dev/null || fail "after the next start: $j"
[ "$(sql "SELECT reason FROM devices WHERE job = 'third' AND result = 'interrupted'")" = \
    "the program ended during the copy" ] || fail "the killed station's row"
echo "ok"
