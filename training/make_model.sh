#!/bin/bash
# Rebuild one model from the packaged pictures: patch bank, training, ONNX export, evaluation.
# Usage: training/make_model.sh x2|noise1|noise2|noise1_x2|noise2_x2 [extra train.py flags]
# The joint denoise-and-enlarge networks (noise*_x2) are exported beside their run and evaluated
# against the chain of the shipped denoiser and x2: copy one into models/ only if it measures better.
# A run that was stopped resumes from its last checkpoint; FRESH=1 starts it over.
set -euo pipefail
task=${1:?usage: make_model.sh x2|noise1|noise2|noise1_x2|noise2_x2 [train.py flags]}
shift
here=$(cd "$(dirname "$0")" && pwd)
cache=${TRAIN_CACHE:-$(dirname "$here")/build/training}
runs=${TRAIN_RUNS:-$cache/runs}
py=/usr/bin/python3
export TRAIN_CACHE=$cache
cd "$here"
bash deps.sh

case $task in
  # 32 channels, 6 layers: about 43k multiply-adds per input pixel, within the speed budget.
  x2) recipe=(--task x2 --channels 32 --layers 6 --weights 0.55,0.15,0.3 --iters 24000 --batch 16 --core 40 --val-every 1000) ;;
  # Level 1 sees qualities up to 95 as well, so that it leaves light JPEGs nearly as they are.
  noise1) recipe=(--task noise1 --channels 32 --layers 6 --weights 0.5,0.25,0.25 --iters 12000 --batch 16 --core 40 --val-every 1000 --qmin 75 --qmax 95) ;;
  noise2) recipe=(--task noise2 --channels 32 --layers 6 --weights 0.5,0.25,0.25 --iters 12000 --batch 16 --core 40 --val-every 1000) ;;
  noise1_x2) recipe=(--task noise1_x2 --channels 32 --layers 6 --weights 0.55,0.15,0.3 --iters 5000 --batch 16 --core 40 --val-every 500) ;;
  noise2_x2) recipe=(--task noise2_x2 --channels 32 --layers 6 --weights 0.55,0.15,0.3 --iters 5000 --batch 16 --core 40 --val-every 500) ;;
  *) echo "unknown model $task" >&2; exit 2 ;;
esac

[ -f "$cache/patches.npy" ] || $py data.py patches --cache "$cache"
[ -n "$(ls "$cache/val" 2>/dev/null)" ] || $py data.py val --cache "$cache" > /dev/null
fresh=()
[ "${FRESH:-0}" = 1 ] && fresh=(--fresh)
# One thread: on two cores shared with builds, two threads wait on each other and run slower.
$py train.py "${recipe[@]}" --threads "${TRAIN_THREADS:-1}" --out "$runs/$task" "${fresh[@]}" "$@"
case $task in
  *_x2)
    $py export.py "$runs/$task/best.pt" "$runs/$task/$task.onnx" --size 288
    $py evaluate.py --task "$task" --net "$runs/$task/$task.onnx" | tee "$runs/$task/$task.eval.txt"
    $py evaluate.py --task "$task" --net "models/${task%_x2}.onnx,models/x2.onnx" | tee "$runs/$task/chain.eval.txt"
    ;;
  *)
    $py export.py "$runs/$task/best.pt" "models/$task.onnx" --size 288
    $py evaluate.py --task "$task" --net "models/$task.onnx" | tee "models/$task.eval.txt"
    (cd models && sha256sum *.onnx > SHA256SUMS)
    ;;
esac
