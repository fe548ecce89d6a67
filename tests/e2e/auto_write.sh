#!/usr/bin/env bash
# As a technician would: a bench with a blank destination on the bus, a port
# stored in the settings, then "duplicon image.pkf AUTO" writes one device
# unattended and ends with status 0. The destination's device file must then
# hold the image's pages.
set -euo pipefail
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bench/bus" "$work/bench/spare"
# Blank 64-page read/write device (family 0x0A) on the bus.
printf 'ROM=4100000000BEEF0A\n' > "$work/bench/bus/dest.pkd"

page() {  # page number, byte value pattern seed
    local n=$1 seed=$2 line
    line=$(printf 'Page %.3d=' "$n")
    for i in $(seq 0 31); do line+=$(printf '%.2X ' $(( (seed * 7 + i * 13) & 0xFF ))); done
    printf '%s\r\n' "$line"
}
{ page 0 1; page 1 2; page 2 3; page 5 4; } > "$work/image.pkf"

cat > "$work/user.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Korvane\Duplicon\3.10]
"PortType"=dword:00000001
"PortNum"=dword:00000000
REG

export DUPLICON_BENCH="$work/bench"
export DUPLICON_USER_SETTINGS="$work/user.reg"
export DUPLICON_MACHINE_SETTINGS="$work/machine.reg"
export QT_QPA_PLATFORM=offscreen

status=0
timeout 60 "$bin/duplicon" "$work/image.pkf" AUTO || status=$?
if [ "$status" -ne 0 ]; then
    echo "duplicon exited with status $status" >&2
    exit 1
fi

dest="$work/bench/bus/dest.pkd"
fail=0
while IFS= read -r line; do
    line=${line%$'\r'}
    if ! grep -qxF -- "$line" <(tr -d '\r' < "$dest"); then
        echo "destination lacks: $line" >&2
        fail=1
    fi
done < "$work/image.pkf"
[ "$fail" -eq 0 ] || { echo "--- destination file:" >&2; cat "$dest" >&2; exit 1; }
