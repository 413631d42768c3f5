#!/usr/bin/env bash
# Runs a Windows test program under Wine in the build's prefix, quietly, and exits with its status. Its output
# goes through files: Wine starts its own service processes when a session begins, and those would inherit the
# caller's pipes and keep the caller (ctest) waiting long after the program ended.
# Usage: wine64.sh PREFIX LOADER PROGRAM [ARGUMENT...]   (LOADER: scripts/wine_loader.sh)
set -u
export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
loader=$2
shift 2
out=$(mktemp) err=$(mktemp)
"$loader" "$@" >"$out" 2>"$err" </dev/null
status=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit "$status"
