#!/usr/bin/env bash
# The real Windows program under Wine at 100 % and 200 % (the prefix's LogPixels at 96, then 192): its client area
# takes 512x320 pixels, then twice as many, with the picture and the text drawn at that size, the large-image
# question for a dropped picture grows with it (screenshots kept, its caption among them), and Escape still ends it
# with status 0. The prefix is put back to 96 DPI at the end, for the tests after this one.
# Usage: windows_dpi_test.sh PROGRAM_EXE STAGE_DIR XDND_DROP SHOT_DIR WINE_PREFIX WINE_LOADER
set -uo pipefail
program=$1 stage=$2 xdnd_drop=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../test_support/windows_session.sh"
w_session_begin mirelo_win_dpi "$5" "$6" "$shots"

# Wine 8 takes the DPI from the user's desktop settings when a program starts.
set_dpi() {
  "$wine_loader" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
    fail "LogPixels could not be set to $1"
}
put_back() {
  set_dpi 96
  w_session_end
}
trap put_back EXIT

# The window's place and size on the screen.
client_of_window() {
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$window")"
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
}

# Wine 8 gives every program the DPI, aware or not; Windows stretches an unaware one as a bitmap. The manifest
# that declares the awareness is checked in the program itself.
grep -aq '<dpiAwareness[^>]*>PerMonitorV2, PerMonitor<' "$program" && grep -aq '<dpiAware[^>]*>true/pm<' "$program" ||
  fail "the program carries no manifest declaring per-monitor DPI awareness"
grep -aq '<longPathAware[^>]*>true<' "$program" || fail "the program's manifest lost longPathAware"

w_lay_out_start "$program" "$stage"
# 600x600: past the large-image warning's 512x512 (a PNG header is all the size check reads).
large=$work/large.png
convert -size 600x600 xc:'#3060a0' "$large" || fail "the large picture could not be made"
# The question box: the program's window named as its caption (警告 in Japanese, the language at the start).
question_box() {
  local X Y WIDTH HEIGHT SCREEN
  box=$(xdotool search --onlyvisible --name '^警告$' 2>/dev/null | head -n 1)
  [ -n "$box" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$box")"
  box_x=$X box_y=$Y box_w=$WIDTH box_h=$HEIGHT
}
declare -A width=() height=() box_height=()
for dpi in 96 192; do
  set_dpi "$dpi"
  w_start
  w_wait_window
  xdotool mousemove 0 0
  sleep 0.5
  client_of_window
  width[$dpi]=$win_w height[$dpi]=$win_h
  w_screenshot "window_${dpi}dpi"
  frame=$(((win_w - 512 * dpi / 96) / 2))
  # The bottom 320 rows of the client area at 100 %, as many of their pixels as they take at this DPI.
  rows=$((320 * dpi / 96)) cols=$((512 * dpi / 96))
  import -window root -crop "${cols}x${rows}+$((win_x + frame))+$((win_y + win_h - frame - rows))" \
    "$work/client_$dpi.png" 2>/dev/null
  [ -z "$shots" ] || cp "$work/client_$dpi.png" "$shots/client_${dpi}dpi.png"
  echo "ok: at $dpi DPI the window is ${win_w}x$win_h"
  said=$("$xdnd_drop" "$window" $((win_w / 2)) $((win_h - 160)) "$large" 2>&1) || fail "the drop failed: $said"
  w_wait_for 100 question_box || fail "no large-image question at $dpi DPI"
  sleep 0.5
  question_box
  box_height[$dpi]=$box_h
  w_screenshot "question_${dpi}dpi" "${box_w}x$box_h+$box_x+$box_y"
  # No, by its mnemonic: the box has no close button.
  xdotool mousemove "$((box_x + box_w / 2))" "$((box_y + box_h / 2))"
  sleep 0.2
  xdotool key n
  w_wait_for 50 eval '! question_box' || fail "the question stayed after No at $dpi DPI"
  echo "ok: at $dpi DPI the question is ${box_w}x$box_h"
  w_press_escape
  w_wait_exit 20
  [ -n "$status" ] || fail "the program did not end after Escape at $dpi DPI"
  [ "$status" -eq 0 ] || fail "exit status $status after Escape at $dpi DPI"
done

# Twice the client area, give or take the frame and a bar that may wrap differently.
[ $((width[192] - width[96])) -ge 500 ] && [ $((width[192] - width[96])) -le 540 ] ||
  fail "at 192 DPI the window is ${width[192]} wide, at 96 ${width[96]}: the client area did not double"
[ $((height[192] - height[96])) -ge 310 ] ||
  fail "at 192 DPI the window is ${height[192]} high, at 96 ${height[96]}: the client area did not double"
[ $((box_height[192] * 10)) -ge $((box_height[96] * 17)) ] ||
  fail "at 192 DPI the question is ${box_height[192]} high, at 96 ${box_height[96]}: it did not grow with the DPI"
echo "PASS: screenshots in $shots"
