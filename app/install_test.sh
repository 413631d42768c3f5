#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the layout a desktop user gets: the start directory
# under lib/, the launcher, the desktop entry naming it, the icon; the launcher must reach the program.
# Usage: install_test.sh <build dir>
set -uo pipefail
build=$1
prefix=$(mktemp -d /tmp/mirelo_install_XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || fail "cmake --install: $(cat "$prefix.log")"
rm -f "$prefix.log"
app=$prefix/lib/mirelo_win_tandrup
for f in "$app/mirelo_win_tandrup" "$prefix/bin/mirelo_win_tandrup"; do
  [ -x "$f" ] || fail "$f is missing or not executable"
done
for f in "$app/spldat" "$app/font" "$prefix/share/icons/hicolor/256x256/apps/mirelo_win_tandrup.png"; do
  [ -s "$f" ] || fail "$f is missing or empty"
done
entry=$prefix/share/applications/mirelo_win_tandrup.desktop
grep -qx "Exec=$prefix/bin/mirelo_win_tandrup" "$entry" || fail "the desktop entry does not name the launcher: $(grep Exec "$entry")"
grep -qx "Icon=mirelo_win_tandrup" "$entry" || fail "the desktop entry does not name the icon"

# Started from elsewhere without a display, the launcher must still reach the program, which says why
# it cannot open a window and ends with 1.
out=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/mirelo_win_tandrup" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "launcher ended with $status (want the program's 1): $out"
case "$out" in *"no window"*) ;; *) fail "the program was not reached: $out" ;; esac
echo "PASS: installed layout under $prefix"
