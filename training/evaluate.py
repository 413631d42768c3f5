"""PSNR on the validation split: a network against Lanczos (enlarging) or against the JPEG (denoising).

Usage:
  evaluate.py --task x2 --net RUN/best.pt            one network, checkpoint or ONNX file
  evaluate.py --task noise1_x2 --net n1.pt,x2.pt     a chain: denoise, then enlarge
  evaluate.py --task x2 --net x2.onnx --paper        the published x2 protocol on the photographs
The references are made as the benchmark makes them: the original box-halved to 8 bits, then
OpenCV's Lanczos (PIL's when OpenCV's Python module is missing); JPEGs by libjpeg with 4:2:0 chroma.
"""
import argparse
import glob
import io
import os
import sys

import numpy as np
import torch
import torch.nn.functional as F
from PIL import Image

import model
from data import DEFAULT_CACHE
from export import interleave

try:
    import cv2
except ImportError:
    cv2 = None

EVAL_QUALITY = {"noise1": 75, "noise2": 50, "noise1_x2": 75, "noise2_x2": 50}


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def halve(hr):
    return np.asarray(Image.fromarray(hr).reduce(2))


def lanczos2(lr):
    h, w = lr.shape[:2]
    if cv2 is not None:
        return cv2.resize(lr, (2 * w, 2 * h), interpolation=cv2.INTER_LANCZOS4)
    return np.asarray(Image.fromarray(lr).resize((2 * w, 2 * h), Image.LANCZOS))


def jpeg(rgb, quality):
    buf = io.BytesIO()
    Image.fromarray(rgb).save(buf, "JPEG", quality=quality, subsampling=2)
    buf.seek(0)
    return np.asarray(Image.open(buf).convert("RGB"))


class TorchNet:
    def __init__(self, path):
        ck = torch.load(path, map_location="cpu")
        self.net = model.build(ck["config"])
        self.net.load_state_dict(ck["model"])
        self.net.eval()
        self.scale, self.margin = self.net.scale, self.net.margin

    def __call__(self, rgb):
        return run_torch(self.net, rgb)


def run_torch(net, rgb):
    """A whole picture through the network, its borders mirrored (reflect-101) by the margin."""
    x = torch.from_numpy(np.ascontiguousarray(rgb)).permute(2, 0, 1)[None].float() / 255.0
    m = net.margin
    x = F.pad(x, (m, m, m, m), mode="reflect")
    with torch.no_grad():
        y = net(x)
    return (y[0].permute(1, 2, 0).clamp(0, 1).numpy() * 255.0 + 0.5).astype(np.uint8)


class OnnxNet:
    """An exported ONNX file run through OpenCV's dnn in overlapping tiles, as the C++ up-scaler does."""

    def __init__(self, path):
        import onnx
        m = onnx.load(path)
        meta = {p.key: p.value for p in m.metadata_props}
        self.scale, self.margin, self.size = int(meta["scale"]), int(meta["margin"]), int(meta["input_size"])
        self.net = cv2.dnn.readNetFromONNX(path)

    def __call__(self, rgb):
        return run_tiles(self.net, rgb, self.scale, self.margin, self.size)


def run_tiles(net, rgb, scale, margin, size):
    core = size - 2 * margin
    h, w = rgb.shape[:2]
    pad = cv2.copyMakeBorder(rgb, margin, margin + core, margin, margin + core, cv2.BORDER_REFLECT_101)
    pad = pad.astype(np.float32) / 255.0
    out = np.zeros((h * scale, w * scale, 3), np.float32)
    for y in range(0, h, core):
        for x in range(0, w, core):
            y0, x0 = min(y, max(0, h - core)), min(x, max(0, w - core))
            tile = pad[y0:y0 + size, x0:x0 + size]
            blob = tile.transpose(2, 0, 1)[None].copy()
            net.setInput(blob)
            o = interleave(net.forward(), scale)[0].transpose(1, 2, 0)
            hh, ww = min(core, h - y0), min(core, w - x0)
            out[y0 * scale:(y0 + hh) * scale, x0 * scale:(x0 + ww) * scale] = o[:hh * scale, :ww * scale]
    return (np.clip(out, 0, 1) * 255.0 + 0.5).astype(np.uint8)


def load_net(path):
    return OnnxNet(path) if path.endswith(".onnx") else TorchNet(path)


def val_pictures(cache, split="val"):
    files = sorted(glob.glob(os.path.join(cache, split, "*.png")))
    if not files:
        sys.exit("no %s pictures in %s/%s: run data.py %s first" % (split, cache, split, split))
    return [(os.path.basename(f)[:-4], np.asarray(Image.open(f).convert("RGB"))) for f in files]


def case(task, hr, quality=None):
    """(network input, reference output, target) for one validation picture."""
    if task == "x2":
        lr = halve(hr)
        return lr, lanczos2(lr), hr
    q = quality or EVAL_QUALITY[task]
    if task.endswith("_x2"):
        lr = jpeg(halve(hr), q)
        return lr, lanczos2(lr), hr
    j = jpeg(hr, q)
    return j, j, hr


def crop_even(a, size):
    h, w = a.shape[:2]
    ch, cw = min(h, size) & ~1, min(w, size) & ~1
    y, x = (h - ch) // 4 * 2, (w - cw) // 4 * 2
    return a[y:y + ch, x:x + cw]


def material_names(material):
    """The validation pictures' names (without .png) of the material up to that generation (data.MATERIAL)."""
    from data import read_manifest, row_material, val_name
    return {"%s_%s" % (r["category"], val_name(r)) for r in read_manifest("val") if row_material(r) <= material}


class ValSet:
    """Centre crops of the validation pictures, degraded once, for scoring during training: those of the
    material up to the run's generation, so that a run of the first material scores what it always did."""

    def __init__(self, cache, task, crop, material=0):
        self.items = []
        names = material_names(material)
        pictures = val_pictures(cache)
        missing = names - {name for name, _ in pictures}
        if missing:  # a cache written before the manifest changed: scoring without them would say less
            sys.exit("validation pictures missing from %s/val: %s; run data.py val" % (cache, sorted(missing)[:5]))
        for name, hr in pictures:
            if name not in names:
                continue
            inp, ref, target = case(task, crop_even(hr, crop))
            ref_db = psnr(ref, target)
            if ref_db < 60:  # a crop that the reference already gets (nearly) exact, flat, says nothing
                self.items.append((name.split("_")[0], inp, ref_db, target))

    def score(self, net):
        net.eval()
        gains = {}
        for cat, inp, ref_db, target in self.items:
            gains.setdefault(cat, []).append(psnr(run_torch(net, inp), target) - ref_db)
        text = " ".join("%s %+.2f (min %+.2f)" % (c, np.mean(g), np.min(g)) for c, g in sorted(gains.items()))
        # Photographs weigh most, the hard part of every target, and drawings as much: the pictures this program
        # is for (only the second material has them, so a run of the first scores as it always did).
        score = sum(np.mean(g) * (2.0 if c in ("photo", "drawing") else 1.0) for c, g in gains.items())
        return score, text


def luma(rgb):
    """ITU-R BT.601 luma on the 16..235 scale, as the super-resolution papers measure PSNR."""
    x = rgb.astype(np.float64)
    return 16.0 + (65.481 * x[..., 0] + 128.553 * x[..., 1] + 24.966 * x[..., 2]) / 255.0


def paper_pictures(cache):
    for split in ("val", "test"):
        for name, hr in val_pictures(cache, split):
            if name.startswith("photo"):
                yield name, hr


def paper_protocol(nets, cache, only=""):
    """The published x2 protocol: bicubic halving (antialiased, as MATLAB's imresize), PSNR of the luma with 2
    pixels cut from each border, the gain over bicubic enlarging; on the photographs of both held-out splits."""
    print("x2, published protocol: bicubic halving, Y-channel PSNR, border 2; gain over bicubic")
    print("%-44s %8s %8s %7s" % ("picture", "bicubic", "net", "gain"))
    gains = []
    for name, hr in paper_pictures(cache):
        if only not in name:
            continue
        h, w = hr.shape[0] & ~1, hr.shape[1] & ~1
        hr = hr[:h, :w]
        lr = np.asarray(Image.fromarray(hr).resize((w // 2, h // 2), Image.BICUBIC))
        bic = np.asarray(Image.fromarray(lr).resize((w, h), Image.BICUBIC))
        out = lr
        for n in nets:
            out = n(out)
        def y_psnr(a):
            ya, yb = luma(a)[2:-2, 2:-2], luma(hr)[2:-2, 2:-2]
            return 10 * np.log10(255.0 ** 2 / np.mean((ya - yb) ** 2))
        r, o = y_psnr(bic), y_psnr(out)
        gains.append(o - r)
        print("%-44s %8.2f %8.2f %+7.2f" % (name, r, o, o - r), flush=True)
    print("mean gain %+.2f dB over bicubic, worst %+.2f dB, %d photographs" % (np.mean(gains), np.min(gains), len(gains)))


def speed(path, threads, repeat=3):
    """Time a network on a 960x540 picture in OpenCV's dnn, beside ImageMagick's Lanczos to 1920x1080."""
    import subprocess
    import tempfile
    import time
    cv2.setNumThreads(threads)
    net = OnnxNet(path)
    pic = val_pictures(DEFAULT_CACHE)
    hr = next(p for n, p in pic if n.startswith("photo"))
    lr = np.asarray(Image.fromarray(hr).resize((960, 540), Image.BOX))
    net(lr)
    t = time.time()
    for _ in range(repeat):
        net(lr)
    ms_net = (time.time() - t) / repeat * 1000
    print("%s: %.0f ms for 960x540 in OpenCV dnn on %d threads (network only, %.0f ms per megapixel out)"
          % (path, ms_net, threads, ms_net / (1920 * 1080 / 1e6)))
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "in.png")
        Image.fromarray(lr).save(src)
        env = dict(os.environ, MAGICK_THREAD_LIMIT=str(threads))
        for ext in ("png", "bmp"):
            cmd = ["convert", src, "-filter", "Lanczos", "-resize", "200%", os.path.join(d, "out." + ext)]
            try:
                t = time.time()
                for _ in range(repeat):
                    subprocess.run(cmd, check=True, env=env)
                print("ImageMagick Lanczos to %s, file to file: %.0f ms" % (ext.upper(), (time.time() - t) / repeat * 1000))
            except (OSError, subprocess.CalledProcessError) as e:
                print("ImageMagick not run:", e)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--task", required=True, choices=["x2", "noise1", "noise2", "noise1_x2", "noise2_x2"])
    ap.add_argument("--net", required=True, help="checkpoint or .onnx; a comma-separated list is a chain")
    ap.add_argument("--cache", default=DEFAULT_CACHE)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--only", default="", help="evaluate only pictures whose name contains this")
    ap.add_argument("--split", default="val", choices=["val", "test"],
                    help="val picks checkpoints while training; test is looked at by nothing but this")
    ap.add_argument("--quality", type=int, default=None, help="JPEG quality instead of the target's")
    ap.add_argument("--speed", action="store_true", help="time an .onnx file on 960x540 instead")
    ap.add_argument("--paper", action="store_true",
                    help="x2 by the published protocol (bicubic halving, Y-channel PSNR) on both splits' photographs")
    a = ap.parse_args()
    if a.speed:
        speed(a.net, a.threads)
        return
    torch.set_num_threads(a.threads)
    if cv2 is not None:
        cv2.setNumThreads(a.threads)
    nets = [load_net(p) for p in a.net.split(",")]
    if a.paper:
        paper_protocol(nets, a.cache, a.only)
        return
    ref_name = "JPEG" if a.task in ("noise1", "noise2") else "Lanczos"
    print("task %s  split %s  net %s  reference %s%s%s" % (a.task, a.split, a.net, ref_name,
                                                  " at quality %d" % (a.quality or EVAL_QUALITY[a.task])
                                                  if a.task != "x2" else "",
                                                "" if cv2 is not None else " (PIL's, OpenCV missing)"))
    print("%-44s %8s %8s %7s" % ("picture", ref_name, "net", "gain"))
    gains = {}
    for name, hr in val_pictures(a.cache, a.split):
        if a.only and a.only not in name:
            continue
        inp, ref, target = case(a.task, hr, a.quality)
        out = inp
        for n in nets:
            out = n(out)
        r, o = psnr(ref, target), psnr(out, target)
        if r >= 60:  # the reference is (nearly) exact: a flat picture, whose PSNR says nothing
            print("%-44s %8.2f %8.2f  (flat: left out of the means)" % (name, r, o), flush=True)
            continue
        gains.setdefault(name.split("_")[0], []).append(o - r)
        print("%-44s %8.2f %8.2f %+7.2f" % (name, r, o, o - r), flush=True)
    for cat, g in sorted(gains.items()):
        print("%-10s mean gain %+.2f dB, worst %+.2f dB over %d pictures" % (cat, np.mean(g), np.min(g), len(g)))


if __name__ == "__main__":
    main()
