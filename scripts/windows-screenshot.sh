#!/usr/bin/env bash
# The README's picture of the Windows window program: duplicon.exe (the
# mingw32 build, the one users install, under the 32-bit Wine; a mingw64
# folder's under the 64-bit one) on Xvfb, in a Wine desktop of its own so the
# frame is Windows' own, with a master image loaded on the demo bench and
# its pages shown on the Source tab.
#   scripts/windows-screenshot.sh [MINGW-BIN-FOLDER] [OUT.png]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$top/build/mingw32/bin}
out=${2:-$top/docs/windows-main.png}
linux_bin=${DUPLICON_LINUX_BIN:-$top/build/default/bin}
[ -f "$bin/duplicon.exe" ] || { echo "$bin/duplicon.exe is missing: build the mingw32 preset with scripts/qt-mingw.sh i686 done" >&2; exit 1; }
for tool in Xvfb xwininfo xdotool import; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/deps.sh windows installs it" >&2; exit 1; }
done
work=$(mktemp -d)
pids=()
export DUPLICON_WINEPREFIX=$work/wine
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    WINEPREFIX=$DUPLICON_WINEPREFIX timeout 30 /usr/lib/wine/wineserver64 -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
win() { "$top/scripts/wine-run.sh" "$@"; }

# The demo bench and a master image read from it (the file formats are the
# same on both systems).
export DUPLICON_BENCH=$work/bench
DUPLICON_USER_SETTINGS=$work/user.reg DUPLICON_MACHINE_SETTINGS=$work/machine.reg \
    "$linux_bin/duplicon-cli" read --out "$work/master.pkf" --port 1:0 --quiet

# The display first: the prefix is made for it (without one it would get
# Wine's null graphics driver).
Xvfb -displayfd 3 -screen 0 720x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
export DUPLICON_WINE_DISPLAY=":$(head -n1 "$work/display")"
key='HKCU\Software\Korvane\Duplicon\3.10'
win reg add "$key" /v PortType /t REG_DWORD /d 1 /f >/dev/null
win reg add "$key" /v PortNum /t REG_DWORD /d 0 /f >/dev/null
win reg add "$key" /v BenchWindowShown /t REG_DWORD /d 1 /f >/dev/null
win reg add "$key" /v Top /t REG_DWORD /d 20 /f >/dev/null
win reg add "$key" /v Left /t REG_DWORD /d 20 /f >/dev/null

# The desktop is the 64-bit Wine's own, a 32-bit program started from it
# runs under the 32-bit Wine by itself.
"$top/scripts/wine-run.sh" explorer /desktop=Duplicon,720x600 "$bin/duplicon.exe" "$work/master.pkf" >"$work/duplicon.log" 2>&1 &
pids+=($!)
found=
for _ in $(seq 600); do
    if DISPLAY=$DUPLICON_WINE_DISPLAY xwininfo -root -tree 2>/dev/null | grep -q "simulated Strandnet bus"; then found=1; break; fi
    sleep 0.1
done
[ -n "$found" ] || { echo "no main window: $(cat "$work/duplicon.log")" >&2; exit 1; }
sleep 3
# The Source tab, where the image's pages are: a click where the window's
# fixed layout, at the place stored above, puts that tab.
DISPLAY=$DUPLICON_WINE_DISPLAY xdotool mousemove 158 132 click 1
sleep 2
DISPLAY=$DUPLICON_WINE_DISPLAY import -window root "$out"
echo "screenshot: $out"
