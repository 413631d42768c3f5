#!/usr/bin/env bash
# The one way the tests, the set-up and the benchmarks start a Windows program under Wine: Debian's 64-bit loader
# (/usr/bin/wine would try the 32-bit one first, which these machines cannot run), quiet, without Mono or Gecko, and
# with the address space laid out the same on every start.
# Usage: wine_loader.sh PROGRAM [ARGUMENT...]                 as /usr/lib/wine/wine64, in $WINEPREFIX
#        wine_loader.sh --test PREFIX PROGRAM [ARGUMENT...]   a test program in PREFIX, its output passed on
#                                                               through files, its exit status returned
#
# Debian's Wine has no preloader, and its loader is linked at 0x7d000000, so the kernel puts the loader's heap at a
# random place in the gigabyte above it. About one start in a few thousand, that heap covers 0x7ffe0000, the page
# Windows programs expect their shared user data at: Wine then prints "failed to map the shared user data" on a debug
# channel kept quiet here and exits with status 1 before the program runs. Without address randomisation
# (setarch -R) the heap starts right after the loader, far below that page. Processes the Windows program starts
# inherit the setting, and this environment.
set -u
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and a prefix's first start would offer to fetch them from the network.
# The caller's own overrides (a test's opencl=n) come after these.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
loader=(setarch "$(uname -m)" -R /usr/lib/wine/wine64)
[ "${1:-}" = --test ] || exec "${loader[@]}" "$@"

# A test program's output goes through files: Wine starts its own service processes when a session begins, and
# those would inherit the caller's pipes and keep the caller (ctest) waiting long after the program ended.
export WINEPREFIX=$2
shift 2
out=$(mktemp) err=$(mktemp)
"${loader[@]}" "$@" >"$out" 2>"$err" </dev/null
status=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit "$status"
