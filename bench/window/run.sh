#!/usr/bin/env bash
# Runs the window benchmarks under a private Xvfb: the program beside a Qt window with the same menus and a
# bare Qt window, launched in turn; then where the program's start-up goes.
# Usage: bash bench/window/run.sh [build dir] [rounds]   (default: build, 15; each round launches each program once)
set -euo pipefail
build=$(readlink -f "${1:-build}")
rounds=${2:-15}
bench=$build/bench/window
work=$(mktemp -d /tmp/mirelo_bench_XXXXXX)
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# A copy of the start directory, so that the runs' settings never touch the build's.
mkdir -p "$work/start"
cp "$build/stage/spldat" "$build/stage/font" "$work/start/"
[ -d "$build/stage/mirelo-converter" ] && cp -r "$build/stage/mirelo-converter" "$work/start/"

# -br: a black root window, so the probe sees exactly when a window paints. -noreset: otherwise the server
# resets each time the last program of a run leaves, and the next one may connect in the middle of it.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -br -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
unset QT_QPA_PLATFORM

"$bench/window_bench" "$work/start" "$rounds" "Qt window with menus|content|$bench/bare_window/bare_window|menus" \
  "mirelo_win_tandrup|content|$build/stage/mirelo_win_tandrup" "bare Qt window|any|$bench/bare_window/bare_window"
if [ -x "$bench/startup_breakdown" ]; then "$bench/startup_breakdown" "$work/start" "$rounds"; fi
