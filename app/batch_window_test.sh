#!/usr/bin/env bash
# A batch in a real X window under Xvfb, with a slow stand-in up-scaler that prints progress: files picked in the
# dialog through xdotool, the window drawing on behind the dialog, a menu opened while a job runs, Cancel ending
# the child and the queue without a partial file, a failure in the log while the next job runs, Escape during a
# run ending the program with 0 within 3 s.
# Usage: batch_window_test.sh <program> <stage dir> <stand-in up-scaler> [screenshot folder]
set -uo pipefail
program=$1 stage=$2 stand_in=$3 shots=${4:-}


. "$(dirname "$0")/../test_support/x_session.sh"
x_skip_without Xvfb xdotool
x_session_begin mirelo_batch
fail() {
  echo "FAIL: $*"
  x_program_said 20
  [ -f "$work/start/mirelo_win_tandrup.log" ] && sed 's/^/  log: /' "$work/start/mirelo_win_tandrup.log"
  exit 1
}

x_lay_out_start "$stage" "$stand_in"
pics=$work/pics
mkdir -p "$pics"
# The stand-in's orders: "slow" in the name takes two minutes, longer than any loaded machine needs for the steps that
# must happen while it runs (slow runs are always cancelled or ended by Escape); "quiet" prints no progress,
# "fail" fails after a moment; each writes part of its output first, as the shipped one does, to a hidden temporary
# file named by its process id beside the output, so a cancelled run leaves a partial file for the program to remove.
cat >"$start/mirelo-converter/orders" <<'EOF'
working-temp
when slow
steps 400 300
when quiet
sleep 2400
when fail
sleep 600
stderr reading the picture
stderr unsupported colour type 9
exit 3
otherwise
steps 8 300
EOF

# Small pictures (no large-image question), named so that the dialog's order is the order wanted.
one_pixel_png=$(cd "$(dirname "$0")/.." && pwd)/test_support/one_pixel.png
picture() { cp "$one_pixel_png" "$pics/$1"; }
for name in 1_slow_first.png 2_slow_second.png 3_slow_third.png 4_fail_broken_scan.png \
  "5_a rather long file name from the holiday in the mountains, taken with the old camera.png" 6_quiet_last.png \
  7_slow_escape.png; do
  picture "$name"
done
x_start_display

x_start_program

# Opens the File menu with the mouse; the keyboard then walks its live items (greyed ones are skipped).
open_file_menu() {
  xdotool mousemove --window "$window" 12 "$bar_y" click 1
  x_wait_for 30 x_other_window >/dev/null
}
close_menus() {
  xdotool key Escape
  x_wait_for 20 x_no_other_window
}

# Picks files of the pictures folder through the File menu's first item and the dialog, typed as a person would.
pick_files() {
  open_file_menu || fail "the File menu did not open"
  xdotool key Down Return
  x_await_other_window 50 || fail "the file dialog did not open"
  sleep 0.5
  x_point_into "$other" 40
  xdotool type --delay 5 "$pics/"
  xdotool key Return
  sleep 0.5
  local quoted="" name
  for name in "$@"; do quoted+="\"$name\" "; done
  xdotool type --delay 5 "$quoted"
  xdotool key Return
  x_wait_for 50 x_no_other_window || fail "the file dialog stayed open"
  xdotool mousemove --window "$window" 256 "$((bar_h + 80))"
}

# --- 1. A menu opens during a run; Cancel ends the child and the queue and leaves no partial file ---
pick_files 1_slow_first.png 2_slow_second.png 3_slow_third.png
x_wait_for 150 x_calls_at_least 1 || fail "no job started after the pick"
sleep 1.5
x_screenshot ja_progress
# The file dialog holds the frame loop; the window behind it must go on showing the run (time and bar).
open_file_menu || fail "the File menu did not open while a job ran"
xdotool key Down Return
x_await_other_window 50 || fail "the file dialog did not open during a run"
xdotool windowmove "$other" 0 "$((win_y + win_h + 20))"
sleep 0.5
xwd -silent -id "$window" >"$work/behind_1.xwd"
sleep 1.2
xwd -silent -id "$window" >"$work/behind_2.xwd"
x_screenshot ja_progress_behind_dialog
cmp -s "$work/behind_1.xwd" "$work/behind_2.xwd" && fail "the window stood still behind the open file dialog"
# Keys go to the window under the pointer (no window manager), so the pointer goes to the dialog for Escape.
x_point_into "$other" 40
xdotool key Escape
x_wait_for 30 x_no_other_window || fail "the file dialog did not close on Escape"
kill -0 "$app_pid" 2>/dev/null || fail "the Escape that closed the file dialog ended the program"
[ "$(x_lines_in "$calls")" -eq 1 ] || fail "the dialog's Escape queued something: $(cat "$calls")"
xdotool mousemove --window "$window" 256 "$((bar_h + 80))"
echo "ok: the window kept drawing the run behind the open file dialog"
open_file_menu || fail "the File menu did not open while a job ran"
sleep 0.3
x_screenshot ja_menu_during_run
xdotool key Down Down Return   # the select item, then Cancel conversions
cancelled=$(date +%s%N)
first_output="$pics/1_slow_first(scale)(x2.0).png"
# No process left whose command line names the stand-in (the bracket keeps grep from finding itself).
child_gone() { ! grep -qs -- "${start}/mirelo-converte[r]/" /proc/[0-9]*/cmdline; }
# The run's temporary file, whatever its process id: a hidden name ending in .part.
no_temporary_file() { ! ls -A "$pics" | grep -q '\.part$'; }
partial_gone() { [ ! -e "$first_output" ] && no_temporary_file; }
x_wait_for 30 partial_gone || fail "the partial output of the cancelled run is still there"
x_wait_for 30 child_gone || fail "the up-scaler still runs after Cancel"
took=$((($(date +%s%N) - cancelled) / 1000000))
[ "$took" -lt 3000 ] || fail "Cancel took $took ms"
sleep 1
[ "$(x_lines_in "$calls")" -eq 1 ] || fail "jobs ran after Cancel: $(cat "$calls")"
x_screenshot ja_cancelled
echo "ok: menu opened during a run; Cancel ended the child and the queue in $took ms, no partial file"

# --- 2. A failure lands in the log and the next job runs ---
sleep 5   # the summary of the cancelled batch goes away
pick_files 4_fail_broken_scan.png "5_a rather long file name from the holiday in the mountains, taken with the old camera.png"
log=$start/mirelo_win_tandrup.log
has_failure_line() { [ -f "$log" ] && grep -q "4_fail_broken_scan.png"$'\t'"unsupported colour type 9" "$log"; }
x_wait_for 150 has_failure_line || fail "the failure is not in the log"
sleep 1.2
x_screenshot ja_failure
second_done() { grep -q png "$pics/5_a rather long file name from the holiday in the mountains, taken with the old camera(scale)(x2.0).png" 2>/dev/null; }
x_wait_for 300 second_done || fail "the job after the failure did not finish"
sleep 0.5
x_screenshot ja_summary
echo "ok: the failure is in the log and the next job ran"

# --- 3. The same in English: progress, a moving bar for an up-scaler without progress lines, summary ---
sleep 5
# Language is the seventh menu; its second item is English. Opened by sweeping the bar from the right end.
for x in $(seq $((win_w - 10)) -10 200); do
  xdotool mousemove --window "$window" "$x" "$bar_y" click 1
  sleep 0.2
  w=$(x_other_window) || continue
  eval "$(xdotool getwindowgeometry --shell "$w")"
  xdotool key Down Down Return
  break
done
x_wait_for 20 x_no_other_window
sleep 0.5
pick_files 4_fail_broken_scan.png "5_a rather long file name from the holiday in the mountains, taken with the old camera.png" 6_quiet_last.png
x_wait_for 150 has_failure_line
sleep 1.5
x_screenshot en_failure
quiet_started() { grep -q quiet "$calls"; }
x_wait_for 300 quiet_started || fail "the third job of the English batch did not start"
sleep 1
x_screenshot en_moving_bar
quiet_done() { grep -q png "$pics/6_quiet_last(scale)(x2.0).png" 2>/dev/null; }
x_wait_for 300 quiet_done || fail "the job without progress lines did not finish"
sleep 0.5
x_screenshot en_summary
[ "$(grep -c "4_fail_broken_scan.png" "$log")" -eq 2 ] || fail "each failure is not one line of the log"

# --- 4. Escape during a run ends the program with 0 within 3 s, the partial file removed ---
sleep 5
pick_files 7_slow_escape.png
escape_started() { grep -q escape "$calls"; }
x_wait_for 150 escape_started || fail "the last job did not start"
sleep 1
x_screenshot en_progress
pressed=$(date +%s%N)
x_press_escape 0.2
x_wait_exit 5
took=$((($(date +%s%N) - pressed) / 1000000))
[ -n "$status" ] || fail "the program did not end after Escape during a run"
[ "$status" -eq 0 ] || fail "exit status $status after Escape during a run"
[ "$took" -lt 3000 ] || fail "Escape during a run took $took ms to end the program"
[ ! -e "$pics/7_slow_escape(scale)(x2.0).png" ] && no_temporary_file ||
  fail "the partial output of the run ended by Escape is still there"
[ -f "$start/option.bini" ] || fail "option.bini was not written"
echo "ok: Escape during a run ended the program with 0 in $took ms, no partial file, settings saved"
echo "PASS"
