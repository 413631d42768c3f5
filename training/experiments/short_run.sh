#!/bin/bash
# One short comparison run (short_runs.md): train.py for a few thousand steps into the cache, its log beside.
# Usage: training/experiments/short_run.sh NAME [train.py flags]    e.g. short_run.sh imdn42 --arch imdn --channels 42
# The shared settings below are those of the long runs, so that only the flags given differ.
set -euo pipefail
name=${1:?usage: short_run.sh NAME [train.py flags]}
shift
training=$(cd "$(dirname "$0")/.." && pwd)
cache=${TRAIN_CACHE:-$(dirname "$training")/build/training}
out=$cache/short/$name
mkdir -p "$out"
cd "$training"
/usr/bin/python3 model.py "$@" 2>/dev/null | tee "$out/macs.txt" || true
/usr/bin/python3 train.py --task x2 --weights 0.4,0.25,0.15,0.17,0.03 --iters "${ITERS:-1500}" --batch 16 --core 40 \
  --val-every 500 --threads 1 --out "$out" "$@" 2>&1 | tee "$out/log.txt"
