#!/usr/bin/env bash
# The lying-bus soak: whole reads and copies through the program's cycle on a
# simulated bench whose devices and port draw seeded random mixes of faults.
#
#   scripts/soak.sh [MINUTES [SEED [MAXRUNS]]]   default: 2 minutes, seed 1
#
# With MAXRUNS the soak also ends after that many runs, whichever comes
# first; CI gives it so that a faster machine never meets runs a slower one
# was not seen to pass.
#
# Builds duplicon_soak in build/default (DUPLICON_SOAK_BUILD names another
# build folder), runs it and prints its table. Fails on any read or copy that
# ended in success with wrong data, and on any that never came to an end.
# A run that went wrong is printed with its seed; replay it alone with
#   build/default/bin/duplicon_soak --seed SEED --run 0
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${DUPLICON_SOAK_BUILD:-$root/build/default}"
minutes="${1:-2}"
seed="${2:-1}"
maxruns="${3:-}"
case "$minutes$seed$maxruns" in
    *[!0-9]* | "")
        echo "usage: scripts/soak.sh [MINUTES [SEED [MAXRUNS]]]" >&2
        exit 2
        ;;
esac

if [ ! -f "$build/CMakeCache.txt" ]; then
    (cd "$root" && cmake --preset default >/dev/null)
fi
cmake --build "$build" --target duplicon_soak
exec "$build/bin/duplicon_soak" --minutes "$minutes" --seed "$seed" ${maxruns:+--runs "$maxruns"}
