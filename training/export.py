"""Export a trained network to ONNX for a fixed tile size, and check it in OpenCV's dnn.

Usage: export.py RUN/best.pt models/x2.onnx [--size 256]
       export.py '{"scale": 2, "arch": "wdsr", "channels": 28, "blocks": 6}' /tmp/x.onnx --size 288
         (random weights: checks that OpenCV runs the architecture, and times it)
       export.py OLD.onnx NEW.onnx   (an exported enlarger without its pixel shuffle, weights unchanged)
The input is one tile, 1x3xSIZExSIZE, RGB in [0,1], and the output covers the tile's centre,
CORE = SIZE - 2*margin input pixels a side: a denoiser's is 1x3xCORExCORE; an enlarger's is its
scale x scale phases, 1x(3*scale*scale)xCORExCORE in the pixel shuffle's order (plane
c*scale*scale + py*scale + px holds colour c's output pixels at (scale*x + px, scale*y + py)).
The up-scaler interleaves them as it copies a tile out: OpenCV runs a pixel shuffle (DepthToSpace)
as a general six-dimensional permute, a quarter of the x2 tile's time. Shapes are fixed, as
Debian's OpenCV 4.6 imported DepthToSpace only from such a graph.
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


def export(ckpt_path, out_path, size, shuffle=False):
    if ckpt_path.startswith("{"):
        ck = random_checkpoint(json.loads(ckpt_path))
    else:
        ck = torch.load(ckpt_path, map_location="cpu")
    cfg = ck["config"]
    net = model.build(cfg)
    net.load_state_dict(ck["model"])
    net = fold_checked(net.eval(), size)
    dummy = torch.rand(1, 3, size, size)
    torch.onnx.export(net, dummy, out_path, opset_version=11, input_names=["input"], output_names=["output"],
                      do_constant_folding=True)
    m = inline_shared(onnx.load(out_path))
    m = m if shuffle else strip_shuffle(m)
    core = size - 2 * net.margin
    meta = {"task": cfg.get("task", "untrained"), "scale": cfg["scale"], "margin": net.margin, "input_size": size,
            "output_size": core * cfg["scale"] if shuffle else core,
            "layout": layout_of(1 if shuffle else cfg["scale"]),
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


def fold_checked(net, size):
    """The network with its training branches folded in, checked to compute what the unfolded one does."""
    plain = model.fold(net)
    if plain is not net:
        x = torch.rand(1, 3, size, size, generator=torch.Generator().manual_seed(2))
        with torch.no_grad():
            d = float((net(x) - plain(x)).abs().max())
        print("folded the training branches: largest difference %.2e" % d)
        assert d < 1e-4, "the folded network computes something else"
    return plain


def layout_of(scale):
    if scale == 1:
        return "NCHW RGB float32 0..1"
    return "NCHW RGB float32 0..1, %d planes: the %dx%d phases of each colour" % (3 * scale * scale, scale, scale)


def inline_shared(m):
    """Weights that torch's exporter found equal to others (the zero biases of layers not trained yet) back as
    initializers of their own: it hands them on through Identity nodes, which OpenCV 4.6 cannot import."""
    inits = {i.name: i for i in m.graph.initializer}
    for node in list(m.graph.node):
        if node.op_type == "Identity" and node.input[0] in inits:
            copy = onnx.TensorProto()
            copy.CopyFrom(inits[node.input[0]])
            copy.name = node.output[0]
            m.graph.initializer.append(copy)
            m.graph.node.remove(node)
    return m


def strip_shuffle(m):
    """The graph without its last node when that is the pixel shuffle: its input becomes the output."""
    last = m.graph.node[-1]
    if last.op_type != "DepthToSpace":
        return m
    s = [a.i for a in last.attribute if a.name == "blocksize"][0]
    mode = [a.s for a in last.attribute if a.name == "mode"]
    assert mode == [b"CRD"], "a pixel shuffle of another channel order: %s" % mode
    dims = [d.dim_value for d in m.graph.output[0].type.tensor_type.shape.dim]
    del m.graph.node[-1]
    out = onnx.helper.make_tensor_value_info(last.input[0], onnx.TensorProto.FLOAT,
                                             [dims[0], dims[1] * s * s, dims[2] // s, dims[3] // s])
    del m.graph.output[:]
    m.graph.output.append(out)
    return m


def interleave(planes, scale):
    """The pixel shuffle the exported file leaves out: (N, 3*s*s, H, W) phases to (N, 3, H*s, W*s)."""
    n, c, h, w = planes.shape
    if scale == 1 or c == 3:
        return planes
    p = planes.reshape(n, c // (scale * scale), scale, scale, h, w)
    return p.transpose(0, 1, 4, 2, 5, 3).reshape(n, c // (scale * scale), h * scale, w * scale)


def strip_file(in_path, out_path):
    m = strip_shuffle(onnx.load(in_path))
    meta = {p.key: p.value for p in m.metadata_props}
    scale = int(meta["scale"])
    meta["output_size"] = str(int(meta["input_size"]) - 2 * int(meta["margin"]))
    meta["layout"] = layout_of(scale)
    del m.metadata_props[:]
    for k, v in meta.items():
        p = m.metadata_props.add()
        p.key, p.value = k, v
    onnx.checker.check_model(m)
    onnx.save(m, out_path)
    return meta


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
    got = interleave(dnn.forward(), net.scale)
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
    ap.add_argument("--shuffle", action="store_true", help="keep the pixel shuffle in the graph, as older files do")
    a = ap.parse_args()
    if a.ckpt.endswith(".onnx"):
        print(a.out, strip_file(a.ckpt, a.out))
        return
    net, meta = export(a.ckpt, a.out, a.size, a.shuffle)
    print(a.out, meta)
    print("sha256", hashlib.sha256(open(a.out, "rb").read()).hexdigest(), os.path.getsize(a.out), "bytes")
    check_in_opencv(net, a.out, a.size, a.threads)


if __name__ == "__main__":
    main()
