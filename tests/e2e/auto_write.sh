#!/usr/bin/env bash
# As a technician would: a bench with a blank destination, a port stored in
# the settings, then "duplicon image.pkf AUTO". The window must start
# minimised (on a real X server with a window manager, which is what decides
# whether a window is iconic) and wait for a destination; once the device is
# plugged it is written unattended and the program ends with status 0. The
# destination's device file must then hold the image's pages.
set -euo pipefail
bin="$1"
# shellcheck source=../support/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/scratch.sh"
# shellcheck source=../support/image_pages.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/image_pages.sh"

for tool in Xvfb openbox xprop; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps.sh" >&2; exit 1; }
done

# Polls `condition` every 0.1 s for at most `seconds`; fails with `what`.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local tries=$((seconds * 10))
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || { echo "timed out waiting for $what" >&2; return 1; }
        sleep 0.1
    done
}

mkdir -p "$work/bench/bus" "$work/bench/spare"
# Blank 64-page read/write device (family 0x0A), not yet on the bus.
printf 'ROM=4100000000BEEF0A\n' > "$work/bench/spare/dest.pkd"

{ page 0 1; page 1 2; page 2 3; page 5 4; } > "$work/image.pkf"

cat > "$work/user.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Korvane\Duplicon\3.10]
"PortType"=dword:00000001
"PortNum"=dword:00000000
REG

# A display of our own: Xvfb picks a free number and writes it to us.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 20 "the X server" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/wm.log" 2>&1 &
pids+=($!)
wait_for 20 "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'

export DUPLICON_BENCH="$work/bench"
export DUPLICON_USER_SETTINGS="$work/user.reg"
export DUPLICON_RECORD="$work/record.sqlite3"
export DUPLICON_MACHINE_SETTINGS="$work/machine.reg"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work"

"$bin/duplicon" "$work/image.pkf" AUTO >"$work/duplicon.log" 2>&1 &
app=$!
pids+=("$app")

# The program's main window: the managed window whose title is the
# program's (the display is ours alone), once the window manager has given
# it a state.
main_window() {
    local list w
    list=$(xprop -root _NET_CLIENT_LIST 2>/dev/null) || return 1
    for w in $(echo "${list#*#}" | tr ',' ' '); do
        xprop -id "$w" -notype WM_NAME 2>/dev/null | grep -q '= "Duplicon' || continue
        xprop -id "$w" WM_STATE 2>/dev/null | grep -q "window state:" || continue
        echo "$w" > "$work/window"
        return 0
    done
    return 1
}
wait_for 30 "the main window" main_window
state=$(xprop -id "$(cat "$work/window")" WM_STATE | sed -n 's/.*window state: *//p')
if [ "$state" != "Iconic" ]; then
    echo "the window started in state '$state', not minimised (Iconic)" >&2
    exit 1
fi
kill -0 "$app" 2>/dev/null || { echo "duplicon ended before a destination was plugged" >&2; exit 1; }

# Plug the destination; the program writes it and ends by itself.
mv "$work/bench/spare/dest.pkd" "$work/bench/bus/dest.pkd"
wait_for 60 "duplicon to end after writing" sh -c "! kill -0 $app 2>/dev/null"
status=0
wait "$app" || status=$?
if [ "$status" -ne 0 ]; then
    echo "duplicon exited with status $status" >&2
    cat "$work/duplicon.log" >&2
    exit 1
fi

expect_image_in "$work/image.pkf" "$work/bench/bus/dest.pkd"
