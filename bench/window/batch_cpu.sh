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

start=$work/start pics=$work/pics
mkdir -p "$start/mirelo-converter" "$pics"
cp "$build/stage/spldat" "$build/stage/font" "$start/"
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

(cd "$start" && exec "$build/stage/mirelo_win_tandrup") >"$app_log" 2>&1 &
app_pid=$!
x_wait_window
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
other_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do [ "$w" != "$window" ] && echo "$w" && return 0; done
  return 1
}
pick() {
  xdotool mousemove --window "$window" 12 9 click 1
  sleep 0.5
  xdotool key Down Return
  local dialog=""
  for _ in $(seq 50); do dialog=$(other_window) && break; sleep 0.1; done
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  xdotool mousemove "$((X + WIDTH / 2))" "$((Y + 40))"
  sleep 0.2
  xdotool type --delay 5 "$pics/$1"
  xdotool key Return
  sleep 1
  xdotool mousemove --window "$window" 256 200
  sleep 1
}
done_file() { for _ in $(seq 200); do grep -qs done "$pics/$1" && return 0; sleep 0.1; done; return 1; }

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
