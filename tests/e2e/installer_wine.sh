#!/usr/bin/env bash
# The Windows installer as a user meets it, in a scratch Wine prefix of its
# own (a 64-bit Windows with its 32-bit half): made from the programs just
# built (scripts/package-windows.sh), installed silently, the installed
# programs run, then uninstalled silently.
#  - The files in Program Files (the 32-bit one for the 32-bit build), the
#    Start-menu entries, the uninstall entry and the .pkf association.
#  - The installed duplicon-cli on the stand-in: ports, and a copy on the
#    user's default bench, its row in the user's production record read back
#    with history.
#  - The stand-in installed under the real driver's name, OVFS32.DLL, in the
#    system folder where the driver's installer puts it: duplicon-cli and
#    duplicon.exe (shown on a display of our own) load it, take it for a real
#    driver, and the window program writes a device through it unattended.
#  - The silent uninstall leaves nothing of ours but the user's settings,
#    bench and record, and leaves OVFS32.DLL alone.
#  - Another folder with /D=.
# Only for a Windows build run under Wine.
set -euo pipefail
bin="$1"
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ -n "${DUPLICON_EMULATOR:-}" ] || { echo "a Windows build under Wine only (no emulator given)" >&2; exit 1; }
[ -f "$bin/duplicon.exe" ] || { echo "$bin/duplicon.exe is missing" >&2; exit 1; }
# shellcheck source=../support/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/scratch.sh"
# shellcheck source=../support/image_pages.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/image_pages.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "-- $*"; }
# The record in the user's data folder is the one looked at, not one the
# caller's environment names.
unset DUPLICON_RECORD

export DUPLICON_WINEPREFIX="$work/prefix"
wineserver=/usr/lib/wine/wineserver64
# Every process in the prefix gone: the uninstaller runs on from a copy of
# itself after the one started has ended.
settle() { WINEPREFIX=$DUPLICON_WINEPREFIX timeout 120 "$wineserver" -w || fail "Wine did not settle"; }
trap 'WINEPREFIX=$DUPLICON_WINEPREFIX timeout 30 "$wineserver" -k 2>/dev/null || true; cleanup' EXIT

case "$(file -b "$bin/duplicon.exe")" in
    "PE32+ executable (GUI) x86-64"*) arch=win64 triple=x86_64 ;;
    "PE32 executable (GUI) Intel 80386"*) arch=win32 triple=i686 ;;
    *) fail "duplicon.exe is no Windows window program: $(file -b "$bin/duplicon.exe")" ;;
esac
version=$(sed -n 's/^project(Duplicon VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")

step "making the $arch installer"
DUPLICON_DIST="$work/dist" "$top/scripts/package-windows.sh" "$arch" "$(dirname "$bin")" >"$work/package.log" 2>&1 ||
    { cat "$work/package.log" >&2; fail "scripts/package-windows.sh"; }
setup="$work/dist/duplicon-$version-$arch-setup.exe"
[ -f "$setup" ] || fail "no $setup: $(cat "$work/package.log")"

# A display of our own, before the prefix is made, so that Wine shows windows
# on it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "no X server: $(cat "$work/xvfb.log")"
export DUPLICON_WINE_DISPLAY=":$(head -n1 "$work/display")"

run() { timeout 300 "$DUPLICON_EMULATOR" "$@"; }
# The registry as the programs see it: a 32-bit installer's keys of the
# machine are in the 32-bit view.
if [ "$arch" = win32 ]; then view=/reg:32; else view=/reg:64; fi
reg() { timeout 120 "$top/scripts/wine-run.sh" reg "$@" 2>/dev/null | tr -d '\r'; }
# File classes are one for both views, as on Windows.
has_key() { reg query "$1" "$view" >/dev/null; }
has_class() { reg query "$1" >/dev/null; }
value() { reg query "$1" /v "$2" "$view" | sed -n "s/^ *$2 *REG_[A-Z]* *//p"; }
class_value() { reg query "$1" /ve | sed -n "s/^ *(Default) *REG_[A-Z]* *//p"; }

drive_c="$DUPLICON_WINEPREFIX/drive_c"
if [ "$arch" = win32 ]; then
    program_files="Program Files (x86)" system=syswow64
else
    program_files="Program Files" system=system32
fi
folder="$drive_c/$program_files/Duplicon"
folder_win="C:\\$program_files\\Duplicon"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Duplicon"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Duplicon'
settings_key='HKCU\Software\Korvane\Duplicon\3.10'

# --- install -----------------------------------------------------------------
step "silent install"
run "$setup" /S || fail "the installer exited $?"
settle
for f in duplicon.exe duplicon-cli.exe duplicon-simbus.dll duplicon-prompt.cmd README-Windows.txt uninstall.exe; do
    [ -f "$folder/$f" ] || fail "$folder_win\\$f was not installed"
done
[ -z "$(find "$drive_c" -iname ovfs32.dll)" ] || fail "an OVFS32.DLL was installed: $(find "$drive_c" -iname ovfs32.dll)"

# What Windows and Explorer read from the programs.
want_kind="PE32 executable (GUI) Intel 80386"
[ "$arch" = win64 ] && want_kind="PE32+ executable (GUI) x86-64"
[[ "$(file -b "$folder/duplicon.exe")" == "$want_kind"* ]] || fail "installed duplicon.exe: $(file -b "$folder/duplicon.exe")"
for program in duplicon duplicon-cli; do
    # The resource types: the first level of the resource tree.
    types=$("$triple-w64-mingw32-objdump" -p "$folder/$program.exe" | sed -n 's/^[0-9a-f]*   Entry: ID: \(0x[0-9a-f]*\),.*/\1/p')
    # RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST
    for type in 0x000003 0x00000e 0x000010 0x000018; do
        grep -qx "$type" <<<"$types" || fail "$program.exe lacks resource type $type: $types"
    done
    texts=$(strings -el "$folder/$program.exe")
    for text in Korvane Duplicon "$version" "$program.exe"; do
        grep -qxF "$text" <<<"$texts" || fail "$program.exe's version information lacks $text"
    done
    texts=$(strings "$folder/$program.exe")
    grep -qF '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitor</dpiAwareness>' <<<"$texts" ||
        fail "$program.exe's manifest declares no DPI awareness"
done

step "Start menu, uninstall entry, .pkf association"
for link in "Duplicon" "Duplicon command prompt" "Duplicon README" "Uninstall Duplicon"; do
    [ -f "$menu/$link.lnk" ] || fail "no Start-menu entry $link"
done
grep -qF "$folder_win\\duplicon.exe" <<<"$(strings -el "$menu/Duplicon.lnk")" || fail "the Duplicon entry does not start duplicon.exe"
prompt=$(strings -el "$menu/Duplicon command prompt.lnk")
grep -q 'cmd\.exe$' <<<"$prompt" && grep -qF "/k \"$folder_win\\duplicon-prompt.cmd\"" <<<"$prompt" ||
    fail "the command prompt entry: $prompt"
[ "$(value "$uninstall_key" DisplayName)" = "Duplicon $version" ] || fail "uninstall entry's name: $(reg query "$uninstall_key" "$view")"
[ "$(value "$uninstall_key" Publisher)" = Korvane ] || fail "uninstall entry's publisher"
[ "$(value "$uninstall_key" UninstallString)" = "\"$folder_win\\uninstall.exe\"" ] || fail "uninstall command: $(value "$uninstall_key" UninstallString)"
[ "$(value "$uninstall_key" QuietUninstallString)" = "\"$folder_win\\uninstall.exe\" /S" ] || fail "quiet uninstall command"
[ "$(class_value 'HKLM\Software\Classes\.pkf')" = Duplicon.Image ] || fail ".pkf is not Duplicon's: $(reg query 'HKLM\Software\Classes\.pkf')"
[ "$(class_value 'HKLM\Software\Classes\Duplicon.Image\shell\open\command')" = "\"$folder_win\\duplicon.exe\" \"%1\"" ] ||
    fail "a .pkf does not open in duplicon.exe: $(reg query 'HKLM\Software\Classes\Duplicon.Image\shell\open\command')"

# --- the installed programs on the stand-in -----------------------------------
step "installed duplicon-cli: ports and a copy on the default bench"
cd "$work"
out=$(run "$folder/duplicon-cli.exe" ports --port 1:0 | tr -d '\r') || fail "ports exited $?: $out"
grep -qxF "Driver: $folder_win\\duplicon-simbus.dll (simulated Strandnet bus, no hardware)" <<<"$out" ||
    fail "ports did not load the installed stand-in: $out"
grep -q "^Port 1:0 verified" <<<"$out" || fail "ports did not verify port 1:0: $out"
# The user's bench, made with the demo set on this first use.
bench=$(find "$drive_c/users" -path '*/AppData/Local/Duplicon/bench' -type d | head -n1)
[ -n "$bench" ] && [ -f "$bench/bus/PK04-source.pkd" ] || fail "no default bench with the demo source: $bench"
run "$folder/duplicon-cli.exe" read --out "Mästerbild.pkf" --port 1:0 --wait 10 --quiet >/dev/null || fail "read exited $?"
mv "$bench/spare/PK0A-blank.pkd" "$bench/bus/"
run "$folder/duplicon-cli.exe" write "Mästerbild.pkf" --port 1:0 --count 1 --log copies.csv --wait 10 --quiet >/dev/null ||
    fail "write exited $?: $(cat copies.csv 2>/dev/null)"
grep -q ',PK0A,[0-9]*,[0-9]*,verified,passed,,' <<<"$(tr -d '\r' <copies.csv)" || fail "the copy's log: $(cat copies.csv)"
grep -v '^SOURCE ROM=' "Mästerbild.pkf" >pages.pkf
expect_image_in pages.pkf "$bench/bus/PK0A-blank.pkd"

step "installed duplicon-cli: the copy's row in the user's record, read back with history"
record=$(find "$drive_c/users" -path '*/AppData/Local/Duplicon/record.sqlite3' -type f | head -n1)
[ -n "$record" ] || fail "no production record in the user's data folder: $(find "$drive_c/users" -maxdepth 8 -path '*/Duplicon/*')"
rom=$(tr -d '\r' <copies.csv | grep ',PK0A,' | cut -d, -f5)
[ -n "$rom" ] || fail "no ROM of the copy in its log: $(cat copies.csv)"
out=$(run "$folder/duplicon-cli.exe" history "$rom" --csv | tr -d '\r') || fail "history exited $?: $out"
# The header, then the one row: the copy, verified, from the image read.
[ "$(tail -n +2 <<<"$out" | wc -l)" -eq 1 ] || fail "history of $rom is not one row: $out"
row=$(tail -n +2 <<<"$out")
[ "$(cut -d, -f2,5,6,9,10 <<<"$row")" = "write,$rom,PK0A,verified,passed" ] || fail "history of $rom: $out"
grep -qF "Mästerbild.pkf" <<<"$row" || fail "history of $rom does not name the image: $out"
echo "$out"

# --- the stand-in under the real driver's name ---------------------------------
step "the stand-in as OVFS32.DLL in the system folder ($system)"
cp "$folder/duplicon-simbus.dll" "$drive_c/windows/$system/OVFS32.DLL"
out=$(run "$folder/duplicon-cli.exe" ports --port 1:0 | tr -d '\r') || fail "ports with OVFS32.DLL exited $?: $out"
# A real driver is not announced; its version text is the stand-in's own.
grep -q "simulated Strandnet bus, no hardware" <<<"$out" && fail "OVFS32.DLL was not taken for the driver: $out"
grep -q "^Main Driver: Duplicon simulated Strandnet driver" <<<"$out" || fail "no driver version through OVFS32.DLL: $out"
grep -q "^Port 1:0 verified" <<<"$out" || fail "port 1:0 not verified through OVFS32.DLL: $out"
echo "$out"

# The window program, unattended, on a bench of its own: it waits for a
# destination, its title is looked at, then a blank is plugged and written.
mkdir -p "$work/bench/bus" "$work/bench/spare"
{ page 0 1; page 1 2; page 2 3; page 5 4; } >"$work/image.pkf"
reg add "$settings_key" /v PortType /t REG_DWORD /d 1 /f >/dev/null
reg add "$settings_key" /v PortNum /t REG_DWORD /d 0 /f >/dev/null
# On the display, not on Qt's offscreen platform that the test runner sets.
DUPLICON_BENCH="$work/bench" WINEDEBUG=-all,err+all timeout 600 env -u QT_QPA_PLATFORM "$DUPLICON_EMULATOR" \
    "$folder/duplicon.exe" "$work/image.pkf" AUTO >"$work/duplicon.log" 2>&1 &
app=$!
pids+=("$app")
titles() { DISPLAY=$DUPLICON_WINE_DISPLAY xwininfo -root -tree 2>/dev/null | grep -o '"Duplicon[^"]*"' | sort -u; }
# A 32-bit Qt program under QEMU starts slowly on a busy machine: five
# minutes at most. The window may be on the display a moment before its
# title names the image, so the wait is for a title beyond the program's
# name alone.
for _ in $(seq 3000); do
    titles | grep -qv '^"Duplicon"$' && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
shown=$(titles)
kill -0 "$app" 2>/dev/null || { cat "$work/duplicon.log" >&2; fail "duplicon.exe ended before a destination was plugged"; }
[ -n "$shown" ] || { cat "$work/duplicon.log" >&2; fail "no Duplicon window on the display"; }
echo "window titles: $shown"
# The program's name and the image in hand, and nothing that says simulated.
grep -qxF '"Duplicon - image.pkf"' <<<"$shown" || fail "the main window's title is not \"Duplicon - image.pkf\": $shown"
grep -q "simulated" <<<"$shown" && fail "the window says it is on the simulated bus: $shown"
printf 'ROM=4100000000BEEF0A\n' >"$work/bench/spare/dest.pkd"
mv "$work/bench/spare/dest.pkd" "$work/bench/bus/dest.pkd"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || { cat "$work/duplicon.log" >&2; fail "duplicon.exe AUTO through OVFS32.DLL exited $status"; }
expect_image_in "$work/image.pkf" "$work/bench/bus/dest.pkd"
settle

# --- uninstall -------------------------------------------------------------------
step "silent uninstall"
run "$folder/uninstall.exe" /S || fail "the uninstaller exited $?"
settle
[ ! -e "$folder" ] || fail "left in $folder_win: $(ls -A "$folder")"
[ ! -e "$menu" ] || fail "Start-menu entries left: $(ls -A "$menu")"
has_key "$uninstall_key" && fail "the uninstall entry is left"
has_class 'HKLM\Software\Classes\.pkf' && fail ".pkf is still associated"
has_class 'HKLM\Software\Classes\Duplicon.Image' && fail "the Duplicon.Image class is left"
# What the programs made in the user's profile is the user's.
left=$(find "$drive_c" -path "$drive_c/users" -prune -o -iname '*duplicon*' -print)
[ -z "$left" ] || fail "left behind: $left"
# The user's own, as the README promises, and the driver, which was never ours.
has_key "$settings_key" || fail "the user's settings were removed"
[ -f "$bench/bus/PK0A-blank.pkd" ] || fail "the user's bench was removed"
[ -f "$record" ] || fail "the user's production record was removed"
[ -f "$drive_c/windows/$system/OVFS32.DLL" ] || fail "the uninstaller removed OVFS32.DLL"
rm "$drive_c/windows/$system/OVFS32.DLL"

# --- another folder ----------------------------------------------------------------
step "silent install with /D="
# Typed at a command prompt as the installer wants it: /D= last and
# unquoted, spaces and all. (Handed over as an argument, Wine would quote it.)
run cmd /c "Z:${setup//\//\\} /S /D=C:\Duplicon Werkbank" || fail "the installer with /D= exited $?"
settle
other="$drive_c/Duplicon Werkbank"
[ -f "$other/duplicon.exe" ] && [ -f "$other/duplicon-cli.exe" ] || fail "nothing installed in C:\\Duplicon Werkbank"
[ ! -e "$folder" ] || fail "/D= installed into $folder_win as well"
[ "$(value "$uninstall_key" InstallLocation)" = 'C:\Duplicon Werkbank' ] || fail "InstallLocation: $(value "$uninstall_key" InstallLocation)"
[ "$(run "$other/duplicon-cli.exe" --version | tr -d '\r')" = "duplicon-cli $version" ] || fail "the program installed with /D="
run "$other/uninstall.exe" /S || fail "the uninstaller of C:\\Duplicon Werkbank exited $?"
settle
[ ! -e "$other" ] || fail "left in C:\\Duplicon Werkbank: $(ls -A "$other")"
has_key "$uninstall_key" && fail "the uninstall entry of C:\\Duplicon Werkbank is left"
echo "installer: installed, ran, found OVFS32.DLL, uninstalled cleanly, also with /D="
