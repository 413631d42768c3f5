#!/usr/bin/env bash
# The Windows build writes and reads settings files byte for byte as the Linux build does: the same changes made
# with the Linux bini tool and with the Windows one (under Wine) give identical files, in a folder whose name no
# ANSI code page holds, and each build dumps the other's file alike. A file that cannot be written is refused with
# the system's reason.
# Usage: windows_settings_test.sh LINUX_BINI WINDOWS_BINI_EXE WINE...
# (Wine shows the Linux file system as drive Z:.)
set -euo pipefail
linux_bini=$1 windows_bini=$2
shift 2
wine=("$@")
export LC_ALL=C.UTF-8  # Wine reads its command line in the locale's character set
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
linux_dir="$work/linux 猫 写真 🐱"
windows_dir="$work/windows 猫 写真 🐱"
mkdir -p "$linux_dir" "$windows_dir"

# The program's six settings in the order it saves them, then values of the other types and an escaped string.
changes=(
  "option noise int 2" "option size int 1" "option output int 1" "option core int 2" "option caution int 1"
  "option eng int 1" "option noise int 0" "extra ratio double 1.6" "extra tiny double -2.5e-300"
  "extra name string 猫\\x00\\x0a写真" "extra big int -9223372036854775808"
)
for change in "${changes[@]}"; do
  read -r section key type value <<<"$change"
  "$linux_bini" set "$linux_dir/option.bini" "$section" "$key" "$type" "$value"
  "${wine[@]}" "$windows_bini" set "Z:$windows_dir/option.bini" "$section" "$key" "$type" "$value"
done
if ! cmp "$linux_dir/option.bini" "$windows_dir/option.bini"; then
  echo "FAIL: the Windows build wrote other bytes than the Linux build for the same settings" >&2
  exit 1
fi
# Each build reads the other's file; Windows' standard output ends its lines with CR LF.
"$linux_bini" dump "$windows_dir/option.bini" >"$work/linux.dump"
"${wine[@]}" "$windows_bini" dump "Z:$linux_dir/option.bini" | tr -d '\r' >"$work/windows.dump"
if ! cmp "$work/linux.dump" "$work/windows.dump"; then
  echo "FAIL: the two builds read the same file differently" >&2
  diff "$work/linux.dump" "$work/windows.dump" >&2 || true
  exit 1
fi
grep -q '^option	eng	int	1$' "$work/windows.dump" || { echo "FAIL: dump lacks the settings" >&2; exit 1; }
ls "$windows_dir" | grep -qv '^option.bini$' && { echo "FAIL: temporary file left beside the settings" >&2; exit 1; }

# A settings file that cannot be written is refused alike, with the system's reason, and nothing is changed: a
# folder named option.bini (unreadable: the read says why) and a path through a regular file (the save says why).
mkdir -p "$work/blocked/option.bini/inside"
printf 'plain' >"$work/blocked/plain"
for target in "option.bini:cannot read" "plain/option.bini:cannot save"; do
  name=${target%%:*} said=${target#*:}
  if "${wine[@]}" "$windows_bini" set "Z:$work/blocked/$name" option noise int 1 2>"$work/err" >/dev/null; then
    echo "FAIL: the Windows build reported $name as saved" >&2
    exit 1
  fi
  reason=$(tr -d '\r' <"$work/err" | sed -n "s/^bini: .*: $said: //p")
  [ -n "$reason" ] || { echo "FAIL: no reason for $name: $(cat "$work/err")" >&2; exit 1; }
  echo "$name: $said: $reason"
done
[ -d "$work/blocked/option.bini/inside" ] && [ "$(cat "$work/blocked/plain")" = plain ] ||
  { echo "FAIL: a refused save changed what stood there" >&2; exit 1; }
[ "$(ls -A "$work/blocked" | wc -l)" = 2 ] || { echo "FAIL: temporary file left: $(ls -A "$work/blocked")" >&2; exit 1; }
echo "settings files identical ($(stat -c %s "$linux_dir/option.bini") bytes)"
