#!/bin/bash
# One recipe from its start (or its last checkpoint) to an exported network and its figures; make_model.sh and
# experiments/make_experiment.sh hand their recipes to it.
# Usage: training/run_recipe.sh RUN_FOLDER NAME train.py-flags...
# Trains into RUN_FOLDER (continuing from its last.pt; FRESH=1 starts over), cutting the patch bank into
# $TRAIN_CACHE first if training is still to do and it is missing, and the validation and test pictures the
# cache lacks; then exports best.pt to RUN_FOLDER/NAME.onnx and writes its tables on both splits beside it
# (NAME.val.eval.txt, NAME.test.eval.txt).
set -euo pipefail
run=${1:?usage: run_recipe.sh RUN_FOLDER NAME train.py-flags...}
name=${2:?usage: run_recipe.sh RUN_FOLDER NAME train.py-flags...}
shift 2
recipe=("$@")
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
export TRAIN_CACHE=${TRAIN_CACHE:-$(dirname "$here")/build/training}
cd "$here"
task=${recipe[1]}
fresh=()
[ "${FRESH:-0}" = 1 ] && fresh=(--fresh)

# A finished run needs neither the bank nor the pictures to be exported again.
if [ ${#fresh[@]} = 1 ] || ! $py train.py "${recipe[@]}" --out "$run" --finished; then
  bank=$(printf '%s\n' "${recipe[@]}" | sed -n '/^--bank$/{n;p;q}')
  material=$(printf '%s\n' "${recipe[@]}" | sed -n '/^--material$/{n;p;q}')
  # The banks beside the usual one: two keep more of the photographs' flat patches, the others add the
  # material of later generations (data.MATERIAL).
  case $bank in
    "") cut=() ;;
    smooth) cut=(--bank smooth --photo-flat 0.4) ;;
    photoall) cut=(--bank photoall --photo-flat 1.0) ;;
    later) cut=(--bank later --material 1) ;;
    *) cut=(--bank "$bank" --material "${material:?the bank $bank needs --material}") ;;
  esac
  suffix=${bank:+_$bank}
  [ -f "$TRAIN_CACHE/patches$suffix.npy" ] || $py data.py patches --cache "$TRAIN_CACHE" "${cut[@]}"
  # Writes only the pictures the cache lacks: a cache made before the manifest grew gets the new ones.
  $py data.py val --cache "$TRAIN_CACHE" > /dev/null
  # On two cores shared with builds, two torch threads waited on each other: one by default.
  $py train.py "${recipe[@]}" --threads "${TRAIN_THREADS:-1}" --out "$run" "${fresh[@]}"
fi
$py data.py val --cache "$TRAIN_CACHE" > /dev/null
$py data.py test --cache "$TRAIN_CACHE" > /dev/null
$py export.py "$run/best.pt" "$run/$name.onnx" --size 288
for split in val test; do
  $py evaluate.py --task "$task" --split $split --net "$run/$name.onnx" | tee "$run/$name.$split.eval.txt"
done
