# Shared by the scripts that drive the real Windows program under Wine on the test command's X display: a start
# directory laid out as the portable copy, the program started and waited for, its menus found, screenshots, and
# the clean-up. It sets work, start, app_pid, app_log, window and the geometry, and gives the script a fail() that
# prints the program's output and its log, unless the script has its own by then.
# Usage: . test_support/windows_session.sh; w_session_begin NAME PREFIX LOADER [SHOT_DIR];
#        w_lay_out_start PROGRAM STAGE [STAND_IN];
#        w_start; w_wait_window; ...

# The display and the prefix are the test command's (scripts/windows_test.sh); without them the test cannot run.
. "$(dirname "${BASH_SOURCE[0]}")/x_display.sh"

# With SHOT_DIR, an earlier run's screenshots there go: the folder holds this run's alone.
w_session_begin() {
  local name=$1
  wine_prefix=$2 wine_loader=$3
  x_skip_without xdotool import convert
  if [ -z "${DISPLAY:-}" ] || [ ! -f "$wine_prefix/system.reg" ]; then
    echo "SKIP: no X display or no Wine prefix; run it through scripts/windows_test.sh"
    exit 77
  fi
  export WINEPREFIX=$wine_prefix WINEDEBUG=-all
  # Wine reads Unix file names in the locale's character set; a desktop session's is UTF-8.
  export LC_ALL=C.UTF-8
  [ -z "${4:-}" ] || rm -rf "$4"
  work=$(mktemp -d "/tmp/${name}_XXXXXX")
  start=$work/start
  app_pid=""
  app_log=$work/app.log
  trap w_session_end EXIT
}

w_session_end() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  rm -rf "$work"
}

# A failure ends the test with what the program said, unless the script ends it its own way.
declare -F fail >/dev/null || fail() {
  echo "FAIL: $*"
  w_program_said
  exit 1
}

# The program's own output and its log, indented, for a failure message.
w_program_said() {
  if [ -s "$app_log" ]; then sed 's/^/  program: /' "$app_log" | tail -n 30; else echo "  program: (no output)"; fi
  [ -f "$start/mirelo_win_tandrup.log" ] && sed 's/^/  log: /' "$start/mirelo_win_tandrup.log" | tail -n 30
  return 0
}

# The start directory as the portable copy lays it out: the program, spldat, font, and the up-scaler's folder. With
# test_support's stand-in up-scaler, that with orders to note the arguments of each run in received_arguments there
# and to end, as the shipped one does, with its output (a copy of the input picture).
w_lay_out_start() {
  local program=$1 stage=$2 stand_in=${3:-}
  mkdir -p "$start/mirelo-converter"
  cp "$program" "$start/mirelo_win_tandrup.exe"
  cp "$stage/spldat" "$stage/font" "$start/"
  [ -n "$stand_in" ] || return 0
  cp "$stand_in" "$start/mirelo-converter/mirelo-converter_x64.exe"
  printf 'note-arguments\ncopy-input\n' >"$start/mirelo-converter/orders"
}

# Starts the program (by default the one in the start directory) in the background; app_pid is Wine's process for
# it, whose exit status is the program's.
w_start() {
  local program=${1:-$start/mirelo_win_tandrup.exe}
  (cd "$start" && exec "$wine_loader" "$program") >>"$app_log" 2>&1 </dev/null &
  app_pid=$!
}

# Waits up to $1 tenths of a second for a command to succeed (x_display.sh's x_wait_for).
w_wait_for() { x_wait_for "$@"; }

# Sets window to the program's top-level X window once it is mapped, with its geometry (win_x, win_y, win_w, win_h)
# and bar_y, the menu bar's middle (from the top of the window), waiting up to 60 s (a first start of Wine in a
# fresh prefix is slow); gives up at once when the program has ended.
w_wait_window() {
  if ! x_find_window 600; then
    local how="it still runs after 60 s"
    if ! kill -0 "$app_pid" 2>/dev/null; then
      local ended=0
      wait "$app_pid" || ended=$?
      how="it ended with status $ended"
      app_pid=""
    fi
    fail "the program's window did not appear on $DISPLAY; $how"
  fi
  w_wait_for 100 w_window_full || fail "the window never reached its full size (512x320 client area and menu bar)"
  # The window is mapped with its first frame already drawn; give the server a moment to show it all.
  w_wait_for 50 w_bar_drawn || fail "the menu bar stayed blank"
}

w_window_full() {
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$window")"
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
  # Wine draws the caption itself (no window manager): caption, bar, client area of 320 rows, frame.
  [ "$win_w" -ge 512 ] && [ "$win_h" -gt 340 ]
}

# The bar's strip: the rows above the client area that are not the caption. The client area is the bottom 320
# rows inside the frame; the caption and the bar share what is above, the bar taking its lower half or so.
w_bar_strip() {
  local frame=$(((win_w - 512) / 2))
  bar_bottom=$((win_h - frame - 320))
  bar_top=$((bar_bottom - 18))
  bar_y=$((bar_bottom - 9))
}

# How much the menu bar's strip varies (the standard deviation of its grey levels, 0 to 1): a blank bar is one
# colour, 0; titles in any script make it well above 0.05. Wine draws them without smoothing, in two colours.
w_bar_contrast() {
  w_bar_strip
  import -window root -crop "$((win_w - 8))x16+$((win_x + 4))+$((win_y + bar_top + 1))" png:- 2>/dev/null |
    convert png:- -colorspace Gray -format '%[fx:standard_deviation]' info: 2>/dev/null
}
w_bar_drawn() { awk -v c="$(w_bar_contrast)" 'BEGIN { exit !(c + 0 > 0.05) }'; }

# The window (or, with a geometry, a part of the screen) as a PNG in the screenshot folder.
w_screenshot() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  import -window root -crop "${2:-${win_w}x${win_h}+${win_x}+${win_y}}" "$shots/$1.png" 2>/dev/null
}

# The open drop-down list: the program's mapped window other than the main one and Wine's 1x1 helpers.
# Prints "X Y WIDTH HEIGHT"; fails when none is open.
w_popup() {
  local w X Y WIDTH HEIGHT SCREEN
  for w in $(xdotool search --onlyvisible --class '^mirelo_win_tandrup\.exe$' 2>/dev/null); do
    [ "$w" = "$window" ] && continue
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    [ "${WIDTH:-1}" -gt 1 ] && [ "${HEIGHT:-1}" -gt 1 ] || continue
    echo "$X $Y $WIDTH $HEIGHT"
    return 0
  done
  return 1
}
w_no_popup() { ! w_popup >/dev/null; }

# Opens menu number $1 of the bar with the mouse and sets popup_x, popup_y, popup_w, popup_h. The titles' places
# depend on the language's texts: the first time, the bar is swept from the left with a menu open, every new
# drop-down marking the next title (it opens flush with its title's left edge); w_forget_menus after a language
# switch.
menu_left=()
w_forget_menus() { menu_left=(); }

w_find_menus() {
  local x geometry last=""
  menu_left=()
  w_bar_strip
  xdotool mousemove "$((win_x + 12))" "$((win_y + bar_y))" click 1
  w_wait_for 50 w_popup >/dev/null || fail "no drop-down list opened on the first menu title"
  for ((x = 8; x < win_w - 4; x += 8)); do
    xdotool mousemove "$((win_x + x))" "$((win_y + bar_y))"
    geometry=$(w_popup) || continue
    read -r popup_x popup_y popup_w popup_h <<<"$geometry"
    [ "$popup_x" = "$last" ] && continue
    last=$popup_x
    menu_left+=("$popup_x")
  done
  w_close_menus
  [ "${#menu_left[@]}" -eq 7 ] || fail "expected 7 menus along the bar, found ${#menu_left[@]}"
}

w_popup_at_title() {
  local geometry
  geometry=$(w_popup) || return 1
  read -r popup_x popup_y popup_w popup_h <<<"$geometry"
  [ "$popup_x" = "$wanted_left" ]
}

# A click on the client area closes an open menu, and the program does nothing with clicks (an Escape too many
# would end it).
w_close_menus() {
  xdotool mousemove "$((win_x + win_w / 2))" "$((win_y + win_h - 60))" click 1
  w_wait_for 50 w_no_popup || fail "the drop-down list stayed open after a click beside it"
}

w_open_menu() {
  local index=$1 attempt
  [ "${#menu_left[@]}" -eq 7 ] || w_find_menus
  w_bar_strip
  wanted_left=${menu_left[index - 1]}
  for attempt in 1 2 3; do
    xdotool mousemove "$((wanted_left + 8))" "$((win_y + bar_y))"
    sleep 0.1
    xdotool click 1
    w_wait_for 30 w_popup_at_title && return 0
    # A click on an open menu's title closes it: start again from a closed bar.
    w_close_menus
  done
  fail "menu $index did not open at x $wanted_left"
}

# Clicks item $2 of $3 (all alike in height, no separators) in menu $1, and waits for the list to close.
w_choose() {
  local menu=$1 item=$2 items=$3 attempt
  w_open_menu "$menu"
  # The list has a frame of a few pixels; the middle of each item's band is well inside it.
  local item_y=$((popup_y + 3 + (popup_h - 6) * (2 * item - 1) / (2 * items)))
  xdotool mousemove "$((popup_x + popup_w / 2))" "$item_y"
  sleep 0.2
  xdotool click 1
  w_wait_for 50 w_no_popup || fail "the drop-down list of menu $menu stayed open after its item $item was clicked"
}

# Presses Escape as a person does, held across a few frames; the keyboard follows the pointer (no window manager),
# so the pointer rests on the client area first.
w_press_escape() {
  xdotool mousemove "$((win_x + win_w / 2))" "$((win_y + win_h - 100))"
  sleep 0.2
  xdotool keydown Escape
  sleep 0.3
  xdotool keyup Escape
}

# Sets status to the program's exit status once it has ended, waiting up to $1 seconds; "" if it still runs.
w_wait_exit() {
  status=""
  local _
  for _ in $(seq $(($1 * 10))); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      status=0
      wait "$app_pid" || status=$?
      app_pid=""
      return 0
    fi
    sleep 0.1
  done
}
