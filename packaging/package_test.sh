#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks it as a user and as Debian's tools would: its name,
# dependencies and contents; unpacked into a temporary root, its launcher starts the program under Xvfb and
# the user's files land in the temporary HOME's data folder, never in the installed tree; the up-scaler on the
# PATH finds its networks and its manual page is found; lintian, desktop-file-validate and appstreamcli accept
# what it installs.
# Usage: package_test.sh <build dir> <version> <AppStream id> <font file> <stage dir>
set -uo pipefail
build=$1 version=$2 app_id=$3 font=$4 stage=$5

for tool in cpack dpkg-deb dpkg-shlibdeps file lintian desktop-file-validate appstreamcli Xvfb xdotool man; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/deps.sh installs it)"; exit 1; }
done

. "$(dirname "$0")/../test_support/x_session.sh"
x_session_begin mirelo_package
fail() { echo "FAIL: $*"; x_program_said; exit 1; }

# --- the package file: named after the version and architecture, from this build tree ---
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
deb=$work/out/mirelo-win-tandrup_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack wrote no $(basename "$deb"): $(ls "$work/out")"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# --- dependencies: the font package by name, the libraries as dpkg-shlibdeps finds them in each binary ---
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for wanted in \
    fonts-ipafont-gothic `# the font link's target` \
    'libqt6widgets6[a-z0-9]*' `# the program` \
    'libprotobuf[0-9]*' `# the up-scaler, inside mirelo-converter/: its OpenCV reads the networks with it` \
    libc6 `# every binary, mirelo-bini too`; do
  echo "$depends" | grep -Eq "(^|, )$wanted( |,|$)" || fail "Depends lacks $wanted: $depends"
done
# The up-scaler carries its own OpenCV, the one the Windows program has.
! echo "$depends" | grep -q libopencv || fail "Depends names Debian's OpenCV: $depends"

# --- contents ---
root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
app=$root/usr/lib/mirelo_win_tandrup
# kind path: x executable file, f non-empty file, l symbolic link
while read -r kind path; do
  case $kind in
    x) [ -f "$root$path" ] && [ -x "$root$path" ] || fail "$path is missing or not executable" ;;
    f) [ -f "$root$path" ] && [ -s "$root$path" ] || fail "$path is missing or empty" ;;
    l) [ -L "$root$path" ] || fail "$path is not a symbolic link" ;;
  esac
done <<EOF
x /usr/bin/mirelo_win_tandrup
x /usr/bin/mirelo-bini
x /usr/bin/mirelo-converter
l /usr/bin/mirelo-converter
x /usr/lib/mirelo_win_tandrup/mirelo_win_tandrup
f /usr/lib/mirelo_win_tandrup/spldat
l /usr/lib/mirelo_win_tandrup/font
f /usr/share/applications/mirelo_win_tandrup.desktop
f /usr/share/icons/hicolor/48x48/apps/mirelo_win_tandrup.png
f /usr/share/icons/hicolor/128x128/apps/mirelo_win_tandrup.png
f /usr/share/icons/hicolor/256x256/apps/mirelo_win_tandrup.png
f /usr/share/icons/hicolor/scalable/apps/mirelo_win_tandrup.svg
f /usr/share/metainfo/$app_id.metainfo.xml
f /usr/share/man/man1/mirelo_win_tandrup.1.gz
f /usr/share/man/man1/mirelo-bini.1.gz
f /usr/share/man/man1/mirelo-converter.1.gz
f /usr/share/doc/mirelo-win-tandrup/copyright
f /usr/share/doc/mirelo-win-tandrup/changelog.gz
EOF
for size in 48 128 256; do
  file "$root/usr/share/icons/hicolor/${size}x$size/apps/mirelo_win_tandrup.png" | grep -q "PNG image data, $size x $size," ||
    fail "the ${size}x$size icon is not a $size px PNG"
done
file "$root/usr/share/icons/hicolor/scalable/apps/mirelo_win_tandrup.svg" | grep -q "SVG Scalable Vector Graphics image" ||
  fail "the scalable icon is not an SVG"
# Everything the build staged beside the up-scaler (model files too) is in the package.
(cd "$stage" && find mirelo-converter -type f | sort) >"$work/staged"
(cd "$app" && find mirelo-converter -type f | sort) >"$work/packaged"
[ -s "$work/staged" ] || fail "nothing staged in $stage/mirelo-converter"
cmp -s "$work/staged" "$work/packaged" || fail "mirelo-converter/ differs from the stage: $(diff "$work/staged" "$work/packaged")"
# The font is the font package's file, reached by a link that stays inside the installed tree.
link=$(readlink "$app/font")
case $link in /*) fail "font links to the full path $link (Debian wants a relative link within /usr)" ;; esac
[ "$(realpath -m "/usr/lib/mirelo_win_tandrup/$link")" = "$font" ] || fail "font links to $link, not to $font"
dpkg-query -S "$font" 2>/dev/null | grep -q '^fonts-ipafont-gothic:' || fail "$font is not fonts-ipafont-gothic's"
fonts=$(find "$root" -type f \( -iname '*.ttf' -o -iname '*.otf' -o -iname '*.ttc' -o -name font \))
[ -z "$fonts" ] || fail "the package carries font files: $fonts"

# --- the up-scaler on the PATH: a link within the tree to the program, which finds its networks beside itself ---
link=$(readlink "$root/usr/bin/mirelo-converter")
case $link in /*) fail "mirelo-converter links to the full path $link (Debian wants a relative link within /usr)" ;; esac
[ "$(realpath -m "/usr/bin/$link")" = "/usr/lib/mirelo_win_tandrup/mirelo-converter/$(basename "$link")" ] ||
  fail "mirelo-converter links to $link, not to the program in the start directory"
said=$(cd / && "$root/usr/bin/mirelo-converter" --version 2>&1)
[ "$said" = "mirelo-converter $version" ] || fail "mirelo-converter --version says: $said"
# The networks (not the resampler, which needs none), started through the link from another folder.
icon=$root/usr/share/icons/hicolor/48x48/apps/mirelo_win_tandrup.png
(cd / && "$root/usr/bin/mirelo-converter" -i "$icon" -m noise_scale --scale_ratio 2 -o "$work/icon_x2.png") \
  >"$work/converter.log" 2>&1 || fail "mirelo-converter through its link: $(cat "$work/converter.log")"
file "$work/icon_x2.png" | grep -q "PNG image data, 96 x 96," || fail "mirelo-converter wrote no 96 x 96 PNG"
page=$(MANPATH=$root/usr/share/man man -w mirelo-converter 2>&1)
[ "$page" = "$root/usr/share/man/man1/mirelo-converter.1.gz" ] || fail "man -w mirelo-converter finds: $page"
warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page of mirelo-converter: $warnings"
echo "mirelo-converter: on the PATH as $link, its networks found, its manual page $page"

# --- the desktop entry and the metadata: valid, and naming what the package holds ---
entry=$root/usr/share/applications/mirelo_win_tandrup.desktop
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
desktop-file-validate "$entry" >"$work/desktop.log" 2>&1 || fail "desktop-file-validate: $(cat "$work/desktop.log")"
[ ! -s "$work/desktop.log" ] || fail "desktop-file-validate: $(cat "$work/desktop.log")"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || fail "appstreamcli: $(cat "$work/appstream.log")"
grep -qx "Exec=/usr/bin/mirelo_win_tandrup" "$entry" || fail "the entry does not start the launcher: $(grep Exec= "$entry")"
grep -q "<launchable type=\"desktop-id\">mirelo_win_tandrup.desktop</launchable>" "$metainfo" ||
  fail "the metadata does not name the desktop entry"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metadata's id is not $app_id (its file name)"
for lang in en ja; do
  if [ $lang = en ]; then pattern='<p>'; else pattern='<p xml:lang="ja">'; fi
  grep -q "$pattern" "$metainfo" || fail "the metadata has no description in $lang"
done

# --- lintian: no errors and no warnings ---
lintian --allow-root --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
echo "lintian: no errors, no warnings"
sed 's/^/  lintian: /' "$work/lintian.log"

# --- the unpacked package started as a user would, with a temporary HOME ---
# The font package is a dependency: in the temporary root it is where the system has it.
mkdir -p "$root$(dirname "$font")" && ln -s "$font" "$root$font"
# The launcher names installed files by their resolved paths.
app=$(readlink -f "$app")
x_start_display

# Starts the unpacked launcher from / with HOME=$1 and XDG_DATA_HOME=$2 (unset when empty), presses Escape
# in its window and checks it ended with 0.
run_package() {
  local home=$1 data_home=$2 window="" status=""
  mkdir -p "$home"
  (cd / && if [ -n "$data_home" ]; then export XDG_DATA_HOME=$data_home; else unset XDG_DATA_HOME; fi &&
    HOME=$home exec "$root/usr/bin/mirelo_win_tandrup") >"$app_log" 2>&1 &
  app_pid=$!
  x_wait_window
  xdotool mousemove --window "$window" 256 200
  sleep 0.2
  x_press_escape
  x_wait_exit 10
  [ -n "$status" ] || fail "the program did not end after Escape"
  [ "$status" -eq 0 ] || fail "exit status $status after Escape"
}

bini() { "$root/usr/bin/mirelo-bini" "$@"; }

# case | HOME | XDG_DATA_HOME ("" unset) | where the start directory must be | the fault it guards against
(cd "$root" && find . | sort) >"$work/tree.before"
while IFS='|' read -r name home data_home expected reason; do
  [ -n "$name" ] || continue
  home=$work/$home expected=$work/$expected
  # An absolute XDG_DATA_HOME is placed under the work folder; a relative one is passed as it stands.
  case $data_home in /*) data_home=$work$data_home ;; esac
  before=""
  if [ "$name" = upgrade ]; then
    # A user's earlier settings, and a link to a file an older package had.
    mkdir -p "$expected"
    bini set "$expected/option.bini" option eng int 1 >/dev/null || fail "$name: mirelo-bini set failed"
    ln -s "$app/dropped_by_upgrade" "$expected/dropped_by_upgrade"
    before=$(bini dump "$expected/option.bini")
  fi
  run_package "$home" "$data_home"
  [ -f "$expected/option.bini" ] || fail "$name: no option.bini in $expected: $(ls -A "$expected" 2>&1)"
  dump=$(bini dump "$expected/option.bini") || fail "$name: mirelo-bini cannot read the saved settings: $dump"
  echo "$dump" | grep -q "^option"$'\t'"eng"$'\t' || fail "$name: the settings were not saved: $dump"
  for file in spldat font mirelo-converter; do
    [ "$(readlink -f "$expected/$file")" = "$(readlink -f "$app/$file")" ] ||
      fail "$name: $file in the start directory does not lead to the installed one"
  done
  if [ "$name" = upgrade ]; then
    echo "$dump" | grep -q "^option"$'\t'"eng"$'\t'"int"$'\t'"1$" || fail "$name: the user's settings were lost: $dump"
    [ ! -L "$expected/dropped_by_upgrade" ] || fail "$name: the link to a file no longer installed is still there"
  fi
  (cd "$root" && find . | sort) >"$work/tree.after"
  cmp -s "$work/tree.before" "$work/tree.after" ||
    fail "$name: the installed tree changed: $(diff "$work/tree.before" "$work/tree.after")"
  echo "PASS $name: start directory $expected (guards against: $reason)"
done <<'EOF'
fresh|home1||home1/.local/share/mirelo_win_tandrup|runs as root in CI: must not settle in the writable tree
xdg|home2|/xdg|xdg/mirelo_win_tandrup|XDG_DATA_HOME ignored
relative xdg|home3|relative/data|home3/.local/share/mirelo_win_tandrup|a relative XDG_DATA_HOME taken as a path
upgrade|home4||home4/.local/share/mirelo_win_tandrup|a later start wiping the user's settings
EOF
echo "PASS: package $(basename "$deb") unpacked, started and checked"
