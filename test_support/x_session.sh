# Shared by the scripts that drive the program in a real X window: a private Xvfb, the wait for the
# program's window, and the clean-up of both. Source it after defining fail(); it sets work, xvfb_pid, app_pid
# (and the variables its functions name).
# Usage: . test_support/x_session.sh; x_session_begin NAME; x_start_display; ...start the program, app_pid=$!...; x_wait_window

. "$(dirname "${BASH_SOURCE[0]}")/x_display.sh"

# Makes the temporary folder /tmp/NAME_XXXXXX and arranges for the program, Xvfb and the folder to go at exit.
x_session_begin() {
  work=$(mktemp -d "/tmp/$1_XXXXXX")
  xvfb_pid=""
  app_pid=""
  app_log=$work/app.log
  trap x_session_end EXIT
}

# The program's own output, indented, for a failure message; says so when there was none.
x_program_said() {
  if [ -s "$app_log" ]; then sed 's/^/  program: /' "$app_log" | tail -n "${1:-40}"; else echo "  program: (no output)"; fi
}

x_session_end() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  x_stop_display
  rm -rf "$work"
}

# A private Xvfb (test_support/x_display.sh); DISPLAY points at it afterwards.
x_start_display() {
  xvfb_start "$work" || fail "Xvfb did not give a usable display: $(cat "$work/xvfb.log")"
}

x_stop_display() { xvfb_stop; }

# The start directory $work/start as the build lays it out: spldat, font and the up-scaler's folder, with
# test_support's stand-in up-scaler in it when one is given (the test writes its orders beside it). Sets start, and
# calls: the stand-in's record of its runs, a line a run, input first.
x_lay_out_start() {
  local stage=$1 stand_in=${2:-}
  start=$work/start calls=$work/start/runs
  mkdir -p "$start/mirelo-converter"
  cp "$stage/spldat" "$stage/font" "$start/"
  [ -z "$stand_in" ] || cp "$stand_in" "$start/mirelo-converter/mirelo-converter_x64"
}

# Starts $program in $start and waits for its window and its menu bar: sets app_pid, window, win_x, win_y, win_w,
# win_h, bar_h and bar_y, the bar's middle.
x_start_program() {
  (cd "$start" && exec "$program") >"$app_log" 2>&1 &
  app_pid=$!
  x_wait_window
  x_window_geometry
  [ "$bar_h" -gt 4 ] || fail "no menu bar above the 512x320 client area (window ${win_w}x$win_h after 10 s)"
  bar_y=$((bar_h / 2))
}

# The window as $shots/NAME.png; nothing without a screenshot folder.
x_screenshot() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" "$shots/$1.png" 2>/dev/null
}

# The program's visible top-level window other than the main one: an open drop-down list or a dialog.
x_other_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    [ "$w" = "$window" ] && continue
    echo "$w"
    return 0
  done
  return 1
}
x_no_other_window() { ! x_other_window >/dev/null; }
x_take_other_window() { other=$(x_other_window); }
# Sets other to that window once it shows, waiting up to $1 tenths of a second; fails, other "", when none came.
x_await_other_window() {
  other=""
  x_wait_for "$1" x_take_other_window
}

# Puts the pointer on window $1, $2 pixels below its top edge (its middle without $2), and lets it settle: with no
# window manager, keys go to the window under the pointer.
x_point_into() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove "$((X + WIDTH / 2))" "$((Y + ${2:-HEIGHT / 2}))"
  sleep 0.2
}

# The lines of a file, 0 for a missing one; whether the stand-in has noted at least $1 runs.
x_lines_in() { [ -f "$1" ] && wc -l <"$1" || echo 0; }
x_calls_at_least() { [ "$(x_lines_in "$calls")" -ge "$1" ]; }

# Presses Escape as a person does, held across a few frames: the program polls the key once a frame. Without a
# window manager the keyboard follows the pointer, so the pointer must be over the window first.
x_press_escape() {
  xdotool keydown Escape
  sleep "${1:-0.3}"
  xdotool keyup Escape
}

# Sets status to the program's exit status once it has ended, waiting up to $1 seconds; "" if it still runs.
# app_pid is cleared when it has ended.
x_wait_exit() {
  status=""
  local _
  for _ in $(seq $(($1 * 20))); do
    if ! kill -0 "$app_pid" 2>/dev/null; then wait "$app_pid"; status=$?; app_pid=""; return 0; fi
    sleep 0.05
  done
}

# Sets window to the program's visible top-level window, waiting up to 15 s; gives up at once if the program
# ($app_pid) has ended, saying how it ended. The short pause after lets the first frame reach the screen.
x_wait_window() {
  x_find_window 150 && { sleep 0.5; return 0; }
  local how="the program still runs after 15 s"
  if ! kill -0 "$app_pid" 2>/dev/null; then wait "$app_pid"; how="the program ended with status $?"; app_pid=""; fi
  local xvfb_said
  xvfb_said=$(tail -n 5 "$work/xvfb.log" 2>/dev/null)
  fail "no window appeared on $DISPLAY; $how; Xvfb said: ${xvfb_said:-nothing}"
}

# Sets win_x, win_y, win_w, win_h of $window and bar_h, the menu bar's height above the 512x320 client area. The
# window may be mapped before the menu bar has grown it (seen under the sanitizers on a loaded machine), so this
# waits up to 10 s for the bar instead of measuring once.
x_window_geometry() {
  local X Y WIDTH HEIGHT SCREEN
  for _ in $(seq 100); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$HEIGHT" -gt 324 ] && break
    sleep 0.1
  done
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
  bar_h=$((win_h - 320))
}
