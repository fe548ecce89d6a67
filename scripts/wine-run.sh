#!/usr/bin/env bash
# Runs a Windows program under Wine, in a Wine prefix of its own so that
# nothing touches the user's ~/.wine: $DUPLICON_WINEPREFIX when set, else one
# in the temporary folder, made on first use and reused. The prefix is a
# 64-bit one made by the 64-bit Wine, with the 32-bit Windows beside it where
# the 32-bit Wine is installed, as on 64-bit Windows: 64-bit programs run
# here, and so do 32-bit ones (scripts/wine32-run.sh). No display is looked
# for (console programs, and windows on Qt's offscreen platform), except the
# one DUPLICON_WINE_DISPLAY names.
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail

wine64=
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then wine64=$candidate; break; fi
done
[ -n "$wine64" ] || { echo "wine-run: no 64-bit Wine found (scripts/deps.sh windows installs it)" >&2; exit 127; }
wine=${DUPLICON_WINE:-$wine64}
wineserver=$(dirname "$wine64")/wineserver64
[ -x "$wineserver" ] || wineserver=wineserver

export WINEPREFIX=${DUPLICON_WINEPREFIX:-${TMPDIR:-/tmp}/duplicon-wine-wow64-$(id -u)}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export DISPLAY=${DUPLICON_WINE_DISPLAY:-}
unset WAYLAND_DISPLAY
# Wine reads the command line and file names with the Unix locale; UTF-8
# keeps names outside ASCII intact.
export LC_ALL=C.UTF-8
# Where the kernel cannot run 32-bit programs, QEMU runs the 32-bit Wine
# (scripts/deps.sh windows registers it). QEMU must set the 32-bit address
# space aside up front, else Wine cannot map its shared user data at
# 0x7ffe0000. Wine then probes for memory above 2 GB and reserves what it
# finds, which costs QEMU time in proportion to it: with the whole 4 GB, a
# program took two minutes to start, with 16 MB above 2 GB, five seconds.
# Programs that are not large-address-aware never use that memory anyway.
export QEMU_RESERVED_VA=${QEMU_RESERVED_VA:-0x81000000}

if [ ! -f "$WINEPREFIX/.duplicon-ready" ]; then
    # Tests run side by side: one of them sets the prefix up, the others wait.
    # A fresh prefix takes half a minute (the 32-bit part under QEMU);
    # bounded so a stuck boot cannot hang CI.
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.duplicon-ready" ]; then
            timeout 600 "$wine64" wineboot -i >/dev/null 2>&1 || true
            # Without a display, Wine's null graphics driver: otherwise each
            # program's first window waits on a desktop process that cannot
            # start, and the window is refused.
            if [ -z "${DUPLICON_WINE_DISPLAY:-}" ]; then
                DISPLAY= timeout 60 "$wine64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
            fi
            timeout 300 "$wineserver" -w 2>/dev/null || true
            ready=1
            [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] || ready=
            # With the 32-bit Wine installed, its half of the prefix too.
            if [ -x "$(dirname "$wine64")/wine" ] && [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
                ready=
            fi
            if [ -n "$ready" ]; then
                touch "$WINEPREFIX/.duplicon-ready"
            fi
        fi
    ) 9>"$WINEPREFIX.lock"
    [ -f "$WINEPREFIX/.duplicon-ready" ] || { echo "wine-run: could not set up $WINEPREFIX" >&2; exit 125; }
fi
exec "$wine" "$@"
