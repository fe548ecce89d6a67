#!/usr/bin/env bash
# The Debian package as a technician's machine gets it: built by
# scripts/package.sh, checked by lintian and the desktop's validators, then
# unpacked into a fresh root and run from there with nothing set but HOME and
# PATH: duplicon-cli copies on the default bench it creates, and duplicon
# started as its menu entry says opens the port dialog (screenshot kept in
# build/artifacts/). Exits non-zero on the first failed check.
#   check.sh [PACKAGE.deb]    (without one, scripts/package.sh builds it)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
if [ $# -ge 1 ]; then
    deb=$(realpath "$1")
    scripts/deps.sh package
else
    scripts/package.sh
    deb=$(realpath build/package/duplicon_*.deb)
fi
artifacts=$top/build/artifacts
mkdir -p "$artifacts"

# shellcheck source=../support/scratch.sh
source "$top/tests/support/scratch.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "-- $*"; }

version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "duplicon_${version}_${arch}.deb" ] || fail "package file name $(basename "$deb")"
cmake_version=$(sed -nE 's/^project\(Duplicon VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[ "$version" = "$cmake_version" ] || fail "package version $version, CMake's $cmake_version"

step "lintian"
# Overrides, where there are any, travel in the package with their reasons.
lintian --fail-on error,warning --display-info "$deb" | tee "$work/lintian.txt"

step "contents"
root=$work/root
dpkg-deb -x "$deb" "$root"
for path in usr/bin/duplicon usr/bin/duplicon-cli usr/lib/duplicon/libduplicon-simbus.so \
    usr/share/applications/duplicon.desktop usr/share/mime/packages/duplicon.xml usr/share/metainfo/com.korvane.duplicon.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/duplicon.svg usr/share/man/man1/duplicon.1.gz \
    usr/share/man/man1/duplicon-cli.1.gz usr/share/bash-completion/completions/duplicon-cli \
    usr/share/doc/duplicon/copyright usr/share/doc/duplicon/changelog.gz; do
    [ -f "$root/$path" ] || fail "the package lacks /$path"
done
for size in 16 22 24 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x$size/apps/duplicon.png
    [ "$(identify -format '%wx%h' "$png")" = "${size}x$size" ] || fail "icon $png is not ${size}x$size"
    # The PNGs are rendered from the SVG and committed: they must still be
    # what the SVG draws.
    rsvg-convert -w "$size" -h "$size" "$top/packaging/icons/duplicon.svg" -o "$work/fresh.png"
    differing=$(compare -metric AE -fuzz 10% "$png" "$work/fresh.png" null: 2>&1 || true)
    [ "$differing" -le $((size * size / 50)) ] \
        || fail "icon ${size}x$size differs from the SVG in $differing pixels: run packaging/icons/render.sh"
done
for program in "$root"/usr/bin/* "$root"/usr/lib/duplicon/*.so; do
    if readelf -d "$program" | grep -qE 'RPATH|RUNPATH'; then fail "$program carries a library path"; fi
done

step "desktop entry, metainfo, manual pages"
desktop-file-validate "$root/usr/share/applications/duplicon.desktop"
# The desktop entry's type is the one the MIME package defines, for .pkf.
mime=$(sed -nE 's/^MimeType=([^;]*);$/\1/p' "$root/usr/share/applications/duplicon.desktop")
grep -q "<mime-type type=\"$mime\">" "$root/usr/share/mime/packages/duplicon.xml" \
    || fail "the desktop entry's MimeType $mime is not in the MIME package"
grep -q '<glob pattern="\*.pkf"/>' "$root/usr/share/mime/packages/duplicon.xml" || fail "no *.pkf glob"
if command -v xmllint >/dev/null; then xmllint --noout "$root/usr/share/mime/packages/duplicon.xml"; fi
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/com.korvane.duplicon.metainfo.xml"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/man-warnings.txt" \
        || fail "man cannot show $page"
    [ ! -s "$work/man-warnings.txt" ] || fail "$page: $(cat "$work/man-warnings.txt")"
done
# The command-line program's page carries the help of every command it has.
mapfile -t commands < <("$root/usr/bin/duplicon-cli" --help | awk '/^commands:/ { on = 1; next }
    on && /^$/ { exit } on && match($0, /^  [a-z][a-z0-9-]*/) { print substr($0, 3, RLENGTH - 2) }')
[ ${#commands[@]} -ge 4 ] || fail "duplicon-cli --help lists ${#commands[@]} commands"
zcat "$root/usr/share/man/man1/duplicon-cli.1.gz" > "$work/cli.1"
for command in "${commands[@]}"; do
    grep -qx ".SS $command" "$work/cli.1" || fail "the manual page lacks the command $command"
    first_option=$("$root/usr/bin/duplicon-cli" "$command" --help | grep -oE -- '--[a-z-]+' | head -1 || true)
    [ -z "$first_option" ] || grep -qF -- "${first_option//-/\\-}" "$work/cli.1" \
        || fail "the manual page lacks $first_option of $command"
done

step "one version everywhere"
[ "$(env -i "$root/usr/bin/duplicon-cli" --version)" = "duplicon-cli $version" ] || fail "duplicon-cli --version"
[ "$(env -i "$root/usr/bin/duplicon" --version)" = "duplicon $version" ] || fail "duplicon --version"
changelog_version=$(zcat "$root/usr/share/doc/duplicon/changelog.gz" | sed -nE '1s/^duplicon \(([^)]+)\).*/\1/p')
[ "$changelog_version" = "$version" ] \
    || fail "packaging/changelog's newest entry is $changelog_version, the package $version: add an entry"
grep -qF "<release version=\"$version\"" "$root/usr/share/metainfo/com.korvane.duplicon.metainfo.xml" \
    || fail "the metainfo names no release $version"
zcat "$root/usr/share/man/man1/duplicon.1.gz" | grep -q "^\.TH DUPLICON 1 .*\"Duplicon $version\"" \
    || fail "duplicon(1) is not of version $version"

step "dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed -E 's/\([^)]*\)//g; s/[|,]/\n/g; s/ //g' <<<"$depends")
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6 libssl3 qt6-qpa-plugins; do
    grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
# Each dependency must hold on this machine, which then stands for any
# Debian 12 machine the package is installed on.
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
    held=no
    IFS='|' read -ra choices <<<"$entry"
    for choice in "${choices[@]}"; do
        read -r name op want <<<"$(sed -E 's/[()]//g' <<<"$choice")"
        have=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null || true)
        [ -n "$have" ] || continue
        if [ -z "${op:-}" ] || dpkg --compare-versions "$have" "$op" "$want"; then held=yes; fi
    done
    [ "$held" = yes ] || fail "dependency not met here: $entry"
done
for program in "$root"/usr/bin/* "$root"/usr/lib/duplicon/*.so; do
    if ldd "$program" | grep -q "not found"; then fail "$program: $(ldd "$program" | grep 'not found')"; fi
done

step "duplicon-cli from the package on a fresh home"
home=$work/home
mkdir -p "$home"
run() { (cd "$work" && env -i HOME="$home" PATH="$root/usr/bin:/usr/bin:/bin" "$@"); }
ports=$(run duplicon-cli ports --port 1:0) || fail "ports exited $?: $ports"
grep -qi "simulated" <<<"$ports" || fail "ports did not name the simulated bus: $ports"
bench=$home/.local/share/duplicon/bench
[ -d "$bench/bus" ] && [ -d "$bench/spare" ] || fail "the default bench was not created in $bench"
run duplicon-cli read --out master.pkf --port 1:0 --wait 10 --quiet >"$work/read.txt" \
    || fail "read exited $?: $(cat "$work/read.txt")"
grep -q "^Page 000=" "$work/master.pkf" || fail "the image holds no page 0"
run duplicon-cli show master.pkf >"$work/show.txt" || fail "show exited $?"
grep -q "^Page  0" "$work/show.txt" || fail "show printed no row of page 0: $(head "$work/show.txt")"
blanks=("$bench"/spare/*blank*.pkd)
[ ${#blanks[@]} -ge 2 ] || fail "the demo bench has ${#blanks[@]} blank devices"
mv "${blanks[0]}" "${blanks[1]}" "$bench/bus/"
run duplicon-cli write master.pkf --port 1:0 --count 2 --log copies.csv --wait 10 --quiet \
    || fail "write exited $?"
# Exit status 0 says both copies succeeded; the log and the device files
# must say the same.
# The master, still on the bus, is passed over with a record of its own.
[ "$(grep -c ',verified,passed,' "$work/copies.csv")" -eq 2 ] || fail "the log holds no two copies: $(cat "$work/copies.csv")"
[ "$(tail -n +2 "$work/copies.csv" | grep -vc ',verified,passed,')" -eq "$(grep -c ',refused,not-run,source,' "$work/copies.csv")" ] \
    || fail "the log holds other lines than the copies and the master: $(cat "$work/copies.csv")"
for blank in "${blanks[@]:0:2}"; do
    device=$bench/bus/$(basename "$blank")
    rom=$(sed -nE 's/^ROM=([0-9A-F]{16}).*/\1/p' "$device")
    grep -q ",$rom," "$work/copies.csv" || fail "the log names no copy to $rom: $(cat "$work/copies.csv")"
    while IFS= read -r want; do
        want=${want%$'\r'}
        [[ $want == Page* ]] || continue
        grep -qxF -- "$want" <(tr -d '\r' <"$device") || fail "$(basename "$device") lacks: $want"
    done <"$work/master.pkf"
done

step "shell completion from the package"
bash "$top/tests/package/completion.sh" "$root/usr/share/bash-completion/completions/duplicon-cli" \
    "$root/usr/bin/duplicon-cli"

step "duplicon from its menu entry, on a fresh home"
rm -rf "$home" && mkdir -p "$home"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
display=":$(head -n1 "$work/display")"
DISPLAY=$display openbox --sm-disable >"$work/wm.log" 2>&1 &
pids+=($!)
# The menu starts the Exec line's program with its field codes left out.
exec_line=$(sed -nE 's/^Exec=//p' "$root/usr/share/applications/duplicon.desktop" | sed -E 's/ ?%[a-zA-Z]//g')
(cd "$work" && exec env -i HOME="$home" DISPLAY="$display" PATH="$root/usr/bin:/usr/bin:/bin" \
    $exec_line >"$work/duplicon.log" 2>&1) &
pids+=($!)
dialog=
for _ in $(seq 300); do
    dialog=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -m1 '"Strandnet Port Selection"' || true)
    [ -n "$dialog" ] && break
    kill -0 "${pids[-1]}" 2>/dev/null || fail "duplicon ended: $(cat "$work/duplicon.log")"
    sleep 0.1
done
[ -n "$dialog" ] || fail "no port dialog within 30 s: $(cat "$work/duplicon.log")"
sleep 1   # let it paint before the picture
DISPLAY=$display import -window root "$artifacts/package-port-dialog.png"
echo "screenshot: $artifacts/package-port-dialog.png"
# The desktop matches the running windows to the menu entry (and its icon)
# by their window class, the second word of WM_CLASS.
wm_class=$(sed -nE 's/^StartupWMClass=//p' "$root/usr/share/applications/duplicon.desktop")
classes=$(DISPLAY=$display xprop -id "$(awk '{print $1}' <<<"$dialog")" WM_CLASS)
[[ $classes == *", \"$wm_class\"" ]] || fail "the windows' class is not $wm_class: $classes"
grep -qi "simulated" <(DISPLAY=$display xwininfo -root -tree) || fail "the main window does not say simulated"
[ -d "$home/.local/share/duplicon/bench" ] || fail "duplicon created no default bench"

echo "package checks: all passed ($(basename "$deb"))"
