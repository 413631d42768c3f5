#!/usr/bin/env bash
# Runs the window benchmarks under a private Xvfb: the program and a bare Qt window, side by side.
# Usage: bash bench/window/run.sh [build dir]   (default: build)
set -euo pipefail
build=$(readlink -f "${1:-build}")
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

"$bench/window_bench" "bare Qt window" "$work/start" any 5 "$bench/bare_window/bare_window"
"$bench/window_bench" "Qt window with menus" "$work/start" content 5 "$bench/bare_window/bare_window" menus
"$bench/window_bench" "mirelo_win_tandrup" "$work/start" content 5 "$build/stage/mirelo_win_tandrup"
