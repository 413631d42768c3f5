#!/usr/bin/env bash
# The Windows part of the test command: builds the 64-bit and the 32-bit program (the 32-bit one only compiles:
# these machines cannot run 32-bit code), makes one fresh Wine prefix for this run, and runs the 64-bit tests under
# Wine (/usr/lib/wine/wine64 through scripts/wine_loader.sh; /usr/bin/wine would try the 32-bit loader first).
# Usage: scripts/windows_test.sh [CTEST_ARGUMENT...]   With arguments (e.g. -R windows_program --repeat
#        until-fail:5) only the 64-bit program is built and ctest runs with them, in the same fresh prefix and display.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)

echo "== Windows builds (mingw-w64: x86_64, and i686 compiled only)"
bash scripts/windows_build.sh
[ $# -gt 0 ] || bash scripts/windows_build.sh i686

echo "== Windows tests under Wine"
# One X display for the whole run, before Wine starts anything: Wine starts its desktop process on the display of
# the prefix's first program, and windows of every later program go there, so a test that brought its own display
# later could open none. -noreset keeps the server up between clients. 1280x1024 holds the window at 200 %.
x_work=$(mktemp -d /tmp/windows_test_XXXXXX)
. test_support/x_display.sh
xvfb_pid=""
trap 'xvfb_stop; rm -rf "$x_work"' EXIT
xvfb_start "$x_work" 1280x1024 || { echo "Xvfb did not start: $(cat "$x_work/xvfb.log")" >&2; exit 1; }
export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all
# A server still up in an earlier run's prefix would outlive its folder: it is ended before the folder goes.
bash scripts/wine_server.sh stop "$WINEPREFIX"
rm -rf "$WINEPREFIX"
export MIRELO_WINEPREFIX=$WINEPREFIX  # the kit's tests use this prefix too
# The prefix, with Japanese fonts linked behind Wine's own as on a Japanese-capable Windows, and one server for the
# whole run: each Windows program then starts in a fraction of a second. Ended on any exit.
bash scripts/wine_server.sh start "$WINEPREFIX" >/dev/null
trap 'bash scripts/wine_server.sh stop "$WINEPREFIX"; xvfb_stop; rm -rf "$x_work"' EXIT
# One test at a time: they share the prefix and its server, which a test's own clean-up may end.
(cd build-windows && ctest --output-on-failure -j1 "$@")
echo "== Windows part took $(( $(date +%s) - start )) s"
