# Sourced after cli_bench.sh by the scripts of a line's record: a PostgreSQL
# server of the test's own, from the installed binaries, listening only on a
# Unix socket in a folder of its own (or, with pg_tcp=1 set before, only on
# 127.0.0.1 at a free port, for programs that reach no Unix socket: a Windows
# build under Wine), and stopped (its files removed) however the script ends.
#   pg_start, pg_stop    start and stop it (pg_stop: a fast shutdown, as a
#                        server taken down mid-run)
#   pg_owner ARGS...     psql as the database's owner
#   line, owner_uri      the stations' URI and the owner's
# The stations' password is in a password file (PGPASSFILE), the owner's in
# PGPASSWORD for its own commands only.
pg_bin=$(pg_config --bindir 2>/dev/null || true)
if [ ! -x "$pg_bin/initdb" ]; then
    pg_bin=$(find /usr/lib/postgresql -maxdepth 2 -name bin -type d 2>/dev/null | sort -V | tail -n 1)
fi
[ -x "$pg_bin/initdb" ] || fail "no PostgreSQL server installed (initdb): scripts/deps.sh installs it"
# Outside $work: as root the server runs as postgres, which must not be let
# into the rest of the scratch folder.
pg_dir=$(mktemp -d)
as_pg() {
    if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
[ "$(id -u)" = 0 ] && chown postgres "$pg_dir"
chmod 755 "$pg_dir"
pg_cleanup() {
    as_pg "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$pg_dir"
}
trap 'pg_cleanup; cleanup' EXIT
printf 'owner-secret\n' > "$pg_dir/owner.pw"
[ "$(id -u)" = 0 ] && chown postgres "$pg_dir/owner.pw"
as_pg "$pg_bin/initdb" -D "$pg_dir/data" -U owner --pwfile="$pg_dir/owner.pw" --auth=scram-sha-256 -E UTF8 \
    --no-sync >"$pg_dir/initdb.log" 2>&1 || fail "initdb: $(cat "$pg_dir/initdb.log")"
pg_host=$pg_dir pg_port=5432
pg_start_on() {  # listen addresses, port
    as_pg "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 30 \
        -o "-k $pg_dir -c listen_addresses='$1' -p $2 -c fsync=off -c max_connections=60" start >/dev/null
}
pg_start() {
    if [ "${pg_tcp:-0}" != 1 ]; then
        pg_start_on '' "$pg_port" || fail "the server did not start: $(tail -n 5 "$pg_dir/server.log")"
        return
    fi
    pg_host=127.0.0.1
    # A free port: one picked at random, another if the server cannot bind
    # it; kept when the server starts again.
    if [ -n "${pg_tcp_port:-}" ]; then
        pg_start_on 127.0.0.1 "$pg_tcp_port" || fail "the server did not start: $(tail -n 5 "$pg_dir/server.log")"
        return
    fi
    for _ in 1 2 3 4 5; do
        pg_port=$((20000 + RANDOM % 40000))
        if pg_start_on 127.0.0.1 "$pg_port"; then
            pg_tcp_port=$pg_port
            return
        fi
    done
    fail "the server did not start: $(tail -n 5 "$pg_dir/server.log")"
}
pg_stop() {
    as_pg "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w stop >/dev/null
}
pg_owner() {
    PGPASSWORD=owner-secret psql -X -q -v ON_ERROR_STOP=1 -h "$pg_host" -p "$pg_port" -U owner "$@"
}
pg_start
pg_owner -d postgres -c "CREATE ROLE station LOGIN PASSWORD 'station-secret'" -c "CREATE DATABASE line" \
    || fail "the line's database cannot be made"
export PGPASSFILE="$work/pgpass"
printf '*:*:*:station:station-secret\n' > "$PGPASSFILE"
chmod 600 "$PGPASSFILE"
if [ "${pg_tcp:-0}" = 1 ]; then
    line="postgresql://station@127.0.0.1:$pg_port/line"
    owner_uri="postgresql://owner@127.0.0.1:$pg_port/line"
else
    line="postgresql:///line?host=$pg_dir&user=station"
    owner_uri="postgresql:///line?host=$pg_dir&user=owner"
fi
