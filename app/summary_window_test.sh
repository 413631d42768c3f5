#!/usr/bin/env bash
# A batch's outcome in a real X window under Xvfb, in both languages, with a stand-in up-scaler that takes about a
# second a picture: the whole batch's progress while it runs, and the summary of a batch that went well, of one
# whose large pictures were declined, and of one with failures, which stays on the picture until the next click.
# Every step runs to the end and the problems are told together, so that the screenshots are all taken.
# Usage: summary_window_test.sh <program> <stage dir> <stand-in up-scaler> <xdnd_drop> [screenshot folder]
set -uo pipefail
program=$1 stage=$2 stand_in=$3 xdnd_drop=$4 shots=${5:-}

[ -x "$xdnd_drop" ] || { echo "SKIP: no $xdnd_drop"; exit 77; }

. "$(dirname "$0")/../test_support/x_session.sh"
x_skip_without Xvfb xdotool xwd
x_session_begin mirelo_summary
fail() {
  echo "FAIL: $*"
  x_program_said 20
  exit 1
}
problems=()
problem() { echo "PROBLEM: $*"; problems+=("$*"); }

x_lay_out_start "$stage" "$stand_in"
pics=$work/pictures
mkdir -p "$pics"
# The stand-in's orders: it names its processor as the shipped up-scaler does, then four progress steps of a
# quarter of a second, then the output; a name with "cut" fails as the shipped up-scaler does on a picture cut
# short: the kind of failure on its own line, then its message.
cat >"$start/mirelo-converter/orders" <<'EOF'
stderr device: processor, Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz, 4 threads
when cut
sleep 300
fail damaged the file is cut short
otherwise
steps 4 250
EOF

one_pixel_png=$(cd "$(dirname "$0")/.." && pwd)/test_support/one_pixel.png
small() { cp "$one_pixel_png" "$pics/$1"; }
# 600 by 600 grey: past 512 by 512, so the large-image question covers it.
large() { { printf 'P5\n600 600\n255\n'; head -c 360000 /dev/zero; } >"$pics/$1"; }

x_start_display
x_start_program

# The window's pixels, to compare one moment with another.
dump() { xwd -silent -id "$window" >"$work/$1.xwd"; }
same() { cmp -s "$work/$1.xwd" "$work/$2.xwd"; }

# No frame changes for a second: the last job's end has reached the picture.
settled() {
  dump settle_a
  sleep 1
  dump settle_b
  same settle_a settle_b
}
drop() {
  local said
  said=$("$xdnd_drop" "$window" 256 $((bar_h + 200)) "$@" 2>&1) || fail "the drop failed: $said"
}
# A click on the picture, away from the area's text.
click_picture() {
  xdotool mousemove --window "$window" 256 $((bar_h + 300)) click 1
  sleep 0.6
}
# The outputs of the named pictures, beside them.
outputs_there() {
  local name
  for name in "$@"; do [ -e "$pics/${name%.*}(scale)(x2.0).png" ] || return 1; done
}

# A summary that stays: still there well after five seconds, and gone after a click on the picture.
check_summary_stays() {  # check_summary_stays <label>
  dump "$1_summary"
  sleep 6.5
  dump "$1_summary_later"
  same "$1_summary_later" idle && problem "$1: the summary went by itself within 6.5 s"
  same "$1_summary_later" "$1_summary" || problem "$1: the summary changed by itself"
  click_picture
  dump "$1_after_click"
  same "$1_after_click" idle || problem "$1: a click on the picture left the summary"
}

run_batches() {  # run_batches <ja|en>
  local lang=$1
  # --- a batch that goes well: four pictures, the whole batch's progress, then its summary ---
  local names=("$lang"_1.png "$lang"_2.png "$lang"_3.png "$lang"_4.png) name
  for name in "${names[@]}"; do small "$name"; done
  local before
  before=$(x_lines_in "$calls")
  drop "${names[@]/#/$pics/}"
  x_wait_for 200 x_calls_at_least $((before + 3)) || fail "$lang: the third job did not start"
  sleep 0.6
  x_screenshot "${lang}_progress"
  x_wait_for 200 outputs_there "${names[@]}" || fail "$lang: the batch did not finish"
  x_wait_for 50 settled
  x_screenshot "${lang}_summary_converted"
  check_summary_stays "${lang}_converted"

  # --- two small pictures and two large ones, the large ones declined ---
  small "${lang}_small_a.png"
  small "${lang}_small_b.png"
  large "${lang}_large_a.pgm"
  large "${lang}_large_b.pgm"
  drop "$pics/${lang}_small_a.png" "$pics/${lang}_large_a.pgm" "$pics/${lang}_small_b.png" "$pics/${lang}_large_b.pgm"
  x_await_other_window 100 || fail "$lang: no large-image question"
  sleep 0.3
  x_point_into "$other"
  xdotool key Escape   # the question's No
  x_wait_for 50 x_no_other_window || fail "$lang: the question stayed open"
  xdotool mousemove --window "$window" 256 $((bar_h + 300))
  x_wait_for 200 outputs_there "${lang}_small_a.png" "${lang}_small_b.png" || fail "$lang: the small pictures were not converted"
  [ ! -e "$pics/${lang}_large_a(scale)(x2.0).png" ] || problem "$lang: a declined picture was converted"
  x_wait_for 50 settled
  x_screenshot "${lang}_summary_skipped"
  check_summary_stays "${lang}_skipped"

  # --- two pictures that convert and two that fail ---
  small "${lang}_cut_first.png"
  small "${lang}_fine_a.png"
  small "${lang}_cut_second.png"
  small "${lang}_fine_b.png"
  drop "$pics/${lang}_cut_first.png" "$pics/${lang}_fine_a.png" "$pics/${lang}_cut_second.png" "$pics/${lang}_fine_b.png"
  x_wait_for 200 outputs_there "${lang}_fine_a.png" "${lang}_fine_b.png" || fail "$lang: the batch with failures did not finish"
  x_wait_for 50 settled
  x_screenshot "${lang}_summary_failed"
  check_summary_stays "${lang}_failed"
}

xdotool mousemove --window "$window" 256 $((bar_h + 300))
sleep 0.5
dump idle
x_screenshot ja_idle
run_batches ja

# English: Language is the seventh menu, its second item English; found by sweeping the bar from the right end.
for x in $(seq $((win_w - 10)) -10 200); do
  xdotool mousemove --window "$window" "$x" "$bar_y" click 1
  sleep 0.2
  w=$(x_other_window) || continue
  xdotool key Down Down Return
  break
done
x_wait_for 20 x_no_other_window
xdotool mousemove --window "$window" 256 $((bar_h + 300))
sleep 0.8
dump idle
x_screenshot en_idle
run_batches en

xdotool mousemove --window "$window" 256 $((bar_h + 300))
x_press_escape 0.2
x_wait_exit 5
[ "${status:-x}" = 0 ] || problem "the program did not end with 0 after Escape (status '${status:-}')"
if [ "${#problems[@]}" -gt 0 ]; then
  echo "FAIL: ${#problems[@]} problems"
  printf '  %s\n' "${problems[@]}"
  exit 1
fi
echo "PASS"
