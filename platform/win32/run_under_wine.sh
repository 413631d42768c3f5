#!/usr/bin/env bash
# Runs a Windows test program under Debian's 64-bit Wine in a private X display, and exits with its status.
# Usage: run_under_wine.sh PROGRAM.exe [ARGUMENT...]
# The Wine prefix is $WINEPREFIX when that names a made one (the test command makes one per run, shared by the
# Windows tests, with scripts/wine_prefix.sh), else a fresh one made here by scripts/wine_prefix.sh and removed at
# the end.
# Only wine64 is used (through scripts/wine_loader.sh): these machines run no 32-bit code, and /usr/bin/wine would
# try the 32-bit loader first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
shift

work=$(mktemp -d /tmp/wine_run_XXXXXX)
xvfb_pid=""
own_prefix=""
finish() {
  # A shared prefix's server serves other tests too; only our own one is ended.
  [ -n "$own_prefix" ] && WINEPREFIX=$own_prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [ -n "$own_prefix" ] && rm -rf "$own_prefix"
  rm -rf "$work"
}
trap finish EXIT

if [ -n "${WINEPREFIX:-}" ] && [ -f "$WINEPREFIX/system.reg" ]; then
  export WINEPREFIX
else
  own_prefix=$(mktemp -d /tmp/wine_prefix_XXXXXX)
  export WINEPREFIX=$own_prefix
  bash "$here/../../scripts/wine_prefix.sh" "$WINEPREFIX" >/dev/null
fi

# The display the run already has (the test command gives every Windows test one, since Wine's desktop process is
# started once per prefix on the display of the first program and serves all later ones). Without one, a private
# Xvfb: it picks a free display itself, and -noreset keeps it up when Wine's last client goes.
if [ -z "${DISPLAY:-}" ]; then
  . "$here/../../test_support/x_display.sh"
  xvfb_start "$work" || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
fi

# Through the loader's test mode: its output goes through files, for the service processes Wine starts with a
# prefix's first program would inherit our pipes and keep ctest waiting after the test has ended.
status=0
"$here/../../scripts/wine_loader.sh" --test "$WINEPREFIX" "$program" "$@" || status=$?
exit "$status"
