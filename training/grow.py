"""Grow a shipped plain network into a deeper and wider one that computes exactly the same function.

Usage: grow.py OLD.onnx OUT.pt --task x2 --layers 8 --channels 34 [--margin 8]
       grow.py OLD.onnx OUT.pt --task x2 --channels 64 --plus-unet 128 2   (the old network with a UNet beside it)

The new network starts where the old one stands, so training it can spend its extra layers and channels
on what the old one misses instead of learning everything again (as Net2Net does):
- the first (new layers - old layers) body layers pass the three input colours through unchanged: a 3x3
  unpadded convolution with a centre tap of 1 crops one pixel a side, as the old network's cropping of the
  unused margin did, and ReLU leaves the inputs (0..1) as they are;
- the old layers follow, their weights in the first old-channels channels;
- every added channel reads the layer below with He-initialised weights but is read by nothing (its
  weights in the next layer are zero), so it changes no output and still gets a gradient.
More layers than the margin holds need a larger margin; the grown network then gives the centre of the old
one's output, the old output less the added margin on each side.
The result is checked against the old network rebuilt in torch before it is written.
"""
import argparse
import sys

import numpy as np
import onnx
import torch
from onnx import numpy_helper

import model
from train import TASKS


def old_weights(path):
    m = onnx.load(path)
    meta = {p.key: p.value for p in m.metadata_props}
    weights = {i.name: torch.from_numpy(numpy_helper.to_array(i).copy()) for i in m.graph.initializer}
    return meta, {k: v for k, v in weights.items() if k.startswith(("body.", "tail.", "skip."))}


def config(task, channels, layers, margin=8):
    _, scale, (q0, q1) = TASKS[task]
    return {"task": task, "scale": scale, "channels": channels, "act": "relu", "skip_taps": 7, "margin": margin,
            "qmin": q0, "qmax": q1, "layers": layers}


def grow(old, old_cfg, new_cfg, seed=0):
    torch.manual_seed(seed)
    new = model.build(new_cfg)
    c_old, c_new = old_cfg["channels"], new_cfg["channels"]
    l_old, l_new = old_cfg["layers"], new_cfg["layers"]
    added = l_new - l_old
    assert added >= 0 and c_new >= c_old and new.margin >= model.build(old_cfg).margin
    sd = {k: v.clone() for k, v in new.state_dict().items()}
    body = [k[:-len(".weight")] for k in sd if k.startswith("body.") and k.endswith(".weight")]
    body.sort(key=lambda k: int(k.split(".")[1]))
    old_body = sorted({k[:-len(".weight")] for k in old if k.startswith("body.") and k.endswith(".weight")},
                      key=lambda k: int(k.split(".")[1]))
    assert len(body) == l_new - 1 and len(old_body) == l_old - 1
    for i, name in enumerate(body):
        w, b = sd[name + ".weight"], sd[name + ".bias"]
        b.zero_()
        if i < added:  # a pass-through of the three colours in channels 0..2
            w[:3].zero_()
            for c in range(3):
                w[c, c, 1, 1] = 1.0
            if i > 0:
                w[:, 3:].zero_()  # what the added channels below hold is read by nothing
        else:
            ow, ob = old[old_body[i - added] + ".weight"], old[old_body[i - added] + ".bias"]
            o_out, o_in = ow.shape[:2]
            w[:o_out].zero_()
            w[:o_out, :o_in] = ow
            b[:o_out] = ob
            w[:, o_in:].zero_()  # channels the old layer below did not have
        sd[name + ".weight"], sd[name + ".bias"] = w, b
    tw = sd["tail.weight"]
    tw.zero_()
    tw[:, :old["tail.weight"].shape[1]] = old["tail.weight"]
    sd["tail.bias"] = old["tail.bias"].clone() if "tail.bias" in old else torch.zeros_like(sd["tail.bias"])
    if "skip.weight" in sd:
        sd["skip.weight"] = old["skip.weight"].clone()
    new.load_state_dict(sd)
    return new


def beside(old, old_cfg, channels, half_channels, half_layers, margin=8, seed=0):
    """The old network unchanged as a PlusUNet's base, the UNet beside it He-initialised (its last layer zero)."""
    torch.manual_seed(seed)
    cfg = {k: v for k, v in old_cfg.items() if k not in ("channels", "layers")}
    cfg.update(arch="plus_unet", base_channels=old_cfg["channels"], base_layers=old_cfg["layers"], channels=channels,
               half_channels=half_channels, half_layers=half_layers, margin=margin)
    new = model.build(cfg)
    sd = new.state_dict()
    for k, v in old.items():
        sd["base." + k] = v.clone()
    new.load_state_dict(sd)
    return cfg, new


def check_same(old, old_cfg, new, size=96):
    ref = model.build(old_cfg)
    sd = ref.state_dict()
    for k in sd:
        sd[k] = old[k] if k in old else torch.zeros_like(sd[k])
    ref.load_state_dict(sd)
    x = torch.rand(2, 3, size, size, generator=torch.Generator().manual_seed(1))
    with torch.no_grad():
        want, got = ref.eval()(x), new.eval()(x)
    cut = (new.margin - ref.margin) * ref.scale
    want = want[:, :, cut:want.shape[2] - cut, cut:want.shape[3] - cut]
    d = float((want - got).abs().max())
    return d


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("old")
    ap.add_argument("out")
    ap.add_argument("--task", required=True, choices=["x2", "noise1", "noise2"])
    ap.add_argument("--layers", type=int, default=8)
    ap.add_argument("--channels", type=int, default=34)
    ap.add_argument("--margin", type=int, default=8)
    ap.add_argument("--plus-unet", nargs=2, type=int, metavar=("HALF_CHANNELS", "HALF_LAYERS"),
                    help="instead: the old network as it is, with a UNet of --channels beside it (model.PlusUNet)")
    a = ap.parse_args()
    meta, old = old_weights(a.old)
    old_cfg = config(a.task, int(meta["channels"]), int(meta["layers"]))
    if a.plus_unet:
        new_cfg, new = beside(old, old_cfg, a.channels, a.plus_unet[0], a.plus_unet[1], a.margin)
    else:
        new_cfg = config(a.task, a.channels, a.layers, a.margin)
        new = grow(old, old_cfg, new_cfg)
    d = check_same(old, old_cfg, new)
    print("grown %s: %s -> %s, largest difference from the old network %.2e" % (a.old, old_cfg, new_cfg, d))
    if d > 1e-5:
        sys.exit("the grown network does not compute the old one's function")
    torch.save({"model": new.state_dict(), "iter": 0, "config": new_cfg, "best": -1e9, "seconds": 0.0,
                "grown_from": a.old, "grown_from_meta": meta}, a.out)


if __name__ == "__main__":
    main()
