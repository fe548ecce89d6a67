#!/usr/bin/env bash
# Builds Duplicon and starts it. Where no Ovrik driver is installed it runs on
# the stand-in driver with its simulated bus (the default bench is created in
# the user's data folder on first use).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target duplicon duplicon-simbus duplicon-cli
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Duplicon on a virtual X display (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 1024x768x24" build/default/bin/duplicon "$@"
fi
exec build/default/bin/duplicon "$@"
