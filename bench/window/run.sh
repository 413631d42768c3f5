#!/usr/bin/env bash
# Runs the window benchmarks under a private Xvfb: the program beside a Qt window with the same menus and a
# bare Qt window, launched in turn; then where the program's start-up goes.
# Usage: bash bench/window/run.sh [build dir] [rounds]   (default: build, 15; each round launches each program once)
set -euo pipefail
build=$(readlink -f "${1:-build}")
rounds=${2:-15}
bench=$build/bench/window
work=$(mktemp -d /tmp/mirelo_bench_XXXXXX)
. "$(dirname "$0")/../../test_support/x_display.sh"
xvfb_pid=""
cleanup() { xvfb_stop; rm -rf "$work"; }
trap cleanup EXIT

# A copy of the start directory, so that the runs' settings never touch the build's.
mkdir -p "$work/start"
cp "$build/stage/spldat" "$build/stage/font" "$work/start/"
[ -d "$build/stage/mirelo-converter" ] && cp -r "$build/stage/mirelo-converter" "$work/start/"

# -br: a black root window, so the probe sees exactly when a window paints.
xvfb_start "$work" 1024x768 -br || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }

"$bench/window_bench" "$work/start" "$rounds" "Qt window with menus|content|$bench/bare_window/bare_window|menus" \
  "mirelo_win_tandrup|content|$build/stage/mirelo_win_tandrup" "bare Qt window|any|$bench/bare_window/bare_window"
if [ -x "$bench/startup_breakdown" ]; then "$bench/startup_breakdown" "$work/start" "$rounds"; fi
