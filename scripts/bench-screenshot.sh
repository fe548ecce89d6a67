#!/usr/bin/env bash
# The README's picture of a copy with the Bench window: the window program on
# a fresh demo bench under Xvfb, one copy made and the next one waited for.
#   scripts/bench-screenshot.sh [BUILD-BIN-FOLDER] [OUT.png]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$top/build/default/bin}
out=${2:-$top/docs/bench-copy.png}
# A scratch folder in $work, and background processes in pids, gone at exit.
# shellcheck source=../tests/support/scratch.sh
source "$top/tests/support/scratch.sh"
export DUPLICON_BENCH=$work/bench DUPLICON_USER_SETTINGS=$work/user.reg DUPLICON_MACHINE_SETTINGS=$work/machine.reg DUPLICON_RECORD=$work/record.sqlite3
# Port 1 of the demo bench, the one the port dialog offers, so the picture
# shows no port dialog.
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Korvane\\Duplicon\\3.10]\r\n"PortType"=dword:00000001\r\n"PortNum"=dword:00000001\r\n"Top"=dword:00000000\r\n"Left"=dword:00000000\r\n' >"$DUPLICON_USER_SETTINGS"

"$bin/duplicon-cli" read --out "$work/master.pkf" --port 1:1 --quiet
mv "$DUPLICON_BENCH/bus/PK04-source.pkd" "$DUPLICON_BENCH/spare/"

Xvfb -displayfd 3 -screen 0 1360x560x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/wm.log" 2>&1 &
pids+=($!)
sleep 1
"$bin/duplicon" "$work/master.pkf" >"$work/duplicon.log" 2>&1 &
pids+=($!)
main=
for _ in $(seq 300); do
    main=$(xdotool search --name "simulated Strandnet bus, no hardware" 2>/dev/null | head -n1 || true)
    [ -n "$main" ] && xdotool search --name "^Bench" >/dev/null 2>&1 && break
    sleep 0.1
done
[ -n "$main" ] || { echo "no main window: $(cat "$work/duplicon.log")" >&2; exit 1; }
sleep 1
# Side by side, whatever place the window manager chose.
xdotool windowmove "$main" 0 30
xdotool windowmove "$(xdotool search --name "^Bench" | head -n1)" 620 30
sleep 0.5
key() { xdotool windowactivate --sync "$main" key --clearmodifiers "$@"; sleep 0.5; }
key ctrl+Tab ctrl+Tab   # the Destination tab
key alt+p               # Write Destination Pucklet
mv "$DUPLICON_BENCH/spare/PK0A-blank.pkd" "$DUPLICON_BENCH/bus/"
# "Copy Complete!" comes as a box; it is answered as an operator would.
box=
for _ in $(seq 150); do
    box=$(xdotool search --onlyvisible --name "^Duplicon$" 2>/dev/null | head -n1 || true)
    [ -n "$box" ] && break
    sleep 0.1
done
sleep 1
xdotool windowactivate --sync "$box" key Return
sleep 0.5
mv "$DUPLICON_BENCH/bus/PK0A-blank.pkd" "$DUPLICON_BENCH/spare/"
key alt+p               # the next copy
sleep 1.5
import -window root "$out"
echo "screenshot: $out"
