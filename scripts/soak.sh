#!/usr/bin/env bash
# The lying-bus soak: whole reads and copies through the program's cycle on a
# simulated bench whose devices and port draw seeded random mixes of faults.
#
#   scripts/soak.sh [MINUTES [SEED [MAXRUNS]]] [OPTION...]   default: 2 minutes, seed 1
#
# OPTIONs go to the soak as they are: --source-noise P and --dest-noise P
# (the most noise a device draws, percent; 1 and 10 by default),
# --plain-read (sources taken on two agreeing reads instead of the careful
# read), --no-verify, --verbose. With --source-noise 10 the careful read is
# seen to hold every row, where two agreeing reads let some 5% of them in.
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
positional=()
options=()
while [ $# -gt 0 ]; do
    case "$1" in
        --source-noise | --dest-noise) options+=("$1" "${2:-}"); shift 2 || shift ;;
        --*) options+=("$1"); shift ;;
        *) positional+=("$1"); shift ;;
    esac
done
minutes="${positional[0]:-2}"
seed="${positional[1]:-1}"
maxruns="${positional[2]:-}"
case "$minutes$seed$maxruns" in
    *[!0-9]* | "")
        echo "usage: scripts/soak.sh [MINUTES [SEED [MAXRUNS]]] [OPTION...]" >&2
        exit 2
        ;;
esac

if [ ! -f "$build/CMakeCache.txt" ]; then
    (cd "$root" && cmake --preset default >/dev/null)
fi
cmake --build "$build" --target duplicon_soak
exec "$build/bin/duplicon_soak" --minutes "$minutes" --seed "$seed" ${maxruns:+--runs "$maxruns"} ${options[@]+"${options[@]}"}
