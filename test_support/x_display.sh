# The one way the tests, the Windows test command and the benchmarks start a private X server, and what the window
# tests of both systems share on it. Source it; xvfb_start sets xvfb_pid and exports DISPLAY.
# Usage: . test_support/x_display.sh; xvfb_start FOLDER [WIDTHxHEIGHT [XVFB_OPTION...]] || ...; ...; xvfb_stop

# Starts Xvfb with its log in FOLDER/xvfb.log (screen 1024x768 unless given; -br and the like after it) and points
# DISPLAY at it; 1, with the log telling why, when three servers in a row gave no display that takes a connection.
# Xvfb picks a free display itself and writes its number into a file. -noreset: without it the server resets when
# its last client leaves, and the readiness probe below is such a client, so the program's own connection could
# land in the middle of that reset and be refused. A server that reported its number is still checked by
# connecting to it where xdotool is there: one test's Xvfb may go down while another's comes up.
xvfb_start() {
  local folder=$1 screen=${2:-1024x768} attempt
  shift $(($# < 2 ? $# : 2))
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  for attempt in 1 2 3; do
    xvfb_try "$folder" "$screen" "$@" && return 0
    xvfb_stop
    sleep 0.5
  done
  return 1
}

xvfb_try() {
  local folder=$1 screen=$2 _
  shift 2
  rm -f "$folder/display"
  Xvfb -displayfd 3 -noreset -screen 0 "${screen}x24" "$@" -nolisten tcp 3>"$folder/display" >>"$folder/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$folder/display" ] && break; sleep 0.1; done
  [ -s "$folder/display" ] || return 1
  export DISPLAY=":$(head -n 1 "$folder/display")"
  command -v xdotool >/dev/null || return 0
  for _ in $(seq 20); do
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

xvfb_stop() {
  [ -n "${xvfb_pid:-}" ] || return 0
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

# Waits up to $1 tenths of a second for a command to succeed.
x_wait_for() {
  local tries=$1 _
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Ends the test as skipped (status 77) when one of these programs is not installed.
x_skip_without() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

# Sets window to the program's visible top-level X window, waiting up to $1 tenths of a second; gives up at once,
# with 1, when the program ($app_pid) has ended.
x_find_window() {
  local _
  window=""
  for _ in $(seq "$1"); do
    window=$(xdotool search --onlyvisible --name '^mirelo_win_tandrup$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
