#!/usr/bin/env bash
# The program in a real X window under Xvfb: menus chosen with the mouse through xdotool, Escape, settings saved;
# then a run without any display, which must fail with status 1 and leave option.bini as it was.
# Usage: window_test.sh <program> <stage dir> <bini tool> [screenshot folder]
set -uo pipefail
program=$1 stage=$2 bini_tool=$3 shots=${4:-}


. "$(dirname "$0")/../test_support/x_session.sh"
x_skip_without Xvfb xdotool
x_session_begin mirelo_window
fail() { echo "FAIL: $*"; x_program_said; exit 1; }

x_lay_out_start "$stage"
x_start_display
x_start_program

# The open drop-down list: the program's one visible top-level window other than the main one.
popup_geometry() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    [ "$w" = "$window" ] && continue
    xdotool getwindowgeometry --shell "$w" | tr '\n' ' '
    return 0
  done
  return 1
}

# Opens the first menu, then sweeps the mouse along the bar; each new drop-down marks the next menu.
# Leaves menu_left[i-1] = the screen x of the i-th menu's drop-down, which opens flush with its title.
find_menus() {
  menu_left=()
  local x last="" geometry
  xdotool mousemove --window "$window" 12 "$bar_y" click 1
  sleep 0.3
  for ((x = 4; x < win_w; x += 10)); do
    xdotool mousemove --window "$window" "$x" "$bar_y"
    sleep 0.05
    geometry=$(popup_geometry) || continue
    eval "$geometry"
    if [ "$X" != "$last" ]; then menu_left+=("$X"); last=$X; fi
  done
}

# Opens menu number $1 (by its title, just right of the drop-down's left edge) and clicks the second of
# its two items, 3/4 down the list. Checks that the list that opened is that menu's before clicking.
choose_second_item() {
  local index=$1 geometry attempt
  find_menus
  [ "${#menu_left[@]}" -eq 7 ] || fail "expected 7 menus in the bar, found ${#menu_left[@]}"
  for attempt in 1 2 3 4 5; do
    xdotool mousemove "$((menu_left[index - 1] + 8))" "$((win_y + bar_y))"
    sleep 0.3
    geometry=$(popup_geometry) || continue
    eval "$geometry"
    [ "$X" = "${menu_left[index - 1]}" ] && break
  done
  [ "$X" = "${menu_left[index - 1]}" ] || fail "menu $index did not open"
  # Qt takes the item on the button's release over it; a list still open afterwards missed the click.
  for attempt in 1 2 3; do
    xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT * 3 / 4))"
    sleep 0.2
    xdotool click 1
    sleep 0.5
    popup_geometry >/dev/null || return 0
  done
  fail "the drop-down list of menu $index stayed open"
}

xdotool mousemove 0 0
sleep 0.3
x_screenshot japanese
choose_second_item 7   # Language -> English
xdotool mousemove 0 0
sleep 0.3
x_screenshot english
choose_second_item 6   # Warning -> Not show warning
xdotool mousemove 0 0
sleep 0.3
x_screenshot english_not_show
# Without a window manager the keyboard follows the pointer: rest it on the client area, then press Escape.
xdotool mousemove --window "$window" 256 "$((bar_h + 100))"
sleep 0.2
x_press_escape
x_wait_exit 10
[ -n "$status" ] || fail "the program did not end after Escape"
[ "$status" -eq 0 ] || fail "exit status $status after Escape"
[ -f "$work/start/option.bini" ] || fail "option.bini was not written"
dump=$("$bini_tool" dump "$work/start/option.bini") || fail "bini dump failed: $dump"
# One entry a line: SECTION, KEY, TYPE, VALUE separated by tabs.
echo "$dump" | grep -q "^option"$'\t'"eng"$'\t'"int"$'\t'"1$" || fail "eng is not 1 in: $dump"
echo "$dump" | grep -q "^option"$'\t'"caution"$'\t'"int"$'\t'"1$" || fail "caution is not 1 in: $dump"

# Without any display the program must say so, end with 1 and leave the settings file byte for byte.
x_stop_display
cp "$work/start/option.bini" "$work/option.before"
(cd "$work/start" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program") >"$work/nodisplay.log" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "exit status $status without a display (want 1): $(cat "$work/nodisplay.log")"
[ -s "$work/nodisplay.log" ] || fail "nothing said on stderr without a display"
cmp -s "$work/option.before" "$work/start/option.bini" || fail "option.bini changed by the run without a display"
echo "PASS: menus chosen with the mouse, settings saved: $(echo "$dump" | tr '\n' ' ')"
echo "      without a display: status 1, option.bini unchanged, said: $(head -n 1 "$work/nodisplay.log")"
