#!/usr/bin/env bash
# The real Windows program under Wine, in the test command's X display: the window appears with its menu bar in
# Japanese and in English (screenshots kept), menu items clicked with the mouse change option.bini as the table
# below says (read back with the Linux bini tool), and Escape and the close box each end the program with status 0
# and the settings saved, as does the File menu's Exit; with a folder named option.bini a change is told unsaved,
# once, on the window and in the log.
# Usage: windows_window_test.sh PROGRAM_EXE STAGE_DIR BINI_TOOL SHOT_DIR WINE_PREFIX WINE_LOADER
set -uo pipefail
program=$1 stage=$2 bini_tool=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../test_support/windows_session.sh"
w_session_begin mirelo_win_window "$5" "$6" "$shots"

# Each row: menu, item, items in that menu, then the setting it must leave in option.bini.
# Japanese at first (no option.bini), then English once the language item has been chosen.
first_run=(
  "2 3 3 noise 2"    # Noise reduction -> high
  "3 2 4 size 1"     # Scale -> x1.5
  "4 3 3 core 2"     # CPU -> all threads
  "5 2 2 output 1"   # Output -> the output folder
  "6 2 2 caution 1"  # Warning -> not shown
  "7 2 2 eng 1"      # Language -> English
  "3 3 4 size 2"     # Scale -> x1.6, in the English bar
  "2 2 3 noise 1"    # Noise reduction -> low
)
# The second run starts from a file written with the Linux tool: English, and values the menus then change back.
preset=("noise 2" "size 0" "core 1" "output 1" "caution 1" "eng 1")
second_run=(
  "7 1 2 eng 0"      # Language -> Japanese
  "5 1 2 output 0"   # Output -> beside the input
  "4 1 3 core 0"     # CPU -> half
)

# Checks that option.bini holds KEY VALUE in the section "option" for every "KEY VALUE" given.
expect_settings() {
  local dump pair key value
  [ -f "$start/option.bini" ] || fail "option.bini was not written"
  dump=$("$bini_tool" dump "$start/option.bini") || fail "bini dump failed: $dump"
  for pair in "$@"; do
    read -r key value <<<"$pair"
    grep -qx "option"$'\t'"$key"$'\t'"int"$'\t'"$value" <<<"$dump" || fail "$key is not $value in: $(tr '\n' ' ' <<<"$dump")"
  done
  echo "ok: option.bini: $(tr '\t\n' ': ' <<<"$dump" | sed 's/option:\([a-z]*\):int:/\1=/g')"
}

# The bar's strip as a picture signature, to tell two bars apart.
bar_signature() {
  w_bar_strip
  import -window root -crop "$((win_w - 8))x16+$((win_x + 4))+$((win_y + bar_top + 1))" png:- 2>/dev/null |
    identify -format '%#' png:- 2>/dev/null
}

# Wine draws captions in Tahoma and the caption buttons' glyphs in Marlett; it finds them only in the prefix's Fonts
# folder (scripts/wine_prefix.sh copies them there from Debian's fonts-wine). Without them the title loses its
# underscores and the buttons show the letters "0 1 r".
for own in tahoma.ttf marlett.ttf; do
  [ -f "$wine_prefix/drive_c/windows/Fonts/$own" ] || fail "the Wine prefix has no $own in its Fonts folder"
done
# The close box's glyph, the only near-black pixels at the caption's right end (the buttons' shading and the frame
# are lighter): Marlett's cross is the same mirrored either way and black in its middle; a letter in its place is
# not ("r" leaves a single pixel that dark), nor is the empty box of a missing glyph.
close_glyph_is_a_cross() {
  local glyph=$work/close_glyph.png mirrored=$work/close_glyph_mirrored.png size mirror
  glyph_w=0 glyph_h=0
  w_bar_strip
  import -window root -crop "24x${bar_top}+$((win_x + win_w - 24))+$win_y" png:- 2>/dev/null |
    convert png:- -colorspace Gray -threshold 25% -trim +repage "$glyph" 2>/dev/null || return 1
  size=$(identify -format '%w %h' "$glyph" 2>/dev/null) || return 1
  read -r glyph_w glyph_h <<<"$size"
  [ "$glyph_w" -ge 5 ] && [ "$glyph_h" -ge 5 ] || return 1
  [ "$(convert "$glyph" -format "%[fx:p{$((glyph_w / 2)),$((glyph_h / 2))}.r < 0.5]" info: 2>/dev/null)" = 1 ] ||
    return 1
  for mirror in -flop -flip; do
    convert "$glyph" "$mirror" "$mirrored" 2>/dev/null || return 1
    [ "$(compare -metric AE "$glyph" "$mirrored" null: 2>&1)" = 0 ] || return 1
  done
}

# --- 1. Japanese at first; every choice of the table; Escape ---
w_lay_out_start "$program" "$stage"
w_start
w_wait_window
xdotool mousemove 0 0
w_screenshot ja_window
w_bar_strip
w_screenshot caption_buttons "72x${bar_top}+$((win_x + win_w - 72))+$win_y"
close_glyph_is_a_cross || fail "the close box shows no cross (Marlett missing?): dark pixels over ${glyph_w}x$glyph_h"
echo "ok: the caption's close box shows Marlett's cross (${glyph_w}x$glyph_h)"
ja_bar=$(bar_signature)
echo "ok: the window appeared, ${win_w}x$win_h, its bar drawn (contrast $(w_bar_contrast), Japanese)"
w_open_menu 2
w_screenshot ja_noise_menu "$((win_w + 40))x$((win_h + 40))+$win_x+$win_y"
w_close_menus
for row in "${first_run[@]}"; do
  read -r menu item items _ <<<"$row"
  w_choose "$menu" "$item" "$items"
  if [ "$row" = "7 2 2 eng 1" ]; then
    w_forget_menus
    xdotool mousemove 0 0
    w_wait_for 50 w_bar_drawn || fail "the English bar stayed blank"
    w_screenshot en_window
    [ "$(bar_signature)" != "$ja_bar" ] || fail "the bar looks the same after switching to English"
    w_open_menu 3
    w_screenshot en_scale_menu "$((win_w + 40))x$((win_h + 40))+$win_x+$win_y"
    w_close_menus
  fi
done
# The menu may leave its own keyboard mode behind only once the pointer is elsewhere.
kill -0 "$app_pid" 2>/dev/null || fail "the program ended while its menus were used"
w_press_escape
w_wait_exit 20
[ -n "$status" ] || fail "the program did not end after Escape"
[ "$status" -eq 0 ] || fail "exit status $status after Escape"
wanted=()
for row in "${first_run[@]}"; do wanted+=("$(cut -d' ' -f4- <<<"$row")"); done
# The last choice of each setting is what stays.
declare -A last=()
for pair in "${wanted[@]}"; do last[${pair% *}]=${pair#* }; done
final=()
for key in "${!last[@]}"; do final+=("$key ${last[$key]}"); done
expect_settings "${final[@]}"
echo "ok: Escape ended the program with 0, the menu choices saved"

# --- 2. English from a file written by the Linux tool; back to Japanese; the close box ---
rm -f "$start/option.bini"
for pair in "${preset[@]}"; do
  read -r key value <<<"$pair"
  "$bini_tool" set "$start/option.bini" option "$key" int "$value" >/dev/null || fail "bini set $key failed"
done
w_start
w_wait_window
w_forget_menus
xdotool mousemove 0 0
w_screenshot en_preset_window
[ "$(bar_signature)" != "$ja_bar" ] || fail "the bar is Japanese although option.bini says English"
for row in "${second_run[@]}"; do
  read -r menu item items _ <<<"$row"
  w_choose "$menu" "$item" "$items"
  [ "$row" != "7 1 2 eng 0" ] || w_forget_menus
done
xdotool mousemove 0 0
w_wait_for 50 w_bar_drawn || fail "the Japanese bar stayed blank"
w_screenshot ja_after_switch
[ "$(bar_signature)" = "$ja_bar" ] || fail "the bar switched back to Japanese differs from the first Japanese bar"
# The second and third runs end with the choices of the second run in option.bini.
ends_with_the_choices_kept() { # how the program was told to end
  w_wait_exit 20
  [ -n "$status" ] || fail "the program did not end after $1"
  [ "$status" -eq 0 ] || fail "exit status $status after $1"
  expect_settings "eng 0" "output 0" "core 0" "noise 2" "size 0" "caution 1"
}
# Wine draws the caption and its buttons itself: the close box is the rightmost, in the caption's middle.
w_bar_strip
close_x=$((win_x + win_w - 4 - 8)) close_y=$((win_y + (bar_top + 2) / 2))
w_screenshot caption "$((win_w))x$((bar_top + 2))+$win_x+$win_y"
xdotool mousemove "$close_x" "$close_y"
sleep 0.2
xdotool mousedown 1
sleep 0.1
xdotool mouseup 1
ends_with_the_choices_kept "its close box was clicked"
echo "ok: the close box ended the program with 0, the choices saved over the preset file"

# --- 3. File -> Exit, the last item of the first menu (below a separator) ---
w_start
w_wait_window
w_forget_menus
w_open_menu 1
w_screenshot ja_file_menu "$((win_w + 40))x$((win_h + 40))+$win_x+$win_y"
xdotool mousemove "$((popup_x + popup_w / 2))" "$((popup_y + popup_h - 10))"
sleep 0.2
# Pressed and released as a hand does; a click Wine's menu loop did not take leaves the list open, so it comes again.
for _ in 1 2 3; do
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  w_wait_for 50 w_no_popup && break
done
ends_with_the_choices_kept "File -> Exit"
echo "ok: File -> Exit ended the program with 0, the settings kept"

# --- 4. A folder named option.bini: a change cannot be saved, and the window and the log say so once ---
rm -f "$start/option.bini" "$start/mirelo_win_tandrup.log"
mkdir -p "$start/option.bini/inside"
# The notice's dark band over the top right of the picture, where no text reaches: its red level, 0 to 255.
notice_corner_red() {
  w_bar_strip
  import -window root -crop "1x1+$((win_x + win_w - (win_w - 512) / 2 - 6))+$((win_y + bar_bottom + 4))" png:- 2>/dev/null |
    convert png:- -format '%[fx:int(255*r)]' info: 2>/dev/null
}
notice_shown() { [ "$(notice_corner_red)" -lt 32 ] 2>/dev/null; }
w_start
w_wait_window
w_forget_menus
xdotool mousemove 0 0
notice_shown && fail "a notice shows before anything was saved"
w_choose 2 3 3  # Noise reduction -> high: the save fails
xdotool mousemove 0 0
w_wait_for 50 notice_shown || fail "no notice on the window after a save that failed"
w_screenshot ja_not_saved_notice
w_choose 3 2 4  # a second failure is not told again
w_press_escape
w_wait_exit 20
[ "$status" = 0 ] || fail "exit status '$status' with a folder named option.bini"
[ -d "$start/option.bini/inside" ] || fail "the folder named option.bini was changed"
log=$(cat "$start/mirelo_win_tandrup.log" 2>/dev/null)
[ "$(grep -c 'option.bini' <<<"$log")" = 1 ] || fail "the failed save not logged once: $log"
grep -q 'settings not saved' <<<"$log" || fail "the log does not say the settings were not saved: $log"
[ -n "$(cut -f3 <<<"$log" | sed 's/.*: //')" ] || fail "the log gives no reason: $log"
echo "ok: a folder named option.bini: told once on the window and in the log ($(cut -f3 <<<"$log"))"
echo "PASS: screenshots in $shots"
