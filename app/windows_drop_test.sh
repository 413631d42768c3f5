#!/usr/bin/env bash
# Files dropped on the real Windows program's window under Wine, through XDND as a Linux file manager drops them
# (Wine hands them to the program as WM_DROPFILES with Z:\ paths), reach the up-scaler byte for byte: a stand-in
# in mirelo-converter\ notes the arguments it was given, and each job must name the dropped file and the output
# derived from it exactly. Names with characters that a command interpreter, a code page or a URI would change, in a
# start directory named so too; files beside which the output goes, then a folder with the output folder chosen.
# Usage: windows_drop_test.sh PROGRAM_EXE STAGE_DIR STAND_IN_EXE XDND_DROP SHOT_DIR WINE_PREFIX WINE_LOADER
set -uo pipefail
program=$1 stage=$2 stand_in=$3 xdnd_drop=$4 shots=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../test_support/windows_session.sh"
fail() {
  echo "FAIL: $*"
  w_program_said
  [ -f "$received" ] && sed 's/^/  stand-in got: /' "$received" | tail -n 20
  exit 1
}
w_session_begin mirelo_win_drop "$6" "$7" "$shots"
received=""

# One name a row, and what in it has gone wrong before somewhere.
names=(
  "猫 写真 🐱.png"              # CJK and a character beyond the BMP (a UTF-16 surrogate pair), spaces
  "a & b.png"                   # the command interpreter's separator
  "%PATH%.png"                  # a variable reference for cmd.exe, and '%' for a URI
  "caret ^ and bang !.png"      # cmd.exe's escape, delayed expansion
  "it's (1).png"                # quote and parentheses
  "-leading dash.png"           # read as an option if it ever led an argument
  "plain.png"
  "%41 is not A #1.png"         # what a URI decoder applied twice, or one that stops at '#', would change
  "e-acute é and ß, ü.png"      # Latin-1 letters, which an ANSI code page would hold differently
)
pics=$work/pictures
mkdir -p "$pics"
one_pixel_png=$here/../test_support/one_pixel.png
paths=()
for name in "${names[@]}"; do
  cp "$one_pixel_png" "$pics/$name"
  paths+=("$pics/$name")
done

# The Windows path Wine gives a Unix path: drive Z: is the root.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
# The runs the stand-in noted, decoded: one line a run, its arguments separated by tabs.
decode_runs() {
  [ -f "$received" ] || return 0
  local hex run=""
  while IFS= read -r hex; do
    hex=${hex%$'\r'}
    if [ "$hex" = end ]; then
      printf '%s\n' "$run"
      run=""
      continue
    fi
    run+=$(printf "$(sed 's/../\\x&/g' <<<"$hex")")$'\t'
  done <"$received"
}
runs_noted() { if [ -f "$received" ]; then grep -c '^end' "$received"; else echo 0; fi; }
runs_done() { [ "$(runs_noted)" -ge "$1" ]; }
# outputs_there DIR PATH...: the output of every input path is in DIR.
outputs_there() {
  local dir=$1 path name
  shift
  for path in "$@"; do
    name=${path##*/}
    [ -f "$dir/${name%.png}(scale)(x2.0).png" ] || return 1
  done
}

# check_runs OUTPUT_DIR PATH...: the stand-in ran once for each input path, with it and its output in OUTPUT_DIR
# exactly, the other arguments as the default settings say; then its notes are cleared for the next round.
check_runs() {
  local out_dir=$1 path name input output matches run args
  shift
  w_wait_for 600 runs_done $# || fail "the stand-in ran $(runs_noted) of $# times"
  w_wait_for 300 outputs_there "$out_dir" "$@" || fail "not every job wrote its output: $(ls "$out_dir")"
  mapfile -t runs < <(decode_runs)
  [ "${#runs[@]}" -eq $# ] || fail "${#runs[@]} runs for $# dropped files"
  for path in "$@"; do
    name=${path##*/}
    input=$(windows_path "$path")
    output=$(windows_path "$out_dir/${name%.png}(scale)(x2.0).png")
    matches=0
    for run in "${runs[@]}"; do
      IFS=$'\t' read -r -a args <<<"$run"
      [ "${args[1]:-}" = "$input" ] || continue
      matches=$((matches + 1))
      [ "${args[0]}" = -i ] && [ "${args[2]}" = -m ] && [ "${args[3]}" = scale ] && [ "${args[4]}" = -j ] &&
        [ "${args[6]}" = --scale_ratio ] && [ "${args[7]}" = 2.0 ] && [ "${args[8]}" = -o ] ||
        fail "unexpected arguments for '$name': $run"
      [ "${args[9]:-}" = "$output" ] || fail "output path for '$name' arrived as '${args[9]:-}', want '$output'"
      [ "${#args[@]}" -eq 10 ] || fail "${#args[@]} arguments for '$name': $run"
    done
    [ "$matches" -eq 1 ] || fail "'$input' reached the up-scaler $matches times; runs: $(printf '%s | ' "${runs[@]}")"
  done
  rm -f "$received"
}

# drop PATH...: dropped on the middle of the client area, as one drag.
drop() {
  local said
  said=$("$xdnd_drop" "$window" $((win_w / 2)) $((win_h - 160)) "$@" 2>&1) || fail "the drop failed: $said"
  echo "ok: $said through XDND"
}

# The start directory itself under a name a command line or a code page would change: the program, its data files,
# the up-scaler it starts and the output folder all lie under it.
start="$work/開始 & 100% ^! (x)/mirelo"
w_lay_out_start "$program" "$stage" "$stand_in"
received=$start/mirelo-converter/received_arguments
w_start
w_wait_window
xdotool mousemove 0 0
w_screenshot before_drop

# --- 1. The files, outputs beside them ---
drop "${paths[@]}"
check_runs "$pics" "${paths[@]}"
w_screenshot after_drop
echo "ok: all ${#names[@]} names reached the up-scaler byte for byte, input and output beside it"

# --- 2. A folder of the same names and a file, outputs in the output folder under the start directory ---
folder="$work/写真 & 100% (2)"
mkdir -p "$folder"
inside=()
for name in "${names[@]:0:4}"; do
  cp "$pics/$name" "$folder/$name"
  inside+=("$folder/$name")
done
w_choose 5 2 2   # Output -> the output folder
drop "$folder" "$pics/plain.png"
check_runs "$start/output" "${inside[@]}" "$pics/plain.png"
echo "ok: a dropped folder's pictures and a file reached it byte for byte, outputs under the start directory"
[ ! -s "$start/mirelo_win_tandrup.log" ] || fail "the program logged failures"

# --- 3. A folder holding a Unix link to itself, which Wine shows as a folder: its one picture ran 17 times ---
loop="$work/loop"
mkdir -p "$loop"
cp "$pics/plain.png" "$loop/looped.png"
ln -s . "$loop/self"
cp "$pics/plain.png" "$work/after the loop.png"
drop "$loop"
drop "$work/after the loop.png"   # comes out after every path of the first drop
check_runs "$start/output" "$loop/looped.png" "$work/after the loop.png"
[ ! -s "$start/mirelo_win_tandrup.log" ] || fail "the program logged failures: $(cat "$start/mirelo_win_tandrup.log")"
echo "ok: a folder that links to itself is walked once"

# --- 4. A folder whose only pictures have names Windows keeps for devices: a log line each, and one for it ---
devices="$work/devices"
mkdir -p "$devices"
cp "$pics/plain.png" "$devices/CON.png"
cp "$pics/plain.png" "$devices/nul.jpg"
drop "$devices"
logged() { [ "$(grep -c -e 'CON.png	name Windows keeps' -e 'nul.jpg	name Windows keeps' -e 'devices	nothing to convert' \
                  "$start/mirelo_win_tandrup.log" 2>/dev/null)" -eq 3 ]; }
w_wait_for 300 logged || fail "not logged: $(cat "$start/mirelo_win_tandrup.log" 2>/dev/null)"
w_screenshot nothing_to_convert
[ "$(runs_noted)" -eq 0 ] || fail "the up-scaler ran for a device name"
echo "ok: pictures named for devices are logged, and the drop says it had nothing to convert"

w_press_escape
w_wait_exit 20
[ -n "$status" ] || fail "the program did not end after Escape"
[ "$status" -eq 0 ] || fail "exit status $status after Escape"
echo "PASS: screenshots in $shots"
