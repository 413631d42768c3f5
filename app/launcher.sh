#!/bin/sh
# Starts mirelo_win_tandrup in its start directory: the program reads spldat, font and the up-scaler from
# its working directory and keeps option.bini and the "output" folder there.
here=$(dirname "$(readlink -f "$0")")
app_dir=$(readlink -f "$here/../lib/mirelo_win_tandrup")
start_dir=$app_dir
# An installation the user cannot write to would silently lose every setting: use a per-user start
# directory that links to the installed files instead.
if [ ! -w "$app_dir" ]; then
  start_dir=${XDG_DATA_HOME:-$HOME/.local/share}/mirelo_win_tandrup
  mkdir -p "$start_dir" || exit 1
  for name in spldat font mirelo-converter; do
    [ -e "$app_dir/$name" ] && ln -sfn "$app_dir/$name" "$start_dir/$name"
  done
fi
cd "$start_dir" || exit 1
exec "$app_dir/mirelo_win_tandrup"
