#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine, in a Wine prefix of its own so
# that nothing touches the user's ~/.wine: $DUPLICON_WINEPREFIX when set,
# else a scratch prefix in the temporary folder, made on first use. No
# display is looked for (console programs, and windows on Qt's offscreen
# platform), except the one DUPLICON_WINE_DISPLAY names.
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail

wine=${DUPLICON_WINE:-}
if [ -z "$wine" ]; then
    for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
        if [ -n "$candidate" ] && [ -x "$candidate" ]; then wine=$candidate; break; fi
    done
fi
[ -n "$wine" ] || { echo "wine-run: no 64-bit Wine found (scripts/deps.sh windows installs it)" >&2; exit 127; }

export WINEPREFIX=${DUPLICON_WINEPREFIX:-${TMPDIR:-/tmp}/duplicon-wine-$(id -u)}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export DISPLAY=${DUPLICON_WINE_DISPLAY:-}
unset WAYLAND_DISPLAY
# Wine reads the command line and file names with the Unix locale; UTF-8
# keeps names outside ASCII intact.
export LC_ALL=C.UTF-8

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # Tests run side by side: one of them sets the prefix up, the others wait.
    # A fresh prefix takes a few seconds; bounded so a stuck boot cannot hang CI.
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            timeout 300 "$wine" wineboot -i >/dev/null 2>&1 || true
            # Without a display, Wine's null graphics driver: otherwise each
            # program's first window waits on a desktop process that cannot
            # start, and the window is refused.
            if [ -z "${DUPLICON_WINE_DISPLAY:-}" ]; then
                DISPLAY= timeout 60 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
            fi
            timeout 60 "${wine%64}server64" -w 2>/dev/null || timeout 60 wineserver -w 2>/dev/null || true
        fi
    ) 9>"$WINEPREFIX.lock"
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run: could not set up $WINEPREFIX" >&2; exit 125; }
fi
exec "$wine" "$@"
