#!/usr/bin/env bash
# The Windows program under Wine beside the Linux build, under a private Xvfb and a fresh Wine prefix: launch to
# first frame (window_bench's probe sees the blue header), idle processor time over 20 s (the program, and Wine's
# server which every Windows program talks to) and resident memory.
# Usage: bash bench/window/windows_wine.sh [linux build dir] [windows build dir] [rounds]
#        (defaults: build, build-windows, 9; needs scripts/windows_build.sh and the Linux build's window_bench)
set -euo pipefail
build=$(readlink -f "${1:-build}")
windows_build=$(readlink -f "${2:-build-windows}")
rounds=${3:-9}
here=$(cd "$(dirname "$0")" && pwd)
loader=$here/../../scripts/wine_loader.sh
work=$(mktemp -d /tmp/mirelo_wine_bench_XXXXXX)
. "$here/../../test_support/x_display.sh"
xvfb_pid=""
cleanup() {
  bash "$here/../../scripts/wine_server.sh" stop "$work/prefix"
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

# One start directory for both programs (each reads spldat and font from it).
mkdir -p "$work/windows/mirelo-converter"
cp "$build/stage/spldat" "$build/stage/font" "$work/windows/"
cp "$windows_build/stage/mirelo_win_tandrup.exe" "$work/windows/"

xvfb_start "$work" 1024x768 -br || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export WINEPREFIX=$work/prefix LC_ALL=C.UTF-8
echo "making a Wine prefix (about half a minute)..."
# The prefix, and one server for the whole run, as a desktop session keeps it.
bash "$here/../../scripts/wine_server.sh" start "$WINEPREFIX" >/dev/null 2>&1

"$build/bench/window/window_bench" "$work/windows" "$rounds" \
  "Linux (Qt)|content|$build/stage/mirelo_win_tandrup" \
  "Windows under Wine|content|$loader|$work/windows/mirelo_win_tandrup.exe" | grep -v -e 'idle CPU' -e 'resident'

# The server of our prefix: the wineserver process whose environment names it.
server_pid() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(cat "$p/comm" 2>/dev/null)" = wineserver64 ] || [ "$(cat "$p/comm" 2>/dev/null)" = wineserver ] || continue
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && { echo "${p#/proc/}"; return 0; }
  done
  return 1
}
ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_of() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
window_up() { xdotool search --onlyvisible --name '^mirelo_win_tandrup$' >/dev/null 2>&1; }

# Idle: the window open and nothing to do, 3 s to settle, then 20 s of processor time.
idle() {
  local name=$1 server=$2
  shift 2
  (cd "$work/windows" && exec "$@") >/dev/null 2>&1 &
  local pid=$! s
  for _ in $(seq 300); do window_up && break; sleep 0.1; done
  sleep 3
  local p0 s0=0 p1 s1=0 hz
  hz=$(getconf CLK_TCK)
  p0=$(ticks_of "$pid")
  [ -z "$server" ] || s0=$(ticks_of "$server")
  sleep 20
  p1=$(ticks_of "$pid")
  [ -z "$server" ] || s1=$(ticks_of "$server")
  awk -v n="$name" -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v hz="$hz" -v srv="$server" 'BEGIN {
    printf "%-20s idle CPU over 20 s: program %.2f %% of one core", n, 100 * p / hz / 20
    if (srv != "") printf ", wineserver %.2f %%", 100 * s / hz / 20
    printf "\n" }'
  local rss
  rss=$(rss_of "$pid")
  if [ -n "$server" ]; then
    printf '%-20s resident memory: program %d MiB, wineserver %d MiB\n' "$name" $((rss / 1024)) \
      $(($(rss_of "$server") / 1024))
  else
    printf '%-20s resident memory: program %d MiB\n' "$name" $((rss / 1024))
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  for _ in $(seq 100); do window_up || break; sleep 0.1; done
}
idle "Linux (Qt)" "" "$build/stage/mirelo_win_tandrup"
idle "Windows under Wine" "$(server_pid)" "$loader" "$work/windows/mirelo_win_tandrup.exe"
