#!/bin/sh
# Starts mirelo_win_tandrup in its start directory: the program reads spldat, font and the up-scaler from
# its working directory and keeps option.bini, the "output" folder and its log there.
here=$(dirname "$(readlink -f "$0")")
app_dir=$(readlink -f "$here/../lib/mirelo_win_tandrup")
# "yes" in a system-wide installation (set when it is installed under /usr or /opt, as the Debian
# package is): its files belong to the package manager, so every user keeps their own start directory.
system_install=no
start_dir=$app_dir

# The per-user start directory holds a link to each installed file; what the user made there is kept.
link_installed_files() {
  for path in "$app_dir"/* ; do
    name=${path##*/}
    # The program itself, and a user's files left there by an older in-place installation.
    case $name in mirelo_win_tandrup | option.bini | output) continue ;; esac
    [ -e "$path" ] || continue
    if [ -L "$start_dir/$name" ] || [ ! -e "$start_dir/$name" ]; then
      # A link that is already right is left alone: the start directory may be read-only by now.
      [ -L "$start_dir/$name" ] && [ "$(readlink "$start_dir/$name")" = "$path" ] && continue
      ln -sfn "$path" "$start_dir/$name" || return 1
    fi
  done
  # Links to files a newer package no longer has would only confuse the program.
  for link in "$start_dir"/* ; do
    [ -L "$link" ] && [ ! -e "$link" ] && case $(readlink "$link") in "$app_dir"/*) rm -f "$link" 2>/dev/null ;; esac
  done
  return 0
}

# An installation the user cannot write to would silently lose every setting, and a system-wide one must
# not collect one user's files: use a per-user start directory that links to the installed files instead.
if [ "$system_install" = yes ] || [ ! -w "$app_dir" ]; then
  data_home=${XDG_DATA_HOME:-}
  # The base directory rules ignore a relative XDG_DATA_HOME.
  case $data_home in /*) ;; *) data_home= ;; esac
  if [ -z "$data_home" ]; then
    if [ -z "${HOME:-}" ]; then
      echo "mirelo_win_tandrup: neither XDG_DATA_HOME nor HOME is set; no place for the settings" >&2
      exit 1
    fi
    data_home=$HOME/.local/share
  fi
  start_dir=$data_home/mirelo_win_tandrup
  if ! mkdir -p "$start_dir" || ! link_installed_files; then
    echo "mirelo_win_tandrup: cannot prepare the start directory $start_dir" >&2
    exit 1
  fi
fi
cd "$start_dir" || exit 1
exec "$app_dir/mirelo_win_tandrup"
