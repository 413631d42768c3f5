"""Training pairs cut from the patch bank: degraded input with context, clean target without it."""
import io

import numpy as np
import torch
import torch.nn.functional as F
from PIL import Image

from data import bank_files

CATEGORIES = ("photo", "art", "icon", "screen", "text", "drawing")  # the patch bank's category numbers
# Qualities that programs write when nobody changes them (cameras and phones 90-95, image editors and web
# tools 75-92, "save for web" presets 60-80, heavy compression 50): where real JPEGs cluster.
COMMON_QUALITIES = (50, 60, 70, 75, 80, 85, 90, 92, 95)


def area_half(x):
    """Exact 2x2 box average: what area halving does at an even offset."""
    n, c, h, w = x.shape
    return x.view(n, c, h // 2, 2, w // 2, 2).mean(dim=(3, 5))


def bicubic_half(x):
    return F.interpolate(x, scale_factor=0.5, mode="bicubic", align_corners=False, antialias=True).clamp(0, 1)


def jpeg(rgb_u8, quality, subsampling):
    """Round trip through libjpeg, as a JPEG on disk would be."""
    buf = io.BytesIO()
    Image.fromarray(rgb_u8).save(buf, "JPEG", quality=int(quality), subsampling=subsampling)
    buf.seek(0)
    return np.asarray(Image.open(buf).convert("RGB"))


class PatchBank:
    def __init__(self, cache, bank=""):
        patches_path, cats_path = bank_files(cache, bank)
        self.patches = np.load(patches_path, mmap_mode="r")
        self.cats = np.load(cats_path)
        self.by_cat = [np.nonzero(self.cats == i)[0] for i in range(len(CATEGORIES))]
        self.by_cat = [ids if len(ids) else np.zeros(0, np.int64) for ids in self.by_cat]

    def sample(self, rng, weights, size):
        """A random square crop of `size` from a patch of a category drawn by `weights`, flipped and turned."""
        ci = rng.choice(len(weights), p=weights)
        p = self.patches[rng.choice(self.by_cat[ci])]
        y = rng.integers(0, p.shape[0] - size + 1)
        x = rng.integers(0, p.shape[1] - size + 1)
        p = p[y:y + size, x:x + size]
        k = rng.integers(0, 8)
        p = np.rot90(p, k % 4)
        if k >= 4:
            p = p[:, ::-1]
        return np.ascontiguousarray(p)


def to_tensor(batch_u8):
    return torch.from_numpy(np.stack(batch_u8)).permute(0, 3, 1, 2).float().div_(255.0)


class Pairs:
    """Batches for one task.

    task "x2": input = clean halved (area or bicubic), target = clean, both about the same place.
    task "denoise": input = JPEG of the clean patch at a random quality and block offset, target = clean (or,
    from keep_from up, the JPEG itself).
    task "denoise_x2": input = JPEG of the halved patch, target = the clean original."""

    def __init__(self, bank, task, core, margin, weights, area_prob=0.7, qmin=75, qmax=90, p444=0.2,
                 p422=0.0, qdist="uniform", clean_prob=0.0, keep_from=0):
        self.bank, self.task, self.core, self.margin = bank, task, core, margin
        w = np.asarray(weights, dtype=np.float64)
        # A category the bank has no patches of cannot be drawn.
        w = np.where([len(ids) > 0 for ids in bank.by_cat[:len(w)]], w, 0.0)
        self.weights = w / w.sum()
        self.area_prob, self.qmin, self.qmax, self.p444 = area_prob, qmin, qmax, p444
        self.p422, self.qdist, self.clean_prob = p422, qdist, clean_prob
        # A light JPEG's blocks can be the picture's own (a photograph that was itself saved so): from this
        # quality up the target is the JPEG itself, so that the network leaves such pictures as they are.
        self.keep_from = keep_from
        self.common = [q for q in COMMON_QUALITIES if qmin <= q <= qmax]

    def quality(self, rng):
        if self.clean_prob and rng.random() < self.clean_prob:
            return rng.integers(96, 99)
        if self.qdist == "real" and self.common and rng.random() < 0.5:
            return self.common[rng.integers(len(self.common))]
        return rng.integers(self.qmin, self.qmax + 1)

    def subsampling(self, rng):
        """PIL's codes: 0 is 4:4:4, 1 is 4:2:2, 2 is 4:2:0."""
        r = rng.random()
        return 0 if r < self.p444 else 1 if r < self.p444 + self.p422 else 2

    def halve(self, hr, rng):
        return area_half(hr) if rng.random() < self.area_prob else bicubic_half(hr)

    def batch(self, rng, n):
        m, c = self.margin, self.core
        if self.task == "x2":
            hr = to_tensor([self.bank.sample(rng, self.weights, 2 * (c + 2 * m)) for _ in range(n)])
            lr = torch.cat([self.halve(hr[i:i + 1], rng) for i in range(n)])
            lr = lr.mul(255.0).round_().div_(255.0)  # real inputs are 8-bit files
            return lr, hr[:, :, 2 * m:2 * m + 2 * c, 2 * m:2 * m + 2 * c]
        if self.task == "denoise":
            size = c + 2 * m
            ins, outs = [], []
            for _ in range(n):
                p = self.bank.sample(rng, self.weights, size + 8)
                q = self.quality(rng)
                j = jpeg(p, q, self.subsampling(rng))
                oy, ox = rng.integers(0, 9, size=2)
                ins.append(j[oy:oy + size, ox:ox + size])
                target = j if self.keep_from and q >= self.keep_from else p
                outs.append(target[oy + m:oy + m + c, ox + m:ox + m + c])
            return to_tensor(ins), to_tensor(outs)
        if self.task == "denoise_x2":
            size = c + 2 * m
            ins, outs = [], []
            for _ in range(n):
                p = self.bank.sample(rng, self.weights, 2 * (size + 8))
                hr = to_tensor([p])
                lr = (self.halve(hr, rng)[0].permute(1, 2, 0).numpy() * 255.0 + 0.5).clip(0, 255).astype(np.uint8)
                j = jpeg(lr, self.quality(rng), self.subsampling(rng))
                oy, ox = rng.integers(0, 9, size=2)
                ins.append(j[oy:oy + size, ox:ox + size])
                outs.append(p[2 * (oy + m):2 * (oy + m + c), 2 * (ox + m):2 * (ox + m + c)])
            return to_tensor(ins), to_tensor(outs)
        raise ValueError(self.task)
