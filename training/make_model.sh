#!/bin/bash
# Rebuilds one of the shipped networks, models/x2.onnx, noise1.onnx or noise2.onnx, the way it was made.
# Usage: training/make_model.sh x2|noise1|noise2
# Each is a chain of stages, each a recipe of train.py that continues from its last checkpoint. The committed
# checkpoints hold the end of every denoiser stage, so on a clone noise1 and noise2 only export and score them
# again (the files come out byte for byte as shipped), and with a stage's folder removed that stage trains
# again; the first x2 has no checkpoint in the tree and trains again from git history.
# The network and its tables land beside the last stage's checkpoints (checkpoints/NAME/NAME.onnx,
# NAME.val.eval.txt, NAME.test.eval.txt); SHIP=1 also copies them into models/ and refreshes SHA256SUMS.
# Experiments that ship nothing are in experiments/ (make_experiment.sh).
set -euo pipefail
name=${1:?usage: make_model.sh x2|noise1|noise2}
here=$(cd "$(dirname "$0")" && pwd)
cache=${TRAIN_CACHE:-$(dirname "$here")/build/training}
runs=${TRAIN_RUNS:-$here/checkpoints}
py=/usr/bin/python3
export TRAIN_CACHE=$cache
cd "$here"
bash deps.sh

# The first networks' commit: their ONNX files are the start of the grown denoisers, and its training folder
# trained the shipped x2.
first=7b7ecd3
# The denoisers' design: 8 plain 3x3 layers of 34 channels (short_runs.md in experiments/), grown from the
# first networks (grow.py: the same function to start with), on realistic JPEG qualities and chroma.
blocks=(--arch plain --layers 8 --channels 34 --act relu --loss charbonnier)
jpeg=(--p444 0.2 --p422 0.1)
shares=(--weights 0.45,0.22,0.23,0.07,0.03 --batch 16 --core 40 --val-every 1000)

# A grown start, made again from the first network in git when its checkpoint folder lacks it.
grown_init() {
  local task=$1 out=$2
  [ -f "$out" ] && return 0
  mkdir -p "$(dirname "$out")"
  git -C "$here" show "$first:training/models/$task.onnx" > "$out.first.onnx"
  $py grow.py "$out.first.onnx" "$out" --task "$task" --layers 8 --channels 34
  rm -f "$out.first.onnx"
}

case $name in
  x2)
    # The first x2, 6 plain 3x3 layers of 32 channels, 24000 steps: trained by the training folder of commit
    # b12d031 on that commit's material, then without its pixel shuffle (as export.py OLD NEW does). That
    # folder runs as it was, from git, in the cache.
    old=$cache/first_x2
    [ -d "$old/training" ] ||
      { mkdir -p "$old" && git -C "$here" archive b12d031 training scripts/install_missing.sh | tar -x -C "$old"; }
    TRAIN_CACHE=$old/cache bash "$old/training/make_model.sh" x2
    mkdir -p "$runs/x2"
    $py export.py "$old/training/models/x2.onnx" "$runs/x2/x2.onnx"
    $py data.py val --cache "$cache" > /dev/null
    $py data.py test --cache "$cache" > /dev/null
    for split in val test; do
      $py evaluate.py --task x2 --split $split --net "$runs/x2/x2.onnx" | tee "$runs/x2/x2.$split.eval.txt"
    done
    ;;
  noise1)
    # Grown from the first level 1 and trained 12000 steps (best at 10000), then 8000 steps on qualities 75-90,
    # uniform, with fewer nearly clean patches and new batches (best at 7000).
    grown_init noise1 "$runs/noise1_grown/init.pt"
    bash run_recipe.sh "$runs/noise1_grown" noise1_grown --task noise1 "${blocks[@]}" "${shares[@]}" --iters 12000 \
      --qmin 75 --qmax 95 --clean-prob 0.1 --qdist real "${jpeg[@]}" --lr 2e-4 --init "$runs/noise1_grown/init.pt"
    bash run_recipe.sh "$runs/noise1" noise1 --task noise1 "${blocks[@]}" "${shares[@]}" --iters 8000 \
      --qmin 75 --qmax 90 --clean-prob 0.05 --qdist uniform "${jpeg[@]}" --lr 1e-4 --seed 9 \
      --init "$runs/noise1_grown/best.pt"
    ;;
  noise2)
    # Grown from the first level 2 and trained 24000 steps at the gentle rate (best at 20000).
    grown_init noise2 "$runs/noise2/init.pt"
    bash run_recipe.sh "$runs/noise2" noise2 --task noise2 "${blocks[@]}" "${shares[@]}" --iters 24000 \
      --clean-prob 0.05 --qdist real "${jpeg[@]}" --lr 1e-4 --init "$runs/noise2/init.pt"
    ;;
  *) echo "unknown model $name: x2, noise1 or noise2 (experiments: experiments/make_experiment.sh)" >&2; exit 2 ;;
esac

if [ "${SHIP:-0}" = 1 ]; then
  cp "$runs/$name/$name.onnx" "models/$name.onnx"
  cp "$runs/$name/$name.val.eval.txt" "models/$name.eval.txt"
  cp "$runs/$name/$name.test.eval.txt" "models/$name.test.eval.txt"
  (cd models && sha256sum *.onnx > SHA256SUMS)
fi
