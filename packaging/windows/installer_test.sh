#!/usr/bin/env bash
# The Windows packages under Wine: the zip holds the start directory as one folder (with the up-scaler and its
# networks when it was built); the installer is a 64-bit program that installs silently under Program Files with a
# Start-menu entry; the installed copy keeps its files in %LOCALAPPDATA%\mirelo_win_tandrup (the test child standing
# in for the program reports where it would keep them, then the real installed program starts in the test command's
# X display and, ended with Escape, saves option.bini there and not under Program Files); while it runs, a silent
# upgrade and a silent uninstall each fail and change nothing, and the uninstaller started by a person asks for it
# to be closed; once it is closed, an upgrade replaces it and the uninstaller, which ends with the status of the
# core that does its work and only once that work is done, removes what was installed and leaves the user's folder
# alone; an install folder too long for the program to start its up-scaler from is refused.
# Usage: installer_test.sh SETUP_EXE ZIP TEST_CHILD_EXE WINE_PREFIX WINE_LOADER WINE...
set -euo pipefail
setup=$1 zip=$2 child=$3 prefix=$4 loader=$5
shift 5
wine=("$@")
fail() { echo "FAIL: $*" >&2; [ -z "${app_log:-}" ] || w_program_said >&2; exit 1; }

listing=$(unzip -Z1 "$zip")
for f in mirelo_win_tandrup/spldat mirelo_win_tandrup/font mirelo_win_tandrup/font-licence.txt \
         mirelo_win_tandrup/mirelo-converter/; do
  grep -qx "$f" <<<"$listing" || fail "the zip lacks $f"
done
grep -qv '^mirelo_win_tandrup/' <<<"$listing" && fail "the zip holds more than the one folder"
# With the up-scaler built (MIRELO_EXPECT_UPSCALER=1): the program and its networks, whose checksums hold, and no
# test program from the folder it was built in.
upscaler_files=()
if [ "${MIRELO_EXPECT_UPSCALER:-0}" = 1 ]; then
  upscaler_files=(mirelo-converter/mirelo-converter_x64.exe mirelo-converter/models/SHA256SUMS)
  for f in "${upscaler_files[@]}"; do
    grep -qx "mirelo_win_tandrup/$f" <<<"$listing" || fail "the zip lacks $f"
  done
  grep -q 'mirelo-converter/.*test' <<<"$listing" && fail "the zip holds a test program: $(grep 'mirelo-converter/.*test' <<<"$listing")"
  unpacked=$(mktemp -d)
  unzip -q "$zip" -d "$unpacked"
  (cd "$unpacked/mirelo_win_tandrup/mirelo-converter/models" && sha256sum --check --strict --quiet SHA256SUMS) ||
    fail "the zip's networks do not match their SHA256SUMS"
  [ "$(find "$unpacked/mirelo_win_tandrup/mirelo-converter/models" -name '*.onnx' | wc -l)" -gt 0 ] || fail "the zip has no network"
  rm -rf "$unpacked"
fi
file "$setup" | grep -q 'PE32+' || fail "the installer is not a 64-bit program: $(file -b "$setup")"

install_dir="$prefix/drive_c/Program Files/mirelo_win_tandrup"
shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/mirelo_win_tandrup.lnk"
"${wine[@]}" "$setup" /S || fail "the silent install failed"
for f in spldat font font-licence.txt installed.txt uninstall.exe uninstall-core.exe mirelo-converter "${upscaler_files[@]}"; do
  [ -e "$install_dir/$f" ] || fail "not installed: $f"
done
[ -e "$shortcut" ] || fail "no Start-menu entry"

# A program in the installed folder: where does it keep the user's files?
cp "$child" "$install_dir/test_child.exe"
report=$("${wine[@]}" 'C:\Program Files\mirelo_win_tandrup\test_child.exe' start-dir 2>&1 >/dev/null | tr -d '\r')
rm -f "$install_dir/test_child.exe"
# The child answers in hex of UTF-8 bytes, one value a line.
mapfile -t said < <(while read -r hex; do printf "$(sed 's/../\\x&/g' <<<"$hex")\n"; done <<<"$report")
[ "${said[0]:-}" = 'C:\Program Files\mirelo_win_tandrup' ] || fail "the installed copy's own files: '${said[0]:-}'"
case ${said[1]:-} in
  'C:\users\'*'\AppData\Local\mirelo_win_tandrup') ;;
  *) fail "the installed copy keeps its files in '${said[1]:-}', not in %LOCALAPPDATA%" ;;
esac
user_dir=$prefix/drive_c/$(printf '%s' "${said[1]#C:\\}" | tr '\\' /)
[ -d "$user_dir" ] || fail "the user's folder was not made"

# The real installed program: its window opens (it found spldat and font in its own folder), Escape ends it with 0,
# and its settings are in the user's folder.
. "$(dirname "$0")/../../test_support/windows_session.sh"
w_session_begin mirelo_win_installed "$prefix" "$loader"
mkdir -p "$start"
rm -f "$user_dir/option.bini"
w_start 'C:\Program Files\mirelo_win_tandrup\mirelo_win_tandrup.exe'
w_wait_window

# While it runs, neither a silent upgrade nor a silent uninstall may go ahead: each fails with a non-zero status
# and leaves every file, the Start-menu entry and the uninstall key as they were (a running .exe cannot be replaced
# or removed, so going ahead would leave a mixed copy, or the program without its uninstaller).
no_uninstaller_copy() { ! pgrep -f '~nsu' >/dev/null; }
install_state() {
  (cd "$install_dir" && find . -printf '%p %s %T@ %C@\n' | sort)
  [ -e "$shortcut" ] && echo "Start-menu entry"
  "${wine[@]}" reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -o 'DisplayVersion.*'
  return 0
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\mirelo_win_tandrup'
before=$(install_state)
grep -q DisplayVersion <<<"$before" || fail "no uninstall key after installing"
for step in "$setup" 'C:\Program Files\mirelo_win_tandrup\uninstall.exe'; do
  ran=0
  "${wine[@]}" "$step" /S || ran=$?
  [ "$ran" -ne 0 ] || fail "'$step /S' while the program runs exited 0"
  # An uninstaller NSIS copied into %TEMP%\~nsu*.tmp would go on in the background: it is waited for.
  w_wait_for 600 no_uninstaller_copy || fail "an uninstaller copy still runs after 60 s"
  after=$(install_state)
  [ "$after" = "$before" ] || fail "'$step /S' while the program runs changed the installed copy:
$(diff <(echo "$before") <(echo "$after"))"
  echo "while the program runs: '$step /S' ended with $ran and changed nothing"
done
# Started by a person, the uninstaller asks for the program to be closed (Retry/Cancel); Cancel changes nothing.
message_box() { box=$(xdotool search --onlyvisible --class '^uninstall\.exe$' 2>/dev/null | head -n 1); [ -n "$box" ]; }
(exec "$loader" 'C:\Program Files\mirelo_win_tandrup\uninstall.exe') >/dev/null 2>&1 </dev/null &
box_pid=$!
w_wait_for 600 message_box || fail "the uninstaller started by a person showed no message while the program runs"
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
sleep 0.2
xdotool key Escape
w_wait_for 300 eval '! kill -0 "$box_pid" 2>/dev/null' || fail "Cancel did not end the uninstaller"
ran=0
wait "$box_pid" || ran=$?
[ "$ran" -ne 0 ] || fail "the uninstaller ended with 0 after Cancel"
w_wait_for 600 no_uninstaller_copy || fail "an uninstaller copy still runs after 60 s"
[ "$(install_state)" = "$before" ] || fail "Cancel in the uninstaller's message changed the installed copy"
echo "while the program runs: uninstall.exe asked to close it (a ${WIDTH}x$HEIGHT box); Cancel: status $ran," \
     "nothing changed"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended while the installer and the uninstaller ran"
w_press_escape
w_wait_exit 20
[ -n "$status" ] || fail "the installed program did not end after Escape"
[ "$status" -eq 0 ] || fail "the installed program ended with $status after Escape"
[ -f "$user_dir/option.bini" ] || fail "the installed program saved no option.bini in %LOCALAPPDATA%: $(ls "$user_dir")"
[ ! -e "$install_dir/option.bini" ] || fail "the installed program wrote option.bini under Program Files"
w_session_end
trap - EXIT
echo "the installed program: its window opened; Escape ended it with 0; option.bini kept in ${said[1]}"
echo "kept by the user" >"$user_dir/option.bini"

# Once it is closed, an upgrade goes ahead and replaces the program.
old_program=$(stat -c %Z "$install_dir/mirelo_win_tandrup.exe")
sleep 1  # the change time counts whole seconds
"${wine[@]}" "$setup" /S || fail "the silent upgrade over the closed program failed"
[ "$(stat -c %Z "$install_dir/mirelo_win_tandrup.exe")" != "$old_program" ] ||
  fail "the upgrade left the program as it was"

# uninstall.exe ends with the status of uninstall-core.exe, which does the work: a stand-in core that fails with 7
# (made with NSIS, as the real one is) must fail it with 7 and leave the copy as it was.
fake_core=$(mktemp -d)
printf '%s\n' 'Unicode true' 'Target amd64-unicode' 'OutFile "uninstall-core.exe"' 'SilentInstall silent' \
  'RequestExecutionLevel user' 'Function .onInit' '  SetErrorLevel 7' '  Quit' 'FunctionEnd' 'Section' 'SectionEnd' \
  >"$fake_core/core.nsi"
(cd "$fake_core" && makensis -V1 core.nsi >/dev/null) || fail "the stand-in uninstall-core.exe could not be made"
cp "$install_dir/uninstall-core.exe" "$fake_core/real-core.exe"
cp "$fake_core/uninstall-core.exe" "$install_dir/uninstall-core.exe"
ran=0
"${wine[@]}" 'C:\Program Files\mirelo_win_tandrup\uninstall.exe' /S || ran=$?
[ "$ran" -eq 7 ] || fail "uninstall.exe /S ended with $ran where its uninstall-core.exe failed with 7"
[ -e "$install_dir/mirelo_win_tandrup.exe" ] && [ -e "$install_dir/uninstall.exe" ] ||
  fail "a failed uninstall removed files: $(ls "$install_dir")"
cp "$fake_core/real-core.exe" "$install_dir/uninstall-core.exe"
rm -rf "$fake_core"
echo "uninstall.exe /S passes on its core's failure (status 7)"

# When uninstall.exe /S returns, the work is done: only its own file (in use until it ends) and then the folder are
# swept away a moment later.
ran=0
"${wine[@]}" 'C:\Program Files\mirelo_win_tandrup\uninstall.exe' /S || ran=$?
[ "$ran" -eq 0 ] || fail "the uninstaller ended with $ran"
left=$(cd "$install_dir" 2>/dev/null && find . -mindepth 1 ! -name uninstall.exe | sort)
[ -z "$left" ] || fail "uninstall.exe /S returned before its work was done; still there: $left"
[ ! -e "$shortcut" ] || fail "the Start-menu entry stayed after uninstall.exe /S returned"
"${wine[@]}" reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall key stayed after uninstall.exe /S returned"
w_wait_for 100 eval '[ ! -e "$install_dir" ]' || fail "the uninstaller left: $(ls "$install_dir")"
[ "$(cat "$user_dir/option.bini")" = "kept by the user" ] || fail "uninstalling touched the user's folder"

# Install folders around the longest the program can start its up-scaler from: that path, the folder and
# \mirelo-converter\mirelo-converter_x64.exe (42 characters), must stay within 259 characters. One too long is refused
# with status 2 and nothing made; the longest installs and uninstalls as any other.
folder_of_length() {
  local path='C:' part left
  while [ "${#path}" -lt "$1" ]; do
    left=$(($1 - ${#path} - 1))
    [ "$left" -gt 100 ] && left=100
    part=$(printf '%*s' "$left" '' | tr ' ' l)
    path+="\\$part"
  done
  printf '%s' "$path"
}
unix_of() { printf '%s/drive_c/%s' "$prefix" "$(printf '%s' "${1#C:\\}" | tr '\\' /)"; }
too_long=$(folder_of_length 218) longest=$(folder_of_length 217)
ran=0
"${wine[@]}" "$setup" /S "/D=$too_long" || ran=$?
[ "$ran" -eq 2 ] || fail "a silent install into a folder of 218 characters ended with $ran, not 2"
[ ! -e "$(unix_of "$too_long")" ] || fail "the refused install made its folder"
"${wine[@]}" reg query "$uninstall_key" >/dev/null 2>&1 && fail "the refused install wrote its uninstall key"
"${wine[@]}" "$setup" /S "/D=$longest" || fail "the install into a folder of 217 characters failed"
[ -e "$(unix_of "$longest")/mirelo_win_tandrup.exe" ] || fail "nothing was installed in a folder of 217 characters"
"${wine[@]}" "$longest\\uninstall.exe" /S || fail "the uninstaller of the copy in 217 characters failed"
w_wait_for 100 eval '[ ! -e "$(unix_of "$longest")" ]' || fail "the uninstaller left: $(ls "$(unix_of "$longest")")"
rm -rf "$(dirname "$(dirname "$(unix_of "$longest")")")"
echo "install folders: 218 characters refused (status 2), 217 installed and uninstalled"
echo "installer: $(stat -c %s "$setup") bytes; zip: $(stat -c %s "$zip") bytes"
