"""Export a trained network to ONNX for a fixed tile size, and check it in OpenCV's dnn.

Usage: export.py RUN/best.pt models/x2.onnx [--size 256]
       export.py '{"scale": 2, "arch": "wdsr", "channels": 28, "blocks": 6}' /tmp/x.onnx --size 288
         (random weights: checks that OpenCV runs the architecture, and times it)
The input is one tile, 1x3xSIZExSIZE, RGB in [0,1]; the output is 1x3xOUTxOUT with
OUT = (SIZE - 2*margin) * scale, covering the tile's centre. Debian's OpenCV 4.6 imports the
pixel shuffle (DepthToSpace) only from a graph whose shapes are all fixed, hence the fixed size.
"""
import argparse
import hashlib
import json
import os
import time

import numpy as np
import onnx
import torch

import model


def export(ckpt_path, out_path, size):
    if ckpt_path.startswith("{"):
        ck = random_checkpoint(json.loads(ckpt_path))
    else:
        ck = torch.load(ckpt_path, map_location="cpu")
    cfg = ck["config"]
    net = model.build(cfg)
    net.load_state_dict(ck["model"])
    net.eval()
    dummy = torch.rand(1, 3, size, size)
    torch.onnx.export(net, dummy, out_path, opset_version=11, input_names=["input"], output_names=["output"],
                      do_constant_folding=True)
    m = onnx.load(out_path)
    meta = {"task": cfg.get("task", "untrained"), "scale": cfg["scale"], "margin": net.margin, "input_size": size,
            "output_size": (size - 2 * net.margin) * cfg["scale"], "layout": "NCHW RGB float32 0..1",
            "border": "reflect-101", "arch": cfg.get("arch", "plain"), "channels": cfg["channels"],
            "layers": net.layers, "macs_per_output_pixel": int(model.macs_per_output_pixel(net)),
            "trained_iterations": ck["iter"], "trained_seconds": int(ck["seconds"])}
    del m.metadata_props[:]
    for k, v in meta.items():
        p = m.metadata_props.add()
        p.key, p.value = k, str(v)
    onnx.checker.check_model(m)
    onnx.save(m, out_path)
    return net, meta


def random_checkpoint(cfg):
    """A network of this configuration with every weight random (the zero-started layers too), so that
    the OpenCV check sees every layer at work before anything is trained."""
    net = model.build(cfg)
    torch.manual_seed(0)
    with torch.no_grad():
        for p in net.parameters():
            p.copy_(torch.randn_like(p) * (0.5 / max(1, p[0].numel()) ** 0.5))
    return {"config": cfg, "model": net.state_dict(), "iter": 0, "seconds": 0}


def check_in_opencv(net, path, size, threads=2):
    """Same output from OpenCV's dnn as from torch, and the time per tile."""
    try:
        import cv2
    except ImportError:
        print("python3-opencv missing: OpenCV check skipped")
        return
    cv2.setNumThreads(threads)
    dnn = cv2.dnn.readNetFromONNX(path)
    x = np.random.default_rng(0).random((1, 3, size, size), dtype=np.float32)
    dnn.setInput(x)
    got = dnn.forward()
    with torch.no_grad():
        want = net(torch.from_numpy(x)).numpy()
    t = time.time()
    for _ in range(3):
        dnn.setInput(x)
        dnn.forward()
    ms = (time.time() - t) / 3 * 1000
    print("opencv %s: output %s, max difference from torch %.2e, %.1f ms per tile on %d threads"
          % (cv2.__version__, got.shape, float(np.abs(got - want).max()), ms, threads))
    assert got.shape == want.shape and np.abs(got - want).max() < 1e-4


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("ckpt", help="checkpoint, or a configuration as JSON to check an untrained network")
    ap.add_argument("out")
    ap.add_argument("--size", type=int, default=256)
    ap.add_argument("--threads", type=int, default=2)
    a = ap.parse_args()
    net, meta = export(a.ckpt, a.out, a.size)
    print(a.out, meta)
    print("sha256", hashlib.sha256(open(a.out, "rb").read()).hexdigest(), os.path.getsize(a.out), "bytes")
    check_in_opencv(net, a.out, a.size, a.threads)


if __name__ == "__main__":
    main()
