#!/usr/bin/env bash
# The main window in the middle of a copy, with its progress bar and the
# session's list of devices, on a 1366x768 screen at 1x, or at 2x on a
# 2732x1536 screen (QT_SCALE_FACTOR=2), under Xvfb with a window manager.
#   scripts/session-screenshot.sh SCALE [BUILD-BIN-FOLDER] [OUT.png]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scale=${1:-1}
bin=${2:-$top/build/default/bin}
out=${3:-$top/docs/main-copy-${scale}x.png}
# A scratch folder in $work, and background processes in pids, gone at exit.
# shellcheck source=../tests/support/scratch.sh
source "$top/tests/support/scratch.sh"
export DUPLICON_BENCH=$work/bench DUPLICON_USER_SETTINGS=$work/user.reg DUPLICON_MACHINE_SETTINGS=$work/machine.reg DUPLICON_RECORD=$work/record.sqlite3
# Port 1 of the serial type, the one the port dialog offers; the Bench window
# already met, so the picture is of the main window alone.
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Korvane\\Duplicon\\3.10]\r\n"PortType"=dword:00000001\r\n"PortNum"=dword:00000001\r\n"Top"=dword:00000000\r\n"Left"=dword:00000000\r\n"BenchWindowShown"=dword:00000001\r\n' >"$DUPLICON_USER_SETTINGS"

"$bin/duplicon-cli" read --out "$work/master.pkf" --port 1:1 --quiet
mv "$DUPLICON_BENCH/bus/PK04-source.pkd" "$DUPLICON_BENCH/spare/"
# A device that holds another image, refused as too small, and a slow copy so
# the picture catches it in the middle.
width=$((1366 * scale)) height=$((768 * scale))
Xvfb -displayfd 3 -screen 0 ${width}x${height}x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/wm.log" 2>&1 &
pids+=($!)
sleep 1
QT_SCALE_FACTOR=$scale "$bin/duplicon" "$work/master.pkf" >"$work/duplicon.log" 2>&1 &
pids+=($!)
main=
for _ in $(seq 300); do
    main=$(xdotool search --name "simulated Strandnet bus, no hardware" 2>/dev/null | head -n1 || true)
    [ -n "$main" ] && break
    sleep 0.1
done
[ -n "$main" ] || { echo "no main window: $(cat "$work/duplicon.log")" >&2; exit 1; }
sleep 1
xdotool windowmove "$main" 0 $((24 * scale))
sleep 0.5
key() { xdotool windowactivate --sync "$main" key --clearmodifiers "$@"; sleep 0.5; }
answer() {
    local box=
    for _ in $(seq 150); do
        box=$(xdotool search --onlyvisible --name "^Duplicon$" 2>/dev/null | head -n1 || true)
        [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] || { echo "no message box came" >&2; exit 1; }
    sleep 0.5
    xdotool windowactivate --sync "$box" key Return
    sleep 0.8
}
key ctrl+Tab ctrl+Tab   # the Destination tab
key alt+p               # Write Destination Pucklet
# A copy, then a device too small for the image, refused.
mv "$DUPLICON_BENCH/spare/PK0A-blank.pkd" "$DUPLICON_BENCH/bus/"
answer                  # Copy Complete!
mv "$DUPLICON_BENCH/bus/PK0A-blank.pkd" "$DUPLICON_BENCH/spare/"
key alt+p
mv "$DUPLICON_BENCH/spare/PK14-blank.pkd" "$DUPLICON_BENCH/bus/"
answer                  # not the necessary pages
mv "$DUPLICON_BENCH/bus/PK14-blank.pkd" "$DUPLICON_BENCH/spare/"
# The next blank, caught in the middle: noise on its reads slows the copy.
printf 'FAULT=noise 3 7\n' >>"$DUPLICON_BENCH/spare/PK1A-blank.pkd"
mv "$DUPLICON_BENCH/spare/PK1A-blank.pkd" "$DUPLICON_BENCH/bus/"
sleep 0.6
# SHOW_SOURCE=1: the Source tab instead, with its legend and the image named.
if [ "${SHOW_SOURCE:-0}" = 1 ]; then xdotool key ctrl+shift+Tab; sleep 0.5; fi
import -window root -crop "$((640 * scale))x$((560 * scale))+0+0" "$out"
echo "screenshot: $out"
