#!/bin/sh
# Checks the shipped VAREVIR.EXE without running it: a 32-bit (PE32, i386)
# Windows GUI program, large-address-aware, that needs no DLL beyond those
# every Windows has.
# usage: check-shipped-exe.sh VAREVIR.EXE     (OBJDUMP overrides the objdump)
set -eu
exe=$1
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
headers=$("$objdump" -p "$exe")
status=0

expect() {
  if ! printf '%s\n' "$headers" | grep -Eq "$1"; then
    echo "$exe: $2" >&2
    status=1
  fi
}

expect 'file format pei-i386$' "not a 32-bit x86 Windows executable"
expect '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)$' "not PE32"
expect '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)$' "not a GUI program"
expect '^[[:space:]]+large address aware$' "not large-address-aware"

# Windows' own DLLs; msvcrt.dll is the system's C library, there since
# Windows 95. A MinGW runtime DLL here would have to travel with the program.
allowed='^(kernel32|user32|gdi32|comctl32|shell32|ole32|advapi32|msvcrt)\.dll$'
dlls=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || { echo "$exe: no imports found" >&2; status=1; }
for dll in $dlls; do
  if ! printf '%s\n' "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
    echo "$exe: imports $dll, which Windows does not ship" >&2
    status=1
  fi
done

[ $status -eq 0 ] && echo "$exe: PE32 i386, GUI, large-address-aware; imports $(echo $dlls)"
exit $status
