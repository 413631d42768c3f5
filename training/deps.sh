#!/usr/bin/env bash
# Installs what training needs from Debian and skips what is there: torch and friends, rsvg-convert for the
# icons, GNU time for time_design.py's peak memory, edje_decc (libedje-bin) to unpack Enlightenment's
# backgrounds, and the packages whose pictures are the training material (listed in manifest.tsv), the later
# generations' too (data.py MATERIAL). The packages kept for the independent check (data.py
# HELD_OUT_PACKAGES) are never installed from here.
set -euo pipefail
packages=(
  python3-torch python3-numpy python3-pil python3-onnx python3-opencv librsvg2-bin time
  plasma-workspace-wallpapers python3-skimage ukui-wallpapers gnome-backgrounds wesnoth-1.16-data
  papirus-icon-theme mate-backgrounds lomiri-wallpapers-20.04 lomiri-wallpapers-16.04 gimp-help-en openclipart-png
  enlightenment-data libedje-bin
  endless-sky-data palapeli-data tuxpaint-data plee-the-bear-data pingus-data teeworlds-data kdegames-card-data-kf5
)
bash "$(dirname "$0")/../scripts/install_missing.sh" "${packages[@]}"
