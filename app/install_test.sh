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

# Where the launcher keeps the user's files and how the font is reached depend on the prefix: a system-wide
# one (the package's /usr) gets per-user start directories, and a font link inside the tree where it can.
# prefix | system_install | font link
while IFS='|' read -r system_prefix want_mode want_font; do
  root=$prefix/destdir
  DESTDIR=$root cmake --install "$build" --prefix "$system_prefix" >"$prefix.log" 2>&1 ||
    fail "cmake --install --prefix $system_prefix: $(cat "$prefix.log")"
  grep -qx "system_install=$want_mode" "$root$system_prefix/bin/mirelo_win_tandrup" ||
    fail "prefix $system_prefix: the launcher is not system_install=$want_mode"
  font=$(readlink "$root$system_prefix/lib/mirelo_win_tandrup/font")
  [ "$font" = "$want_font" ] || fail "prefix $system_prefix: font links to $font, not $want_font"
  rm -rf "$root" "$prefix.log"
done <<'EOF'
/usr|yes|../../share/fonts/opentype/ipafont-gothic/ipag.ttf
/usr/local|yes|/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
/opt/mirelo|yes|/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
/usrx|no|/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
EOF
echo "PASS: installed layout under $prefix; system-wide prefixes keep each user's files apart"
