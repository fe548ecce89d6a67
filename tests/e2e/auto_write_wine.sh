#!/usr/bin/env bash
# The Windows window program as a technician starts it unattended:
# "duplicon.exe image.pkf AUTO", a port stored in the registry (the Wine
# prefix's, a scratch one, never the user's), a blank destination waiting on
# the simulated bus. It must write the image, verify it and end with status
# 0. Only for a Windows build run under Wine; headless: Qt's Windows
# platform on the prefix's display-less driver (Wine does not hand QT_*
# variables on to the program, so offscreen cannot be asked for here).
set -euo pipefail
bin="$1"
exe="$bin/duplicon.exe"
[ -n "${DUPLICON_EMULATOR:-}" ] || { echo "a Windows build under Wine only (no emulator given)" >&2; exit 1; }
[ -f "$exe" ] || { echo "$exe is missing" >&2; exit 1; }
# shellcheck source=../support/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/scratch.sh"
# shellcheck source=../support/image_pages.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/image_pages.sh"
win() { "$DUPLICON_EMULATOR" "$@"; }

mkdir -p "$work/bench/bus" "$work/bench/spare"
# Blank 64-page read/write device (family 0x0A), on the bus from the start.
printf 'ROM=4100000000BEEF0A\n' > "$work/bench/bus/dest.pkd"
{ page 0 1; page 1 2; page 2 3; page 5 4; page 63 5; } > "$work/image.pkf"

key='HKCU\Software\Korvane\Duplicon\3.10'
win reg delete "$key" /f >/dev/null 2>&1 || true
win reg add "$key" /v PortType /t REG_DWORD /d 1 /f >/dev/null
win reg add "$key" /v PortNum /t REG_DWORD /d 0 /f >/dev/null

export DUPLICON_BENCH="$work/bench"
status=0
# Wine's own errors go to the log too: a window program that ends before it
# could show a box leaves nothing else to go by.
WINEDEBUG=-all,err+all timeout 120 "$DUPLICON_EMULATOR" "$exe" "$work/image.pkf" AUTO \
    >"$work/duplicon.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    echo "duplicon.exe exited with status $status; its output and Wine's errors:" >&2
    cat "$work/duplicon.log" >&2
    echo "the bench after it:" >&2
    ls -l "$work/bench/bus" "$work/bench/spare" >&2
    head -n 3 "$work/bench/bus/dest.pkd" >&2 || true
    exit 1
fi

expect_image_in "$work/image.pkf" "$work/bench/bus/dest.pkd"

# The run kept its settings where Windows keeps them.
win reg query "$key" /v PortType 2>/dev/null | tr -d '\r' | grep -q "0x1" ||
    { echo "the port is no longer in the registry" >&2; exit 1; }
echo "duplicon.exe AUTO wrote and verified the image and ended with status 0"
