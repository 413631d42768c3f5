# Shared by the scripts that drive the program in a real X window: a private Xvfb, the wait for the
# program's window, and the clean-up of both. Source it after defining fail(); it sets work, xvfb_pid, app_pid.
# Usage: . app/x_session.sh; x_session_begin NAME; x_start_display; ...start the program, app_pid=$!...; x_wait_window

# Makes the temporary folder /tmp/NAME_XXXXXX and arranges for the program, Xvfb and the folder to go at exit.
x_session_begin() {
  work=$(mktemp -d "/tmp/$1_XXXXXX")
  xvfb_pid=""
  app_pid=""
  trap x_session_end EXIT
}

x_session_end() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}

# Xvfb picks a free display itself and writes its number into the file; DISPLAY points at it afterwards.
x_start_display() {
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n 1 "$work/display")"
}

x_stop_display() {
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}

# Sets window to the program's visible top-level window, waiting up to 15 s; gives up at once if the program
# ($app_pid) has ended. The short pause after lets the first frame reach the screen.
x_wait_window() {
  window=""
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name '^mirelo_win_tandrup$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window appeared"
  sleep 0.5
}
