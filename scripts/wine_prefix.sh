#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in, once (about 11 s); later calls find it ready.
# Usage: bash scripts/wine_prefix.sh DIR
set -euo pipefail
prefix=$1
[ -f "$prefix/.ready" ] && exit 0
mkdir -p "$prefix"
# Console programs need no display; Wine's first start would otherwise offer to install Mono and Gecko.
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
WINEPREFIX=$prefix /usr/lib/wine/wineserver -w
touch "$prefix/.ready"
