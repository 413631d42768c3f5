#!/usr/bin/env bash
# Where the real Windows program may keep its files, under Wine: an installed copy whose folder for the user's files
# (%LOCALAPPDATA%\mirelo_win_tandrup) cannot be made, as a file of that name is in the way, says so in a box and ends
# without writing anything into the folder it was started from; a portable copy in a start folder too long for the
# up-scaler to be started from (its path, the folder plus \mirelo-converter\mirelo-converter_x64.exe, passes 259
# characters) refuses each drop on the picture and in the log, starts nothing, and still ends with Escape; at the
# longest folder that fits, the drop reaches the up-scaler. Screenshots kept.
# Usage: windows_start_test.sh PROGRAM_EXE STAGE_DIR STAND_IN_EXE XDND_DROP SHOT_DIR WINE_PREFIX WINE_LOADER
set -uo pipefail
program=$1 stage=$2 stand_in=$3 xdnd_drop=$4 shots=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../test_support/windows_session.sh"
w_session_begin mirelo_win_start "$6" "$7" "$shots"

# --- 1. An installed copy whose user folder is a file ---
user_dir=$wine_prefix/drive_c/users/${USER:-$(id -un)}/AppData/Local/mirelo_win_tandrup
[ -d "$(dirname "$user_dir")" ] || user_dir=$(find "$wine_prefix/drive_c/users" -maxdepth 4 -path '*/AppData/Local' | head -n 1)/mirelo_win_tandrup
kept_user_dir=$work/kept_user_dir
# The prefix is the whole test run's: its user folder goes back as it was, whatever happens here.
put_back_user_dir() {
  [ -f "$user_dir" ] && rm -f "$user_dir"
  [ -e "$kept_user_dir" ] && mv "$kept_user_dir" "$user_dir"
  w_session_end
}
trap put_back_user_dir EXIT
[ -e "$user_dir" ] && mv "$user_dir" "$kept_user_dir"
echo "a file in the way" >"$user_dir"
w_lay_out_start "$program" "$stage"
echo "This copy was installed." >"$start/installed.txt"
started_in=$work/started_in
mkdir -p "$started_in"
(cd "$started_in" && exec "$wine_loader" "$start/mirelo_win_tandrup.exe") >>"$app_log" 2>&1 </dev/null &
app_pid=$!
# The box carries the program's name as its caption, as the window would; the window is far larger.
box_shown() {
  local w X Y WIDTH HEIGHT SCREEN
  for w in $(xdotool search --onlyvisible --name '^mirelo_win_tandrup$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    [ "${HEIGHT:-0}" -gt 340 ] && [ "${WIDTH:-0}" -ge 512 ] && { echo "window"; return 0; }
    [ "${WIDTH:-1}" -gt 1 ] && { echo "box $w $X $Y $WIDTH $HEIGHT"; return 0; }
  done
  return 1
}
w_wait_for 600 box_shown >/dev/null || fail "nothing appeared within 60 s"
sleep 0.5
read -r what box_window X Y WIDTH HEIGHT <<<"$(box_shown)"
[ "$what" = box ] || fail "the program opened its window although it has no folder for the user's files"
w_screenshot user_folder_is_a_file "${WIDTH}x$HEIGHT+$X+$Y"
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
sleep 0.2
xdotool key Return
w_wait_exit 20
[ -n "$status" ] || fail "the program still runs after the box was answered"
[ "$status" -eq 1 ] || fail "the program that could not start ended with status $status"
[ -z "$(ls -A "$started_in")" ] || fail "files were written where the program was started from: $(ls -A "$started_in")"
[ "$(cat "$user_dir")" = "a file in the way" ] || fail "the file in the user folder's place was changed"
echo "ok: the user folder is a file: a box (${WIDTH}x$HEIGHT), status 1, nothing written where it was started"
put_back_user_dir
trap w_session_end EXIT
rm -rf "$start" "$started_in"

# --- 2. Portable copies in start folders around the longest that fits ---
# A folder whose Windows path (Z: and the Unix path) has exactly $1 characters.
folder_of_length() {
  local path=$work/long part left
  while [ $((${#path} + 2)) -lt "$1" ]; do
    left=$(($1 - 2 - ${#path} - 1))
    [ "$left" -gt 100 ] && left=100
    [ "$left" -eq 0 ] && { path+=x; break; }
    part=$(printf '%*s' "$left" '' | tr ' ' d)
    path+=/$part
  done
  echo "$path"
}
one_pixel_png=$here/../test_support/one_pixel.png
mkdir -p "$work/pictures"
logged() { grep -q "$1" "$start/mirelo_win_tandrup.log" 2>/dev/null; }
ran() { [ -f "$start/mirelo-converter/received_arguments" ]; }

# length, then what must come of a drop: "runs" or "refused BY" (the characters too many).
for row in "217 runs" "218 refused 1 character" "250 refused 33 characters"; do
  read -r length outcome by <<<"$row"
  start=$(folder_of_length "$length")
  [ $((${#start} + 2)) -eq "$length" ] || fail "made a start folder of $((${#start} + 2)) characters, not $length"
  w_lay_out_start "$program" "$stage" "$stand_in"
  picture=$work/pictures/at_$length.png
  cp "$one_pixel_png" "$picture"
  w_start
  w_wait_window
  said=$("$xdnd_drop" "$window" $((win_w / 2)) $((win_h - 160)) "$picture" 2>&1) || fail "the drop failed: $said"
  if [ "$outcome" = runs ]; then
    w_wait_for 300 ran || fail "at $length characters the drop did not reach the up-scaler"
  else
    w_wait_for 300 logged "not converted: the program's folder path is too long.*by $by" ||
      fail "at $length characters the drop was not refused for the folder's length"
    sleep 0.5
    w_screenshot "start_folder_$length"
    ran && fail "at $length characters the up-scaler was started all the same"
  fi
  kill -0 "$app_pid" 2>/dev/null || fail "at $length characters the program ended after the drop"
  w_press_escape
  w_wait_exit 20
  [ -n "$status" ] || fail "at $length characters the program did not end after Escape"
  [ "$status" -eq 0 ] || fail "at $length characters the program ended with status $status after Escape"
  echo "ok: a start folder of $length characters: the drop $outcome${by:+ by $by}"
  rm -rf "$work/long"
done
echo "PASS: screenshots in $shots"
