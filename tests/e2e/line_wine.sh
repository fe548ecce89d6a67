#!/usr/bin/env bash
# The Windows duplicon-cli.exe, under Wine, on a line's record: a PostgreSQL
# server of the test's own on 127.0.0.1 at a free port (the Windows libpq
# reaches no Unix socket of this machine), its database set up by the .exe's
# `record init` as the owner, then a copy on the stand-in bus written by a
# station whose password comes from PGPASSWORD, its row read back on the
# server. And the Windows build's libpq, which has no TLS, refuses
# sslmode=require with its own message. Only for a Windows build run under
# Wine, and skipped (77) where the build has no libpq.
set -euo pipefail
bin="$1"
[ -n "${DUPLICON_EMULATOR:-}" ] || { echo "a Windows build under Wine only (no emulator given)" >&2; exit 1; }
[ -f "$bin/duplicon-cli.exe" ] || { echo "$bin/duplicon-cli.exe is missing" >&2; exit 1; }
if [ "${DUPLICON_HAVE_LIBPQ:-0}" != 1 ]; then
    echo "SKIP: this duplicon-cli.exe was built without libpq (scripts/libpq-mingw.sh builds it into the cache)"
    exit 77
fi
# shellcheck source=../support/cli_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/cli_bench.sh"
# shellcheck source=../support/image_pages.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/image_pages.sh"
# Each start of the 32-bit program is slow under QEMU, never endless.
status_bound=300

command -v psql >/dev/null || fail "no psql: scripts/deps.sh installs it"
# The Windows libpq reaches no Unix socket of this machine.
pg_tcp=1
# shellcheck source=../support/pg_server.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/pg_server.sh"
sql() { pg_owner -At "$@"; }
owner=$owner_uri

# --- the owner sets the database up, from Windows ------------------------------
PGPASSWORD=owner-secret status record init --record "$owner"
[ "$s" -eq 0 ] || fail "record init exited $s: $(cat "$work/err")"
grep -q "is set up, record layout 1" "$work/out" || fail "record init says: $(cat "$work/out") $(cat "$work/err")"
[ "$(sql -d line -c "SELECT max(version) FROM duplicon_layout")" = 1 ] || fail "no layout on the server"
sql -d line -c "GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO station"

# --- a station's copy, its row on the server ------------------------------------
printf 'type 1 COM ZX10-SIM 3.10 2026-12-01 Simulated serial adapter (no hardware)\nadapter 1 0\n' \
    >"$bench/ports.txt"
# Blank 64-page read/write device (family 0x0A).
printf 'ROM=4100000000C0DE0A\n' >"$bench/bus/dest.pkd"
{ page 0 1; page 1 2; page 2 3; page 5 4; page 63 5; } >"$work/image.pkf"
PGPASSWORD=station-secret status write "$work/image.pkf" --port 1:0 --wait 2 --station wine32 --record "$line"
[ "$s" -eq 0 ] || fail "write exited $s: $(cat "$work/err")"
expect_image_in "$work/image.pkf" "$bench/bus/dest.pkd"
row=$(sql -d line -c "SELECT command, result, station, pages_written, ended IS NOT NULL FROM devices
                      WHERE rom = '4100000000C0DE0A'")
[ "$row" = "write|verified|wine32|5|t" ] || fail "the copy's row on the server: '$row'"
[ "$(sql -d line -c "SELECT count(*) FROM devices")" = 1 ] || fail "rows on the server: $(sql -d line -c "TABLE devices")"

# --- no TLS in this libpq: libpq's own refusal, no device started -----------------
printf 'ROM=4100000000C0DF0A\n' >"$bench/bus/dest2.pkd"
mv "$bench/bus/dest.pkd" "$bench/spare/"
PGPASSWORD=station-secret status write "$work/image.pkf" --port 1:0 --wait 1 --station wine32 \
    --record "$line?sslmode=require"
[ "$s" -ne 0 ] || fail "a write with sslmode=require succeeded"
grep -qF 'sslmode value "require" invalid when SSL support is not compiled in' "$work/err" ||
    fail "sslmode=require: $(cat "$work/err")"
! grep -q '^Page 000=' "$bench/bus/dest2.pkd" || fail "a device was written with sslmode=require"
echo "duplicon-cli.exe set up the line's record and wrote a copy whose row is on the server"
