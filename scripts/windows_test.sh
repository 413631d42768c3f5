#!/usr/bin/env bash
# The Windows part of the test command: builds the 64-bit and the 32-bit program (the 32-bit one only compiles:
# these machines cannot run 32-bit code), makes one fresh Wine prefix for this run, and runs the 64-bit tests under
# Wine (/usr/lib/wine/wine64; /usr/bin/wine would try the 32-bit loader first).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)

echo "== Windows builds (mingw-w64: x86_64, and i686 compiled only)"
bash scripts/windows_build.sh
bash scripts/windows_build.sh i686

echo "== Windows tests under Wine"
export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all
# No Mono or Gecko: no test needs them, and fetching them would need the network.
export WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver64
"$wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
if [ -f platform/win32/wine_prefix.sh ]; then
  # The kit's prefix: Japanese fonts linked behind Wine's own, as on a Japanese-capable Windows.
  bash platform/win32/wine_prefix.sh "$WINEPREFIX" >/dev/null 2>&1
else
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
  "$wineserver" -w
fi
export MIRELO_WINEPREFIX=$WINEPREFIX  # the kit's tests use this prefix too
# One server for the whole run: each Windows program then starts in a fraction of a second. Ended on any exit.
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# One test at a time: they share the prefix and its server, which a test's own clean-up may end.
(cd build-windows && ctest --output-on-failure -j1)
echo "== Windows part took $(( $(date +%s) - start )) s"
