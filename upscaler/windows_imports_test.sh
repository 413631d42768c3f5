#!/usr/bin/env bash
# The Windows up-scaler starts on any Windows only if every DLL it imports ships with Windows itself: OpenCL in
# particular must stay loaded at run time (a machine without a GPU driver has no OpenCL.dll), and the static
# libraries must not pull in a MinGW runtime DLL.
# Usage: windows_imports_test.sh OBJDUMP PROGRAM.exe
set -euo pipefail
objdump=$1 program=$2
allowed=" kernel32.dll advapi32.dll msvcrt.dll "
imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || { echo "FAIL: $program lists no imported DLL at all; is it a Windows program?"; exit 1; }
status=0
for dll in $imports; do
  case "$allowed" in
    *" $dll "*) echo "ok: $dll" ;;
    *) echo "FAIL: $program imports $dll, which Windows does not ship"; status=1 ;;
  esac
done
exit $status
