#!/usr/bin/env bash
# The window's own processor time while a conversion runs and after the batch, under a private Xvfb, with a
# stand-in up-scaler that works for 12 s: once printing a progress line every 0.3 s (as the shipped one does),
# once printing nothing (the moving bar). The file is picked in the dialog through xdotool.
# Usage: bash bench/window/batch_cpu.sh [build dir]   (default: build)
set -euo pipefail
build=$(readlink -f "${1:-build}")
fail() { echo "$*"; x_program_said; exit 1; }
. "$(dirname "$0")/../../test_support/x_session.sh"
x_session_begin mirelo_batch_bench

x_lay_out_start "$build/stage"
pics=$work/pics
mkdir -p "$pics"
cat >"$start/mirelo-converter/mirelo-converter_x64" <<'EOF'
#!/bin/sh
while [ $# -gt 0 ]; do case "$1" in -i) in=$2; shift ;; -o) out=$2; shift ;; esac; shift; done
i=0
while [ $i -lt 40 ]; do
  case "$in" in *silent*) ;; *) echo "progress $i 40" ;; esac
  sleep 0.3
  i=$((i + 1))
done
printf done > "$out"
EOF
chmod +x "$start/mirelo-converter/mirelo-converter_x64"
one_pixel_png=$(cd "$(dirname "$0")/../.." && pwd)/test_support/one_pixel.png
cp "$one_pixel_png" "$pics/progress.png"
cp "$one_pixel_png" "$pics/silent.png"

x_start_display
program=$build/stage/mirelo_win_tandrup
x_start_program
sleep 0.5

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
# Percent of one core over $1 seconds.
sample() {
  local before after
  before=$(cpu_ticks)
  sleep "$1"
  after=$(cpu_ticks)
  awk -v t="$((after - before))" -v hz="$ticks" -v s="$1" 'BEGIN { printf "%.1f %%", 100 * t / hz / s }'
}
# Picks $pics/$1 through File > Open: the dialog's file name field is near its top.
pick() {
  xdotool mousemove --window "$window" 12 "$bar_y" click 1
  sleep 0.5
  xdotool key Down Return
  x_await_other_window 50 || fail "no file dialog came for $1"
  x_point_into "$other" 40
  xdotool type --delay 5 "$pics/$1"
  xdotool key Return
  sleep 1
  xdotool mousemove --window "$window" 256 200
  sleep 1
}
done_file() { x_wait_for 200 grep -qs 'done' "$pics/$1" || fail "no $1 was written within 20 s"; }

echo "window processor time, percent of one core"
echo "  idle before any work:            $(sample 5)"
pick progress.png
echo "  a job printing progress lines:   $(sample 6)"
done_file "progress(scale)(x2.0).png"
pick silent.png
echo "  a job printing nothing (moving): $(sample 6)"
done_file "silent(scale)(x2.0).png"
sleep 6   # the summary goes
echo "  idle after the batch:            $(sample 5)"
