#!/usr/bin/env bash
# Checks that the stand-in DLL exports the fourteen driver functions and the
# bench functions of the window program under their plain names and nothing
# else: the program asks for the plain names, as the real driver exports
# them, and a 32-bit build would otherwise export decorated stdcall names
# (Get_Version@4) that no caller finds.
#   scripts/check-exports.sh DLL...
set -euo pipefail
want="Get_Version OvAccess OvBlockStream OvEndSession OvExtendedReadPage OvExtendedStartSession
OvGetTypeVersion OvNext OvProgramByte OvRom OvSetup OvStrongAccess OvTouchByte OvTouchReset
DupliconBenchFolder DupliconBenchList DupliconBenchPlug DupliconBenchPull DupliconBenchPlugPort DupliconBenchPorts DupliconBenchDelete
DupliconBenchPages DupliconBenchTypes DupliconBenchProposeRom DupliconBenchCreate DupliconBenchErrors DupliconBenchChanges"
want=$(tr ' ' '\n' <<<"$want" | sed '/^$/d' | sort)
status=0
for dll in "$@"; do
    # The 64-bit tools read both formats; each format's own tools read the table.
    case "$(x86_64-w64-mingw32-objdump -f "$dll" | sed -n 's/.*file format //p')" in
        pei-i386) objdump=i686-w64-mingw32-objdump ;;
        *) objdump=x86_64-w64-mingw32-objdump ;;
    esac
    # The name table: lines "[   n] Name" after "[Ordinal/Name Pointer] Table".
    got=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
    if [ "$got" = "$want" ]; then
        echo "$dll: the fourteen driver and twelve bench functions, plain names"
    else
        echo "$dll: exports differ from the plain names expected" >&2
        diff <(echo "$want") <(echo "$got") >&2 || true
        status=1
    fi
done
exit $status
