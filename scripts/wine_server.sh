#!/usr/bin/env bash
# Starts or stops a Wine server that stays up for a whole test or bench run in a prefix. Debian's wineserver wrapper
# starts the server with -p0, so it begins to shut down the moment no program runs: a program that starts in that
# moment (the next test's, a few milliseconds later) is accepted and then cut off as the server exits, and fails with
# "wine client error:0: recvmsg: Connection reset by peer". A persistent server never shuts down on its own.
# Usage: wine_server.sh start PREFIX   makes the prefix if needed (scripts/wine_prefix.sh), then starts the server
#        wine_server.sh stop PREFIX    ends the server and every program still running in the prefix
set -euo pipefail
action=$1
prefix=$2
server=/usr/lib/wine/wineserver64
export WINEDEBUG=-all
case $action in
  start)
    bash "$(dirname "$0")/wine_prefix.sh" "$prefix"
    export WINEPREFIX
    WINEPREFIX=$(cd "$prefix" && pwd)
    # A server left by an earlier run, persistent or shutting down, would keep its own lifetime: end it first.
    "$server" -k >/dev/null 2>&1 || true
    "$server" -w
    # Its output is not the caller's: ctest would wait for a pipe the server keeps open.
    if ! "$server" -p </dev/null >/dev/null 2>&1; then
      echo "wine_server.sh: the Wine server for $prefix did not start" >&2
      exit 1
    fi
    ;;
  stop)
    [ -d "$prefix" ] || exit 0
    export WINEPREFIX
    WINEPREFIX=$(cd "$prefix" && pwd)
    "$server" -k >/dev/null 2>&1 || true
    "$server" -w
    ;;
  *)
    echo "usage: wine_server.sh start|stop PREFIX" >&2
    exit 2
    ;;
esac
