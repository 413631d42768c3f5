#!/bin/bash
# Training runs that ship nothing (yet): the designs, materials and schedules tried, and the long runs under way.
# Usage: training/experiments/make_experiment.sh NAME
# The same machinery as make_model.sh (run_recipe.sh): trains into training/checkpoints/NAME, continuing from
# its last.pt (FRESH=1 starts over), exports best.pt and writes its tables beside it. Only the runs still
# under way keep their checkpoints in the tree; the finished ones' left it after commit e446f7f, and
# `git checkout e446f7f -- training/checkpoints/NAME` brings one (and any start it was grown from) back.
# What each run showed: NOTES.md. A network found here ships only through a recipe in make_model.sh.
set -euo pipefail
name=${1:?usage: make_experiment.sh NAME}
here=$(cd "$(dirname "$0")" && pwd)
training=$(dirname "$here")
ck=${TRAIN_RUNS:-$training/checkpoints}
py=/usr/bin/python3
export TRAIN_CACHE=${TRAIN_CACHE:-$(dirname "$training")/build/training}
bash "$training/deps.sh"

# Sampling weights: photo, art (paintings and drawings), icon, screen (screenshots), text (scanned), drawing.
weights=0.4,0.25,0.15,0.17,0.03
# The design the short runs chose (short_runs.md): 8 plain 3x3 layers of 34 channels, ReLU, Charbonnier loss,
# 1.60 (x2) and 1.67 (denoisers) times the first networks' multiply-adds per output pixel (model.py prints
# it). The residual, distillation and PReLU designs learned slower in those runs. Long cosine schedules:
# the first x2 still gained between 12000 and 24000 steps.
blocks=(--arch plain --layers 8 --channels 34 --act relu --loss charbonnier)
jpeg=(--qdist real --p444 0.2 --p422 0.1)
# x2_wide_rep carried on: new batches (another seed), the gentle rate, a tenth of screenshots.
from_wide_rep=(--task x2 "${blocks[@]}" --channels 35 --rep 1 --weights 0.5,0.15,0.25,0.1,0 --iters 8000 --batch 16
               --core 40 --val-every 1000 --lr 1e-4 --lr-min 1e-6 --seed 9 --init "$ck/x2_wide_rep/best.pt")
# The third design, for drawings first: 8 plain layers of 64 channels, the widest whose x2 of 960x540 on two
# threads stays within 4 times ImageMagick's Lanczos (3.8 times, 5.4 times the first x2's multiply-adds;
# time_design.py), at the tiling's margin of 8, so the up-scaler runs it as it is. Grown from the shipped
# network (grow.py, kept as checkpoints/NAME/init.pt), so every picture starts where the shipped one stands,
# on the second material's bank (data.py MATERIAL: cartoons, flat game art, line art, card decks, more clip
# art, five times the photographs), with drawings weighed as much as photographs. Checkpoints every 100 steps
# (under a minute here on four threads), a cosine over 40000 steps of 32 patches.
draw64=(--arch plain --layers 8 --channels 64 --act relu --loss charbonnier --weights 0.3,0.12,0.15,0.1,0.03,0.3
        --bank drawings --material 2 --iters 40000 --batch 32 --core 40 --val-every 1000 --save-every 100
        --lr-min 1e-6)

case $name in
  x2) recipe=(--task x2 "${blocks[@]}" --weights $weights --iters 40000 --batch 16 --core 40 --val-every 1000) ;;
  # Level 1 starts from level 2's network (its checkpoint at 15000 steps, kept as checkpoints/noise1/init.pt): from
  # scratch it sat at the identity for 4400 steps.
  noise1) recipe=(--task noise1 "${blocks[@]}" --weights $weights --iters 12000 --batch 16 --core 40 --val-every 1000
                  --qmin 75 --qmax 95 --clean-prob 0.1 "${jpeg[@]}" --lr 5e-4 --init "$ck/noise1/init.pt") ;;
  noise2) recipe=(--task noise2 "${blocks[@]}" --weights $weights --iters 24000 --batch 16 --core 40 --val-every 1000
                  --clean-prob 0.05 "${jpeg[@]}") ;;
  # The same ×2 at half the peak rate: at 1e-3 the validation of x2 swung by up to 3 dB on icons from one
  # scoring to the next, and this run led it at equal steps.
  x2_slow) recipe=(--task x2 "${blocks[@]}" --weights $weights --iters 40000 --batch 16 --core 40 --val-every 1000
                   --lr 5e-4) ;;
  # Level 2 with the first networks' share of icons: the second noise2, at 0.15, fell 1.3 dB behind the first
  # on the test icons while it gained on screenshots.
  noise2_icons) recipe=(--task noise2 "${blocks[@]}" --weights 0.4,0.2,0.25,0.12,0.03 --iters 24000 --batch 16
                        --core 40 --val-every 1000 --clean-prob 0.05 "${jpeg[@]}") ;;
  # The first networks grown into the second design (grow.py: the same function to start with, kept as
  # checkpoints/NAME/init.pt), then trained on: every picture starts at the first network's figure, and the
  # added layers and channels learn what it misses. The first networks' own shares, with some screenshots.
  x2_grown) recipe=(--task x2 "${blocks[@]}" --weights 0.5,0.15,0.25,0.07,0.03 --iters 12000 --batch 16 --core 40
                    --val-every 1000 --lr 2e-4 --init "$ck/x2_grown/init.pt") ;;
  noise2_grown) recipe=(--task noise2 "${blocks[@]}" --weights 0.45,0.22,0.23,0.07,0.03 --iters 12000 --batch 16
                        --core 40 --val-every 1000 --clean-prob 0.05 "${jpeg[@]}" --lr 2e-4
                        --init "$ck/noise2_grown/init.pt") ;;
  # The same at half the rate, ×2 with exactly the first network's shares: x2_grown gave up photographs and icons
  # for screenshots, and noise2_grown lost 0.37 dB on one flat drawing of the test split.
  x2_grown_gentle) recipe=(--task x2 "${blocks[@]}" --weights 0.55,0.15,0.3,0,0 --iters 12000 --batch 16 --core 40
                           --val-every 1000 --lr 1e-4 --init "$ck/x2_grown/init.pt") ;;
  noise2_grown_gentle) recipe=(--task noise2 "${blocks[@]}" --weights 0.45,0.22,0.23,0.07,0.03 --iters 12000
                               --batch 16 --core 40 --val-every 1000 --clean-prob 0.05 "${jpeg[@]}" --lr 1e-4
                               --init "$ck/noise2_grown/init.pt") ;;
  # The gentle runs levelled off within their 12000 steps at 1e-4: the same over twice the steps.
  x2_grown_long) recipe=(--task x2 "${blocks[@]}" --weights 0.55,0.15,0.3,0,0 --iters 24000 --batch 16 --core 40
                         --val-every 1000 --lr 1e-4 --init "$ck/x2_grown/init.pt") ;;
  # x2_grown_long's photographs led by only 0.08 dB. Three ways on, all with the Ubuntu Touch 16.04 photographs
  # added to the training pictures (29 photographs before): layers trained with branches that fold into them
  # (model.RepConv: the same exported network and cost); 35 channels, 1.69 times the first network's cost
  # (its own grown start, checkpoints/x2_wide/init.pt); a larger share of photographs.
  x2_rep) recipe=(--task x2 "${blocks[@]}" --rep 1 --weights 0.55,0.15,0.3,0,0 --iters 6000 --batch 16 --core 40
                  --val-every 1000 --lr 2e-4 --init "$ck/x2_grown/init.pt") ;;
  x2_wide) recipe=(--task x2 "${blocks[@]}" --channels 35 --weights 0.55,0.15,0.3,0,0 --iters 24000 --batch 16
                   --core 40 --val-every 1000 --lr 1e-4 --init "$ck/x2_wide/init.pt") ;;
  x2_photos) recipe=(--task x2 "${blocks[@]}" --weights 0.65,0.12,0.23,0,0 --iters 24000 --batch 16 --core 40
                     --val-every 1000 --lr 1e-4 --init "$ck/x2_grown/init.pt") ;;
  # Level 1 as noise2_grown_long was made (the gentle rate over 24000 steps), on the material with the 16.04
  # photographs: noise1_grown trails the first level 1 on two of the photographs added to the test split.
  noise1_grown_long) recipe=(--task noise1 "${blocks[@]}" --weights 0.45,0.22,0.23,0.07,0.03 --iters 24000
                             --batch 16 --core 40 --val-every 1000 --qmin 75 --qmax 95 --clean-prob 0.1 "${jpeg[@]}"
                             --lr 1e-4 --init "$ck/noise1_grown/init.pt") ;;
  # x2_wide led on illustrations (+0.54 dB art, +0.53 icons) and x2_rep, in a quarter of the steps, matched
  # x2_grown_long with one picture behind: both together, over the long schedule (several hours on 8 threads).
  x2_wide_rep) recipe=(--task x2 "${blocks[@]}" --channels 35 --rep 1 --weights 0.55,0.15,0.3,0,0 --iters 24000
                       --batch 16 --core 40 --val-every 1000 --lr 2e-4 --init "$ck/x2_wide/init.pt") ;;
  # Not for shipping (5.4 times the first network's multiply-adds): whether the test photographs gain with far more multiply-adds on
  # the same material and steps, or whether the material and training hold them back.
  x2_probe64) recipe=(--task x2 "${blocks[@]}" --channels 64 --weights 0.55,0.15,0.3,0,0 --iters 6000 --batch 16
                      --core 40 --val-every 1000 --lr 2e-4 --init "$ck/x2_probe64/init.pt") ;;
  # x2_wide_rep carried on past its cosine's end: new batches (another seed), twice the batch, a slower and longer
  # schedule, and a tenth of screenshots, on which it trailed the first x2. Meant to run over several sittings.
  x2_wide_rep_long) recipe=(--task x2 "${blocks[@]}" --channels 35 --rep 1 --weights 0.5,0.15,0.25,0.1,0 --iters 60000
                            --batch 32 --core 40 --val-every 2000 --lr 1e-4 --lr-min 1e-6 --seed 9
                            --init "$ck/x2_wide_rep/best.pt") ;;
  # noise1_grown, scored at quality 75, corrected too little there: a third of its JPEGs were above quality 90
  # (half at the programs' default qualities, and the near-clean ones). The same network carried on with qualities
  # 75-90 and fewer near-clean patches, new batches.
  noise1_q90) recipe=(--task noise1 "${blocks[@]}" --weights 0.45,0.22,0.23,0.07,0.03 --iters 8000 --batch 16
                      --core 40 --val-every 1000 --qmin 75 --qmax 90 --clean-prob 0.05 "${jpeg[@]}" --lr 1e-4 --seed 9
                      --init "$ck/noise1_grown/best.pt") ;;
  # x2_wide_rep carried on 8000 steps, each run with one change: on a patch bank that keeps 40 % of the
  # photographs' flat patches (14 % of its photograph patches flat, against 4 %), on one that keeps them all,
  # and, a probe not for shipping, with area halving only (the test split's halving); x2_ctrl changes nothing.
  x2_ctrl) recipe=("${from_wide_rep[@]}") ;;
  x2_smooth) recipe=("${from_wide_rep[@]}" --bank smooth) ;;
  x2_photoall) recipe=("${from_wide_rep[@]}" --bank photoall) ;;
  x2_box) recipe=("${from_wide_rep[@]}" --area-prob 1.0) ;;
  # The same on a bank that adds Enlightenment's 4K photographs (51 training photographs instead of 37), twice
  # with different batches.
  x2_later) recipe=("${from_wide_rep[@]}" --bank later) ;;
  x2_later_s10) recipe=("${from_wide_rep[@]}" --bank later --seed 10) ;;
  # Probes of what else might lift the photographs: the loss PSNR measures (squared error), and a wider view
  # (12 layers need a margin of 12; 2.7 times the first x2's multiply-adds, so not for shipping). Its start,
  # checkpoints/x2_deep_probe/init.pt: grow.py checkpoints/x2_wide_rep/x2_wide_rep.onnx
  # checkpoints/x2_deep_probe/init.pt --task x2 --layers 12 --channels 35 --margin 12.
  x2_l2) recipe=("${from_wide_rep[@]}" --loss l2) ;;
  x2_deep_probe) recipe=("${from_wide_rep[@]}" --layers 12 --margin 12 --lr 2e-4
                         --init "$ck/x2_deep_probe/init.pt") ;;
  # Area halving only (x2_box's one change, the halving of the held-out pictures) from the long run's best, whose
  # illustrations and screenshots led: once with its shares, once with photographs at 0.7. And two probes, not for
  # shipping, of how far photographs go when nothing else is trained: this design (from x2_box), and 64 channels
  # (5.4 times the first x2's cost, from x2_probe64).
  x2_box_long) recipe=(--task x2 "${blocks[@]}" --channels 35 --rep 1 --weights 0.5,0.15,0.25,0.1,0 --iters 8000
                       --batch 32 --core 40 --val-every 1000 --lr 1e-4 --lr-min 1e-6 --seed 10 --area-prob 1.0
                       --init "$ck/x2_wide_rep_long/best.pt") ;;
  x2_box_photo) recipe=(--task x2 "${blocks[@]}" --channels 35 --rep 1 --weights 0.7,0.1,0.15,0.05,0 --iters 8000
                        --batch 32 --core 40 --val-every 1000 --lr 1e-4 --lr-min 1e-6 --seed 10 --area-prob 1.0
                        --init "$ck/x2_wide_rep_long/best.pt") ;;
  x2_photo_probe) recipe=(--task x2 "${blocks[@]}" --channels 35 --rep 1 --weights 1,0,0,0,0 --iters 8000 --batch 32
                          --core 40 --val-every 1000 --lr 1e-4 --lr-min 1e-6 --seed 11 --area-prob 1.0
                          --init "$ck/x2_box/best.pt") ;;
  x2_photo_probe64) recipe=(--task x2 "${blocks[@]}" --channels 64 --weights 1,0,0,0,0 --iters 8000 --batch 32
                            --core 40 --val-every 1000 --lr 1e-4 --lr-min 1e-6 --seed 11 --area-prob 1.0
                            --init "$ck/x2_probe64/best.pt") ;;
  # The first networks: 6 plain 3x3 layers of 32 channels, about 43k multiply-adds per input pixel.
  # Level 1 sees qualities up to 95 as well, so that it leaves light JPEGs nearly as they are.
  noise1_v1) recipe=(--task noise1 --channels 32 --layers 6 --weights 0.5,0.25,0.25 --iters 12000 --batch 16 --core 40 --val-every 1000 --qmin 75 --qmax 95) ;;
  noise2_v1) recipe=(--task noise2 --channels 32 --layers 6 --weights 0.5,0.25,0.25 --iters 12000 --batch 16 --core 40 --val-every 1000) ;;
  noise1_x2) recipe=(--task noise1_x2 --channels 32 --layers 6 --weights 0.55,0.15,0.3 --iters 5000 --batch 16 --core 40 --val-every 500) ;;
  # The long runs of the third design (draw64 above): x2 from the shipped x2 (grow.py models/x2.onnx
  # checkpoints/x2_draw64/init.pt --task x2 --layers 8 --channels 64), level 2 from the shipped level 2 (the
  # same with --task noise2), on the shipped level 2's JPEGs; level 1 is to start from level 2's, as before.
  # x2 at the gentle rate: started at 2e-4, its validation photographs fell from the shipped x2's +1.19 dB
  # over Lanczos to +0.95 and its drawings from +4.71 to +4.51 within 2000 steps (x2_grown did the same at
  # 2e-4, x2_grown_gentle not at 1e-4); level 2 gained everywhere at 2e-4, as noise2_grown did.
  x2_draw64) recipe=(--task x2 "${draw64[@]}" --lr 1e-4 --init "$ck/x2_draw64/init.pt") ;;
  noise2_draw64) recipe=(--task noise2 "${draw64[@]}" --lr 2e-4 --clean-prob 0.05 "${jpeg[@]}"
                         --init "$ck/noise2_draw64/init.pt") ;;
  # noise2_draw64 on the test split: drawings +2.11 dB and icons +1.88 over the shipped level 2, but photographs
  # +0.19 and art +1.56, just short of the floors (+0.2, +1.7). Carried on from its best at a quarter of its peak
  # rate with new batches and more photographs and paintings.
  noise2_draw64_more) recipe=(--task noise2 "${draw64[@]}" --weights 0.38,0.2,0.12,0.08,0.03,0.19 --iters 12000
                              --lr 5e-5 --seed 9 --clean-prob 0.05 "${jpeg[@]}"
                              --init "$ck/noise2_draw64/best.pt") ;;
  # Level 2 is also to leave lighter JPEGs no worse: noise2_draw64, trained on qualities 40-75, makes 23 test
  # pictures worse than their quality-90 JPEG (and GreenMeadow at 75). The same carried on over qualities 40-95.
  noise2_wide) recipe=(--task noise2 "${draw64[@]}" --weights 0.38,0.2,0.12,0.08,0.03,0.19 --iters 12000 --lr 1e-4
                       --seed 9 --qmin 40 --qmax 95 --clean-prob 0.05 "${jpeg[@]}"
                       --init "$ck/noise2_draw64/best.pt") ;;
  # noise_scale in one network, the third design at the input's size (as cheap as x2_draw64, a third of the chain of
  # an 8x64 denoiser and the shipped x2): the chain of noise2_draw64 and the shipped x2 leads today's chain by only
  # +1.00 dB on the test drawings. Started from x2_draw64's best, on the level's qualities.
  noise2_x2_draw64) recipe=(--task noise2_x2 "${draw64[@]}" --iters 12000 --lr 1e-4 --clean-prob 0.05 "${jpeg[@]}"
                            --init "$ck/x2_draw64/best.pt") ;;
  # Level 1 of the third design, started from level 2's best as the shipped level 1 was, on the shipped level 1's
  # last qualities (75-90, few near-clean patches).
  noise1_draw64) recipe=(--task noise1 "${draw64[@]}" --iters 16000 --lr 1e-4 --qmin 75 --qmax 90 --clean-prob 0.05
                         "${jpeg[@]}" --init "$ck/noise2_draw64/best.pt") ;;
  # noise1_draw64 on the test split leads the shipped level 1 at quality 75 (photographs +0.22 dB, drawings +2.62)
  # but makes GreenMeadow worse than its JPEG there (-0.10) and four pictures at quality 90, where the blocks it
  # takes away are partly the pictures' own. Carried on from its best with JPEGs from quality 90 up to be left as
  # they are, over qualities 75-95, and more photographs.
  noise1_keep) recipe=(--task noise1 "${draw64[@]}" --weights 0.38,0.2,0.12,0.08,0.03,0.19 --iters 6000 --lr 5e-5
                       --seed 9 --qmin 75 --qmax 95 --clean-prob 0.05 --keep-from 90 "${jpeg[@]}"
                       --init "$ck/noise1_draw64/best.pt") ;;
  # noise1_draw64 carried on towards gentleness without --keep-from: qualities 75-95 uniform, twice the near-clean
  # patches, photographs at 0.45, new batches, at half its rate.
  noise1_gentle) recipe=(--task noise1 "${draw64[@]}" --weights 0.45,0.18,0.1,0.07,0.03,0.17 --iters 6000 --lr 5e-5
                         --seed 9 --qmin 75 --qmax 95 --qdist uniform --clean-prob 0.1 --p444 0.2 --p422 0.1
                         --init "$ck/noise1_draw64/best.pt") ;;
  # x2_draw64 trailed the shipped x2 on the test photographs (+0.96 dB over Lanczos against +1.00) and reached
  # +1.46 of the +1.5 on drawings: carried on from its best with photographs at 0.5 and new batches.
  x2_draw64_photo) recipe=(--task x2 "${draw64[@]}" --weights 0.5,0.1,0.1,0.05,0,0.25 --iters 10000 --lr 5e-5 --seed 9
                           --init "$ck/x2_draw64/best.pt") ;;
  # The shipped x2 as it is with a UNet beside it (model.PlusUNet, 64 channels, 128 at half size: 53,857
  # multiply-adds, 3.2 times ImageMagick where 8x64 took 4.6 in the same run), the branch's last layer at zero so
  # that it starts at the shipped function (grow.py models/x2.onnx checkpoints/x2_plus_unet/init.pt --task x2
  # --channels 64 --plus-unet 128 2); x2_draw64's material, shares and schedule. Shipped, its step down would need
  # the up-scaler to start every tile at an even offset.
  x2_plus_unet) recipe=(--task x2 "${draw64[@]}" --arch plus_unet --channels 64 --half-channels 128 --half-layers 2
                        --lr 1e-4 --init "$ck/x2_plus_unet/init.pt") ;;
  # Not for shipping: whether the U-Net beside the shipped x2 lifts the test photographs past the +0.21 dB over the
  # shipped x2 that the plain stacks reached when trained on photographs alone (x2_photo_probe, x2_photo_probe64).
  x2_unet_photo_probe) recipe=(--task x2 "${draw64[@]}" --arch plus_unet --channels 64 --half-channels 128
                               --half-layers 2 --weights 1,0,0,0,0,0 --iters 6000 --lr 1e-4 --seed 11
                               --area-prob 1.0 --init "$ck/x2_plus_unet/best.pt") ;;
  *) echo "unknown experiment $name" >&2; exit 2 ;;
esac
bash "$training/run_recipe.sh" "$ck/$name" "$name" "${recipe[@]}"
cd "$training"
case $name in
  # A joint network against the chain of the shipped denoiser and x2.
  *_x2) $py evaluate.py --task "$name" --net "models/${name%_x2}.onnx,models/x2.onnx" | tee "$ck/$name/chain.eval.txt" ;;
esac
