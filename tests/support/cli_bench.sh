# Sourced by the command-line scripts: the scratch folder of scratch.sh, a
# bench folder in it with the settings beside it (never the user's own), and
# fail, which ends the script with its message.
# shellcheck source=scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"
export DUPLICON_BENCH="$work/bench"
export DUPLICON_USER_SETTINGS="$work/user.reg"
# The production record of the run, never the user's own.
export DUPLICON_RECORD="$work/record.sqlite3"
export DUPLICON_MACHINE_SETTINGS="$work/machine.reg"
# Where a run keeps the lock of its port: the scratch folder, not the user's.
export XDG_RUNTIME_DIR="$work/run"
bench="$work/bench"
mkdir -p "$bench/bus" "$bench/spare"
fail() { echo "FAIL: $*" >&2; exit 1; }
