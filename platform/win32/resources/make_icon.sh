#!/usr/bin/env bash
# Makes the program's .ico from its 256-pixel PNG: smaller sizes scaled down smoothly (netpbm) for the caption and
# the task bar, which would otherwise scale the big picture down coarsely, and the PNG itself for large views.
# Usage: make_icon.sh ICON.png OUT.ico
set -euo pipefail
source_png=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=()
for n in 16 24 32 48 64; do
  pngtopam -alphapam "$source_png" | pamscale -width "$n" -height "$n" -filter sinc | pamtopng >"$work/icon_$n.png"
  sizes+=("$work/icon_$n.png")
done
icotool -c -o "$out" "${sizes[@]}" --raw="$source_png"
