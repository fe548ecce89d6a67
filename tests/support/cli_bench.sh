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
# The program under test, in the folder the script was given ($bin), run
# through the emulator where the build is another system's.
exe="$bin/duplicon-cli"
[ -e "$exe.exe" ] && exe="$exe.exe"
run() { ${DUPLICON_EMULATOR:+"$DUPLICON_EMULATOR"} "$exe" "$@"; }
# status ARGS...: the program run (within $status_bound seconds where that
# is set), its status in $s, what it said in $work/out and $work/err with
# Windows' line ends made plain.
status() {
    set +e
    ${status_bound:+timeout "$status_bound"} ${DUPLICON_EMULATOR:+"$DUPLICON_EMULATOR"} "$exe" "$@" \
        >"$work/out" 2>"$work/err"
    s=$?
    set -e
    sed -i 's/\r$//' "$work/out" "$work/err"
    # Wine's own complaint about its channel to its server, now and then at a
    # program's exit, is no word of the program's.
    [ -z "${DUPLICON_EMULATOR:-}" ] || sed -i '/^wine client error:[0-9]*: sendmsg: /d' "$work/err"
}
