#!/usr/bin/env bash
# The launcher of a system-wide installation against a stand-in program that prints its working directory: the
# per-user start directory made and linked on the first start, kept on the next, and a read-only HOME whose links
# are already right (the program must start), in a private mount namespace so nothing outlives the test.
# Usage: launcher_test.sh <launcher.sh>
set -uo pipefail
launcher_source=$1
work=$(mktemp -d /tmp/mirelo_launcher_XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The installed layout: bin/ with the launcher as a system-wide install has it, lib/mirelo_win_tandrup/ with
# the program and two data files.
app=$work/usr/lib/mirelo_win_tandrup
mkdir -p "$work/usr/bin" "$app/mirelo-converter"
sed 's/^system_install=no$/system_install=yes/' "$launcher_source" >"$work/usr/bin/mirelo_win_tandrup"
grep -qx 'system_install=yes' "$work/usr/bin/mirelo_win_tandrup" || fail "the launcher has no system_install=no line"
chmod +x "$work/usr/bin/mirelo_win_tandrup"
printf '#!/bin/sh\npwd\n' >"$app/mirelo_win_tandrup"
chmod +x "$app/mirelo_win_tandrup"
echo picture >"$app/spldat"
echo font >"$app/font"
app=$(readlink -f "$app")

# Starts the launcher with HOME=$1; sets out and status. With "ro" as $2, HOME is read-only for the launcher
# and the program: a bind mount in a mount namespace of their own.
start() {
  local home=$1 how=${2:-rw}
  if [ "$how" = ro ]; then
    out=$(HOME=$home unshare --mount --propagation private sh -c \
      'mount --bind "$HOME" "$HOME" && mount -o remount,ro,bind "$HOME" "$HOME" && exec "$0"' \
      "$work/usr/bin/mirelo_win_tandrup" 2>&1)
  else
    out=$(cd / && HOME=$home "$work/usr/bin/mirelo_win_tandrup" 2>&1)
  fi
  status=$?
}

can_mount_read_only() {
  mkdir -p "$work/probe"
  unshare --mount --propagation private sh -c \
    'mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" "$0" && ! touch "$0/x" 2>/dev/null' "$work/probe" \
    2>/dev/null
}

home=$work/home
start_dir=$home/.local/share/mirelo_win_tandrup
mkdir -p "$home"
# case | HOME as the launcher sees it | what the start directory holds before | want status | the fault it guards against
while IFS='|' read -r name how before want reason; do
  [ -n "$name" ] || continue
  case $before in
    wrong-link) ln -sfn "$work/elsewhere" "$start_dir/spldat" ;;
    stale-link) ln -sfn "$app/dropped_by_upgrade" "$start_dir/dropped_by_upgrade" ;;
  esac
  if [ "$how" = ro ] && ! can_mount_read_only; then
    echo "SKIP: no read-only bind mount here (needs root and unshare)"
    exit 77
  fi
  start "$home" "$how"
  [ "$status" -eq "$want" ] || fail "$name: status $status (want $want): $out"
  if [ "$want" -eq 0 ]; then
    [ "$out" = "$(readlink -f "$start_dir")" ] || fail "$name: the program ran in $out, not in the start directory"
    for file in spldat font mirelo-converter; do
      [ "$(readlink "$start_dir/$file")" = "$app/$file" ] || fail "$name: $file does not link to the installed one"
    done
  else
    case $out in *"cannot prepare the start directory"*) ;; *) fail "$name: no reason given: $out" ;; esac
  fi
  echo "PASS $name (guards against: $reason)"
done <<'EOF_CASES'
first start|rw|nothing|0|the per-user start directory not made or not linked
second start|rw|links|0|a later start breaking what the first one made
read-only home, links right|ro|links|0|ln -sfn re-run on correct links failing with "Read-only file system"
read-only home, a stale link|ro|stale-link|0|a stale link that cannot be removed stopping the start
read-only home, a wrong link|ro|wrong-link|1|a link that must change but cannot being passed over silently
EOF_CASES
echo "PASS: the launcher starts the program from a writable and from a read-only HOME"
