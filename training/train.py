"""Train one network; every knob is a flag, the seed is fixed, and a stopped run resumes.

Example: train.py --task x2 --out ../build/training/runs/x2 --minutes 110
Resume:  the same command again (it continues from OUT/last.pt when that exists).
"""
import argparse
import json
import math
import os
import random
import sys
import time

import numpy as np
import torch

import dataset
import evaluate
import model
from data import DEFAULT_CACHE

TASKS = {
    # task: (pairs kind, scale, default quality range)
    "x2": ("x2", 2, (0, 0)),
    "noise1": ("denoise", 1, (75, 90)),
    "noise2": ("denoise", 1, (40, 75)),
    "noise1_x2": ("denoise_x2", 2, (75, 90)),
    "noise2_x2": ("denoise_x2", 2, (40, 75)),
}


def parse_args(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--task", choices=sorted(TASKS), required=True)
    ap.add_argument("--out", required=True, help="run folder: last.pt, best.pt, log")
    ap.add_argument("--cache", default=DEFAULT_CACHE)
    ap.add_argument("--bank", default="", help="train on patches_BANK.npy (data.py patches --bank) instead")
    ap.add_argument("--arch", default="plain", choices=["plain", "res", "wdsr", "imdn", "unet", "plus_unet"],
                    help="plain: a stack of 3x3 layers; res: residual blocks; wdsr: wide-activation blocks; "
                         "imdn: information-distillation blocks; unet: one step down and one up; plus_unet: a "
                         "plain network of --base-channels and --base-layers with a unet beside it")
    ap.add_argument("--base-channels", type=int, default=32, help="plus_unet: the plain network's channels")
    ap.add_argument("--base-layers", type=int, default=6, help="plus_unet: the plain network's 3x3 layers")
    ap.add_argument("--channels", type=int, default=32)
    ap.add_argument("--layers", type=int, default=6, help="plain: 3x3 layers")
    ap.add_argument("--blocks", type=int, default=3, help="res, wdsr, imdn: blocks")
    ap.add_argument("--expand", type=float, default=4.0, help="wdsr: width inside a block, times channels")
    ap.add_argument("--distill", type=int, default=8, help="imdn: channels each layer hands to the end")
    ap.add_argument("--half-channels", type=int, default=96, help="unet: channels at half the size")
    ap.add_argument("--half-layers", type=int, default=2, help="unet: 3x3 layers at half the size")
    ap.add_argument("--margin", type=int, default=8, help="context pixels the model declares per side")
    ap.add_argument("--rep", type=int, default=0,
                    help="plain: train each 3x3 layer with branches that fold into it (their widening)")
    ap.add_argument("--act", default="relu", choices=["relu", "prelu", "lrelu"])
    ap.add_argument("--skip-taps", type=int, default=7)
    ap.add_argument("--core", type=int, default=40, help="input pixels per side that the loss sees")
    ap.add_argument("--batch", type=int, default=16)
    ap.add_argument("--loss", default="charbonnier", choices=["charbonnier", "l1", "l2"])
    ap.add_argument("--lr", type=float, default=1e-3)
    ap.add_argument("--lr-min", type=float, default=2e-5)
    ap.add_argument("--iters", type=int, default=20000, help="length of the cosine schedule")
    ap.add_argument("--minutes", type=float, default=0,
                    help="stop when the run has trained this long in all, over every sitting (0: no limit)")
    ap.add_argument("--weights", default="0.5,0.2,0.3",
                    help="photo,art,icon,screen,text,drawing sampling weights (missing ones are 0)")
    ap.add_argument("--material", type=int, default=0,
                    help="score on the validation pictures of the material up to this generation (data.MATERIAL); "
                         "train on a bank cut with the same --material")
    ap.add_argument("--area-prob", type=float, default=0.7, help="share of area halving (rest bicubic)")
    ap.add_argument("--qmin", type=int, default=None)
    ap.add_argument("--qmax", type=int, default=None)
    ap.add_argument("--p444", type=float, default=0.2, help="share of JPEGs without chroma subsampling")
    ap.add_argument("--p422", type=float, default=0.0, help="share of JPEGs with 4:2:2 chroma (the rest 4:2:0)")
    ap.add_argument("--qdist", default="uniform", choices=["uniform", "real"],
                    help="real: half the JPEGs at the qualities programs write by default (see dataset.py)")
    ap.add_argument("--clean-prob", type=float, default=0.0,
                    help="denoisers: share of patches at quality 96-98, nearly clean, so fine texture is left")
    ap.add_argument("--keep-from", type=int, default=0,
                    help="denoisers: JPEGs of this quality or above are to come out as they went in (0: none)")
    ap.add_argument("--seed", type=int, default=8)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--save-every", type=int, default=100, help="steps between saves of last.pt")
    ap.add_argument("--val-every", type=int, default=2000)
    ap.add_argument("--val-crop", type=int, default=256, help="centre crop of each validation picture")
    ap.add_argument("--fresh", action="store_true", help="ignore an existing last.pt")
    ap.add_argument("--finished", action="store_true",
                    help="only say, by the exit status (0 yes, 1 no), whether OUT/last.pt has this configuration "
                         "and every step of the schedule")
    ap.add_argument("--init", default="",
                    help="a run that starts (not one that resumes) takes its weights from this checkpoint "
                         "of the same design")
    return ap.parse_args(argv)


def config_of(a):
    kind, scale, (q0, q1) = TASKS[a.task]
    cfg = {"task": a.task, "scale": scale, "channels": a.channels, "act": a.act,
           "skip_taps": a.skip_taps, "margin": a.margin, "qmin": a.qmin if a.qmin is not None else q0,
           "qmax": a.qmax if a.qmax is not None else q1}
    if a.arch == "plain":
        cfg["layers"] = a.layers  # the first networks' configuration, unchanged so their runs resume
        if a.rep:
            cfg["rep"] = a.rep
    elif a.arch in ("unet", "plus_unet"):
        cfg.update(arch=a.arch, half_channels=a.half_channels, half_layers=a.half_layers)
        if a.arch == "plus_unet":
            cfg.update(base_channels=a.base_channels, base_layers=a.base_layers)
    else:
        cfg.update(arch=a.arch, blocks=a.blocks)
        if a.arch == "wdsr":
            cfg["expand"] = a.expand
        if a.arch == "imdn":
            cfg["distill"] = a.distill
    return cfg


def lr_at(a, it):
    t = min(1.0, it / max(1, a.iters))
    return a.lr_min + 0.5 * (a.lr - a.lr_min) * (1 + math.cos(math.pi * t))


def fit_linear_skip(bank, taps, count=1500, seed=0):
    """Least-squares 2x filter from box-halved photograph patches: a start above Lanczos.

    Returns weights for the skip convolution, the same filter for each colour channel."""
    from numpy.lib.stride_tricks import sliding_window_view
    rng = np.random.default_rng(seed)
    idx = rng.choice(bank.by_cat[0], min(count, len(bank.by_cat[0])), replace=False)
    n_in = taps * taps
    xtx, xty = np.zeros((n_in, n_in)), np.zeros((n_in, 4))
    h = taps // 2
    for i in idx:
        hr = bank.patches[i].astype(np.float64) / 255.0
        s = hr.shape[0] // 2
        lr = np.round(hr.reshape(s, 2, s, 2, 3).mean(axis=(1, 3)) * 255.0) / 255.0
        n = s - taps + 1
        for c in range(3):
            x = sliding_window_view(lr[:, :, c], (taps, taps)).reshape(-1, n_in)
            y = np.stack([hr[2 * h + py:2 * (h + n) + py:2, 2 * h + px:2 * (h + n) + px:2, c].reshape(-1)
                          for py in range(2) for px in range(2)], 1)
            xtx += x.T @ x
            xty += x.T @ y
    w = np.linalg.solve(xtx + 1e-6 * np.eye(n_in), xty)  # (taps*taps, 4 phases)
    out = torch.zeros(12, 3, taps, taps)
    for c in range(3):
        for k in range(4):
            out[c * 4 + k, c] = torch.from_numpy(w[:, k].reshape(taps, taps)).float()
    return out


def save(path, net, opt, it, cfg, best, seconds):
    """Written aside and renamed, so a run killed while saving keeps its previous checkpoint.
    best.pt carries no optimiser state: it is only exported, never resumed from."""
    tmp = path + ".tmp"
    ck = {"model": net.state_dict(), "iter": it, "config": cfg, "best": best, "seconds": seconds}
    if opt is not None:
        ck["opt"] = opt.state_dict()
    torch.save(ck, tmp)
    os.replace(tmp, path)


def loss_of(kind, out, y):
    if kind == "l1":
        return (out - y).abs().mean()
    if kind == "l2":
        return ((out - y) ** 2).mean()
    return torch.sqrt((out - y) ** 2 + 1e-6).mean()  # Charbonnier: L1 that is smooth at zero


def finished(a):
    last = os.path.join(a.out, "last.pt")
    if not os.path.exists(last):
        return False
    ck = torch.load(last)
    return ck["config"] == config_of(a) and ck["iter"] >= a.iters


def main(argv=None):
    a = parse_args(argv)
    if a.finished:
        sys.exit(0 if finished(a) else 1)
    torch.set_num_threads(a.threads)
    torch.manual_seed(a.seed)
    os.makedirs(a.out, exist_ok=True)
    cfg = config_of(a)
    net = model.build(cfg)
    opt = torch.optim.Adam(net.parameters(), lr=a.lr)
    it, best, seconds = 0, -1e9, 0.0
    last = os.path.join(a.out, "last.pt")
    if os.path.exists(last) and not a.fresh:
        ck = torch.load(last)
        if ck["config"] != cfg:
            sys.exit("last.pt was trained with %s, not %s; use --fresh or another --out" % (ck["config"], cfg))
        net.load_state_dict(ck["model"])
        opt.load_state_dict(ck["opt"])
        it, best, seconds = ck["iter"], ck["best"], ck["seconds"]
        print("resumed at iteration %d after %.0f s of training" % (it, seconds), flush=True)
    elif a.init:
        # The denoiser for light JPEGs, started from scratch, sat at the identity for its first 4400 steps here;
        # one started from the strong denoiser only has to learn to do less.
        ck = torch.load(a.init)
        # A plain network's weights also start the same design trained with folding branches.
        design = lambda c: {k: v for k, v in c.items() if k not in ("task", "qmin", "qmax", "rep")}
        if design(ck["config"]) != design(cfg) or ck["config"].get("rep", 0) not in (0, cfg.get("rep", 0)):
            sys.exit("--init %s has the design %s, not %s" % (a.init, ck["config"], cfg))
        if cfg.get("rep") and not ck["config"].get("rep"):
            model.load_plain(net, ck["model"])
        else:
            net.load_state_dict(ck["model"])
        print("weights from %s (its step %d)" % (a.init, ck["iter"]), flush=True)
    elif cfg["scale"] == 2:
        bank0 = dataset.PatchBank(a.cache, a.bank)
        with torch.no_grad():
            net.skip.weight.copy_(fit_linear_skip(bank0, a.skip_taps))
        print("skip filter fitted by least squares", flush=True)
    json.dump(vars(a), open(os.path.join(a.out, "args.json"), "w"), indent=1)
    print("config", cfg, "params", model.param_count(net), "macs/px", model.macs_per_pixel(net), flush=True)

    bank = dataset.PatchBank(a.cache, a.bank)
    kind = TASKS[a.task][0]
    weights = [float(v) for v in a.weights.split(",")]
    weights += [0.0] * (len(dataset.CATEGORIES) - len(weights))
    pairs = dataset.Pairs(bank, kind, a.core, net.margin, weights, a.area_prob, cfg["qmin"], cfg["qmax"],
                          a.p444, a.p422, a.qdist, a.clean_prob, a.keep_from)
    val = evaluate.ValSet(a.cache, a.task, a.val_crop, a.material)
    start = time.time() - seconds
    loss_avg = 0.0
    while it < a.iters:
        if a.minutes and time.time() - start > a.minutes * 60:
            print("time budget reached", flush=True)
            break
        rng = np.random.default_rng([a.seed, it])  # batch depends only on the seed and the step
        x, y = pairs.batch(rng, a.batch)
        for g in opt.param_groups:
            g["lr"] = lr_at(a, it)
        net.train()
        out = net(x)
        loss = loss_of(a.loss, out, y)
        opt.zero_grad()
        loss.backward()
        opt.step()
        it += 1
        loss_avg = 0.98 * loss_avg + 0.02 * float(loss) if it > 1 else float(loss)
        if it % 100 == 0:
            print("iter %d loss %.5f lr %.2e %.0fs" % (it, loss_avg, lr_at(a, it), time.time() - start), flush=True)
        if it % a.val_every == 0 or it == a.iters:
            score, text = val.score(net)
            print("val iter %d %s" % (it, text), flush=True)
            if score > best:
                best = score
                save(os.path.join(a.out, "best.pt"), net, None, it, cfg, best, time.time() - start)
        if it % a.save_every == 0:
            save(last, net, opt, it, cfg, best, time.time() - start)
    save(last, net, opt, it, cfg, best, time.time() - start)
    if it % a.val_every != 0 and it != a.iters:  # stopped by the time budget between two scorings
        score, text = val.score(net)
        print("val iter %d %s" % (it, text), flush=True)
        if score > best:
            best = score
            save(os.path.join(a.out, "best.pt"), net, None, it, cfg, best, time.time() - start)
    print("done at iteration %d after %.0f s" % (it, time.time() - start), flush=True)


if __name__ == "__main__":
    main()
