"""Crops a person compares: the input, Lanczos, the shipped network, a new one and the original, side by side.

Usage: montage.py --old models/x2.onnx --new RUN/best.pt --split test --only NAME[,NAME...] --out FILE.png
  (x2 only: the pictures are box-halved as evaluate.py does)
Each row is one picture: a 128x128 crop of the output grid where the original has the most detail, with the
input's 64x64 enlarged by repeating pixels, so that every column shows the same place at the same size; each
crop is then shown at twice its size (pixels repeated) so that lines and stair-steps stay visible.
"""
import argparse

import numpy as np
from PIL import Image, ImageDraw

import evaluate
from data import DEFAULT_CACHE

CROP = 128


def busiest(hr, size=CROP, step=16):
    """Top-left corner (even) of the size x size window with the most local contrast."""
    g = hr.astype(np.float32).mean(axis=2)
    e = np.abs(np.diff(g, axis=0))[:, :-1] + np.abs(np.diff(g, axis=1))[:-1, :]
    best, at = -1.0, (0, 0)
    for y in range(0, e.shape[0] - size, step):
        for x in range(0, e.shape[1] - size, step):
            s = float(e[y:y + size, x:x + size].sum())
            if s > best:
                best, at = s, (y, x)
    return at


def row(name, hr, nets):
    lr = evaluate.halve(hr)
    hr = hr[:lr.shape[0] * 2, :lr.shape[1] * 2]
    y, x = busiest(hr)
    cut = lambda a: a[y:y + CROP, x:x + CROP]
    cells = [np.repeat(np.repeat(lr[y // 2:(y + CROP) // 2, x // 2:(x + CROP) // 2], 2, 0), 2, 1),
             cut(evaluate.lanczos2(lr))]
    cells += [cut(n(lr)) for n in nets]
    cells.append(cut(hr))
    return name, cells


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--old", required=True)
    ap.add_argument("--new", required=True)
    ap.add_argument("--split", default="test", choices=["val", "test"])
    ap.add_argument("--only", required=True, help="comma-separated parts of picture names, one row each")
    ap.add_argument("--cache", default=DEFAULT_CACHE)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    nets = [evaluate.load_net(a.old), evaluate.load_net(a.new)]
    pictures = evaluate.val_pictures(a.cache, a.split)
    rows = []
    for part in a.only.split(","):
        name, hr = next((n, p) for n, p in pictures if part in n)
        rows.append(row(name, hr, nets))
    titles = ["input", "Lanczos", "shipped", "new", "original"]
    cell, head, label = 2 * CROP + 8, 18, 16
    sheet = Image.new("RGB", (cell * len(titles), head + len(rows) * (cell + label)), "white")
    draw = ImageDraw.Draw(sheet)
    for i, t in enumerate(titles):
        draw.text((i * cell + 4, 3), t, fill="black")
    for r, (name, cells) in enumerate(rows):
        top = head + r * (cell + label)
        draw.text((4, top), name, fill="black")
        for i, c in enumerate(cells):
            big = Image.fromarray(np.ascontiguousarray(c)).resize((2 * CROP, 2 * CROP), Image.NEAREST)
            sheet.paste(big, (i * cell + 4, top + label))
    sheet.save(a.out)
    print(a.out)


if __name__ == "__main__":
    main()
