"""Networks: small residual CNNs with unpadded convolutions, ending in a pixel shuffle."""
import math

import torch
import torch.nn as nn
import torch.nn.functional as F


def cubic_weight(d, a=-0.5):
    d = abs(d)
    if d <= 1:
        return (a + 2) * d ** 3 - (a + 3) * d ** 2 + 1
    if d < 2:
        return a * d ** 3 - 5 * a * d ** 2 + 8 * a * d - 4 * a
    return 0.0


def bicubic_phases(scale, taps):
    """1-D bicubic weights for each output phase, centred on a `taps`-wide window.

    Output pixel scale*i+p sits at input position i + (p + 0.5) / scale - 0.5
    (pixel centres aligned, as area and bicubic halving produce)."""
    half = taps // 2
    rows = []
    for p in range(scale):
        pos = (p + 0.5) / scale - 0.5
        w = [cubic_weight(k - pos) for k in range(-half, half + 1)]
        s = sum(w)
        rows.append([x / s for x in w])
    return rows


class UpNet(nn.Module):
    """RGB in, RGB out, `scale` times larger; every convolution is unpadded.

    An input of H x W gives (H - 2*margin) * scale by (W - 2*margin) * scale: the output
    covers the input's centre, so tiles overlapping by `margin` pixels join without seams.
    The skip path is a linear filter started at bicubic, so the convolutions learn only
    what bicubic misses. scale 1 makes it a denoiser whose skip is the cropped input."""

    def __init__(self, scale=2, channels=32, layers=6, skip_taps=7, act="relu", margin=8, rep=0):
        super().__init__()
        self.scale = scale
        self.layers = layers
        # Every model declares the same margin, so the tiling never depends on the depth:
        # the context a shallower network does not need is cropped off first.
        self.margin = margin
        self.extra = margin - layers  # one pixel per 3x3 unpadded convolution
        self.skip_taps = skip_taps if scale > 1 else 1
        assert self.extra >= 0 and self.skip_taps // 2 <= layers
        self.rep = rep
        layer = (lambda i, o: RepConv(i, o, rep)) if rep else (lambda i, o: nn.Conv2d(i, o, 3))
        convs = []
        c_in = 3
        for i in range(layers - 1):
            convs.append(layer(c_in, channels))
            convs.append(make_act(act, channels))
            c_in = channels
        self.body = nn.Sequential(*convs)
        for m in self.body:
            if isinstance(m, nn.Conv2d):
                # He initialisation keeps the signal's size through the ReLUs; the default
                # shrinks it layer by layer and the body then hardly learns at all.
                nn.init.kaiming_normal_(m.weight, nonlinearity="relu")
                nn.init.zeros_(m.bias)
        self.tail = layer(c_in, 3 * scale * scale)
        last = self.tail.k3 if rep else self.tail
        nn.init.zeros_(last.weight)
        nn.init.zeros_(last.bias)
        if scale > 1:
            self.skip = nn.Conv2d(3, 3 * scale * scale, self.skip_taps, bias=False)
            self.init_skip()
            self.shuffle = nn.PixelShuffle(scale)
        else:
            self.skip = None

    def init_skip(self):
        s, t = self.scale, self.skip_taps
        phases = bicubic_phases(s, t)
        w = torch.zeros(3 * s * s, 3, t, t)
        for c in range(3):
            for py in range(s):
                for px in range(s):
                    k = torch.tensor(phases[py]).view(t, 1) * torch.tensor(phases[px]).view(1, t)
                    w[c * s * s + py * s + px, c] = k  # PixelShuffle's channel order
        with torch.no_grad():
            self.skip.weight.copy_(w)

    def forward(self, x):
        out = self.unshuffled(x)
        return out if self.skip is None else self.shuffle(out)

    def unshuffled(self, x):
        """The output before the pixel shuffle: an enlarger's phases, a denoiser's picture."""
        e = self.extra
        if e > 0:
            x = x[:, :, e:x.shape[2] - e, e:x.shape[3] - e]
        r = self.tail(self.body(x))
        c = self.layers - self.skip_taps // 2
        xc = x[:, :, c:x.shape[2] - c, c:x.shape[3] - c] if c > 0 else x
        if self.skip is None:
            return xc + r
        return self.skip(xc) + r


class ResBlock(nn.Module):
    """Two 3x3 convolutions and an identity skip (EDSR's block, no normalisation)."""

    def __init__(self, c, act):
        super().__init__()
        self.body = nn.Sequential(conv(c, c, 3), make_act(act, c), conv(c, c, 3, zero=True))
        self.shrink = 2

    def forward(self, x):
        return crop(x, 2) + self.body(x)


class WideBlock(nn.Module):
    """WDSR-B's wide activation: 1x1 up to expand*c, the activation there, 1x1 down, one 3x3 back to c.

    The 1x1 layers cost no margin, so six of these fit where three plain pairs would."""

    def __init__(self, c, expand, act, low=0.8):
        super().__init__()
        w, l = int(round(c * expand)), max(4, int(round(c * low)))
        self.body = nn.Sequential(conv(c, w, 1), make_act(act, w), conv(w, l, 1), conv(l, c, 3, zero=True))
        self.shrink = 1

    def forward(self, x):
        return crop(x, 1) + self.body(x)


class DistillBlock(nn.Module):
    """IMDN's information distillation: each 3x3 layer hands `d` channels straight to the end and
    passes the rest on; the distilled parts are joined (Concat) and fused by a 1x1 convolution."""

    def __init__(self, c, d, act, steps=3):
        super().__init__()
        self.d, self.steps = d, steps
        layers, c_in = [], c
        for i in range(steps):
            c_out = d if i == steps - 1 else c
            layers += [conv(c_in, c_out, 3), make_act(act, c_out)]
            c_in = c - d
        self.layers = nn.ModuleList(layers)
        self.fuse = conv(d * steps, c, 1, zero=True)
        self.shrink = steps

    def forward(self, x):
        kept, h = [], x
        for i in range(self.steps):
            h = self.layers[2 * i + 1](self.layers[2 * i](h))
            if i < self.steps - 1:
                kept.append((h[:, :self.d], self.steps - 1 - i))
                h = h[:, self.d:]
        parts = [crop(k, s) for k, s in kept] + [h]
        return crop(x, self.steps) + self.fuse(torch.cat(parts, 1))


class BlockNet(nn.Module):
    """RGB in, RGB out: a 3x3 head, residual blocks, a long skip over them, a 3x3 tail, the pixel shuffle.

    Same contract as UpNet: unpadded, a declared margin, a linear skip for x2 or the input itself
    for the denoisers, the tail started at zero so training starts from that skip."""

    def __init__(self, scale=2, arch="res", channels=32, blocks=3, expand=4.0, distill=8, act="prelu",
                 skip_taps=7, margin=8):
        super().__init__()
        self.scale, self.margin = scale, margin
        self.skip_taps = skip_taps if scale > 1 else 1
        c = channels
        self.head = nn.Sequential(conv(3, c, 3), make_act(act, c))
        made = []
        for _ in range(blocks):
            if arch == "res":
                made.append(ResBlock(c, act))
            elif arch == "wdsr":
                made.append(WideBlock(c, expand, act))
            elif arch == "imdn":
                made.append(DistillBlock(c, distill, act))
            else:
                raise ValueError(arch)
        self.blocks = nn.Sequential(*made)
        self.body_shrink = sum(b.shrink for b in made)
        self.layers = 2 + self.body_shrink  # 3x3 convolutions on the longest path
        self.extra = margin - self.layers
        assert self.extra >= 0, "%d 3x3 layers do not fit a margin of %d" % (self.layers, margin)
        assert self.skip_taps // 2 <= self.layers
        self.tail = conv(c, 3 * scale * scale, 3, zero=True)
        add_linear_skip(self, scale)

    def forward(self, x):
        x = crop(x, self.extra)
        h = self.head(x)
        h = crop(h, self.body_shrink) + self.blocks(h)
        return through_skip(self, x, self.tail(h))


def add_linear_skip(net, scale):
    """An enlarger's linear path (started at bicubic) and pixel shuffle; a denoiser's skip is the input."""
    if scale > 1:
        net.skip = nn.Conv2d(3, 3 * scale * scale, net.skip_taps, bias=False)
        UpNet.init_skip(net)
        net.shuffle = nn.PixelShuffle(scale)
    else:
        net.skip = None


def through_skip(net, x, r):
    """The body's correction r added to the skip of x, the input less the network's margin use."""
    xc = crop(x, net.layers - net.skip_taps // 2)
    if net.skip is None:
        return xc + r
    return net.shuffle(net.skip(xc) + r)


class UNet(nn.Module):
    """RGB in, RGB out, with one step down and one up: most of the work at half the input's size.

    Two 3x3 layers at the input's size, a 2x2 convolution of stride 2 down, `half_layers` 3x3 layers there
    (each costs two input pixels of margin), a 2x2 transposed convolution of stride 2 back up, added to the
    full-size features (the U-Net's skip), two 3x3 layers and the phases. Unpadded like the others; the
    step down reads pixel pairs, so tiles must start at even offsets of the picture for their grids to agree."""

    def __init__(self, scale=2, channels=48, half_channels=96, half_layers=2, skip_taps=7, margin=8, skip=True):
        super().__init__()
        self.scale, self.margin, self.half_layers = scale, margin, half_layers
        self.skip_taps = skip_taps if scale > 1 else 1
        c, d = channels, half_channels
        self.layers = 4 + 2 * half_layers  # input pixels of context per side that the path uses
        self.extra = margin - self.layers
        assert self.extra >= 0 and self.extra % 2 == 0, "margin %d does not fit %d" % (margin, self.layers)
        self.head = nn.Sequential(conv(3, c, 3), make_act("relu", c), conv(c, c, 3), make_act("relu", c))
        half = [conv(c, d, 2), make_act("relu", d)]
        half[0].stride = (2, 2)
        for _ in range(half_layers):
            half += [conv(d, d, 3), make_act("relu", d)]
        self.low = nn.Sequential(*half)
        self.up = nn.ConvTranspose2d(d, c, 2, stride=2)
        nn.init.kaiming_normal_(self.up.weight, nonlinearity="relu")
        nn.init.zeros_(self.up.bias)
        self.tail = nn.Sequential(conv(c, c, 3), make_act("relu", c), conv(c, 3 * scale * scale, 3, zero=True))
        if skip:
            add_linear_skip(self, scale)
        else:
            self.skip = None  # a branch beside another network, which brings the skip (PlusUNet)

    def forward(self, x):
        x = crop(x, self.extra)
        return through_skip(self, x, self.correction(x))

    def correction(self, x):
        """What the network adds to its skip, for an input already cropped to the network's margin."""
        f = self.head(x)
        g = f
        if f.shape[2] % 2 or f.shape[3] % 2:
            # A whole picture of odd size, as evaluation runs them (tiles are even): the step down takes its
            # last row or column once more, and the step up's extra row or column is dropped.
            g = F.pad(f, (0, f.shape[3] % 2, 0, f.shape[2] % 2), mode="replicate")
        kept = crop(f, 2 * self.half_layers)
        u = self.up(self.low(g))
        if u.shape[2:] != kept.shape[2:]:
            u = u[:, :, :kept.shape[2], :kept.shape[3]]
        return self.tail(torch.relu(kept + u))

    def macs(self):
        """Multiply-adds per input pixel, each layer counted at the size it works at."""
        full = sum(m.in_channels * m.out_channels * 9 for m in list(self.head) + list(self.tail)
                   if isinstance(m, nn.Conv2d))
        half = sum(m.in_channels * m.out_channels * m.kernel_size[0] * m.kernel_size[1] for m in self.low
                   if isinstance(m, nn.Conv2d)) / 4.0
        up = self.up.in_channels * self.up.out_channels  # each output pixel reads one input pixel's d values
        skip = 3 * 3 * self.scale * self.scale * self.skip_taps ** 2 if self.skip is not None else 0
        return int(full + half + up + skip)


class PlusUNet(nn.Module):
    """A plain network (the shipped design) with a UNet beside it whose correction is added to its output
    before the pixel shuffle. The branch's last layer starts at zero, so a run started from the plain
    network's weights starts at its function, and the branch learns what the plain network misses with
    most of its work at half size."""

    def __init__(self, scale=2, base_channels=32, base_layers=6, channels=48, half_channels=96, half_layers=2,
                 skip_taps=7, margin=8):
        super().__init__()
        self.scale, self.margin = scale, margin
        self.base = UpNet(scale=scale, channels=base_channels, layers=base_layers, skip_taps=skip_taps, margin=margin)
        self.branch = UNet(scale=scale, channels=channels, half_channels=half_channels, half_layers=half_layers,
                           margin=margin, skip=False)
        self.layers = max(self.base.layers, self.branch.layers)

    @property
    def skip(self):  # the base's, not registered twice (the export would copy its weights through an Identity)
        return self.base.skip

    def forward(self, x):
        out = self.base.unshuffled(x) + self.branch.correction(crop(x, self.branch.extra))
        return out if self.base.skip is None else self.base.shuffle(out)

    def macs(self):
        return macs_per_pixel(self.base) + self.branch.macs()


class RepConv(nn.Module):
    """A 3x3 unpadded convolution that trains with two more linear branches beside it, as ECBSR and
    RepVGG do: a 1x1, and a 1x1 widening to `expand` times the output channels followed by a 3x3.
    Their sum is one 3x3 convolution (folded()), so the exported network is the plain one, at the
    plain one's cost; the branches only change how training moves through the same functions.
    The added branches start at zero (the 1x1 and the last 3x3), so a plain network's weights put in
    k3 keep their function."""

    def __init__(self, c_in, c_out, expand=1):
        super().__init__()
        self.in_channels, self.out_channels = c_in, c_out
        self.k3 = nn.Conv2d(c_in, c_out, 3)
        self.k1 = nn.Conv2d(c_in, c_out, 1)
        self.e1 = nn.Conv2d(c_in, c_out * expand, 1)
        self.e3 = nn.Conv2d(c_out * expand, c_out, 3)
        nn.init.kaiming_normal_(self.k3.weight, nonlinearity="relu")
        nn.init.kaiming_normal_(self.e1.weight, nonlinearity="linear")
        for m in (self.k1, self.e3):
            nn.init.zeros_(m.weight)
        for m in (self.k3, self.k1, self.e1, self.e3):
            nn.init.zeros_(m.bias)

    def forward(self, x):
        return self.k3(x) + crop(self.k1(x), 1) + self.e3(self.e1(x))

    def folded(self):
        """The one 3x3 convolution that computes the same: weight (out, in, 3, 3) and bias (out)."""
        w = self.k3.weight.detach().clone()
        w[:, :, 1, 1] += self.k1.weight.detach()[:, :, 0, 0]
        e1w, e3w = self.e1.weight.detach()[:, :, 0, 0], self.e3.weight.detach()
        w += torch.einsum("omuv,mi->oiuv", e3w, e1w)
        b = (self.k3.bias + self.k1.bias + self.e3.bias).detach().clone()
        b += torch.einsum("omuv,m->o", e3w, self.e1.bias.detach())
        return w, b


def fold(net):
    """A network trained with RepConv layers as the plain network it equals, for export."""
    if not getattr(net, "rep", 0):
        return net
    plain = UpNet(scale=net.scale, channels=net.tail.in_channels, layers=net.layers, skip_taps=net.skip_taps,
                  act="relu", margin=net.margin)
    plain.body = nn.Sequential(*[plain_of(m) if isinstance(m, RepConv) else m for m in net.body])
    plain.tail = plain_of(net.tail)
    if net.skip is not None:
        plain.skip.load_state_dict(net.skip.state_dict())
    return plain.eval()


def plain_of(rep):
    w, b = rep.folded()
    c = nn.Conv2d(rep.in_channels, rep.out_channels, 3)
    with torch.no_grad():
        c.weight.copy_(w)
        c.bias.copy_(b)
    return c


def load_plain(net, plain_sd):
    """A plain network's weights into the same design trained with RepConv layers: each 3x3 into k3."""
    sd = net.state_dict()
    for k, v in plain_sd.items():
        parts = k.split(".")
        rk = ".".join(parts[:-1] + ["k3", parts[-1]]) if k.startswith(("body.", "tail.")) else k
        sd[rk] = v
    net.load_state_dict(sd)


def crop(x, k):
    return x[:, :, k:x.shape[2] - k, k:x.shape[3] - k] if k > 0 else x


def conv(c_in, c_out, k, zero=False):
    """Unpadded convolution, He-initialised (or zero for the last layer of a residual branch)."""
    m = nn.Conv2d(c_in, c_out, k)
    if zero:
        nn.init.zeros_(m.weight)
    else:
        # He initialisation keeps the signal's size through the activations; PyTorch's default
        # shrinks it layer by layer and the body then hardly learns at all.
        nn.init.kaiming_normal_(m.weight, nonlinearity="relu")
    nn.init.zeros_(m.bias)
    return m


def make_act(name, channels):
    if name == "relu":
        return nn.ReLU(inplace=True)
    if name == "prelu":
        return nn.PReLU(channels, 0.1)
    if name == "lrelu":
        return nn.LeakyReLU(0.1, inplace=True)
    raise ValueError(name)


def build(cfg):
    """Network from a checkpoint's config dict."""
    arch = cfg.get("arch", "plain")
    if arch == "plain":
        return UpNet(scale=cfg["scale"], channels=cfg["channels"], layers=cfg["layers"],
                     skip_taps=cfg.get("skip_taps", 7), act=cfg.get("act", "relu"), margin=cfg.get("margin", 8),
                     rep=cfg.get("rep", 0))
    if arch == "plus_unet":
        return PlusUNet(scale=cfg["scale"], base_channels=cfg["base_channels"], base_layers=cfg["base_layers"],
                        channels=cfg["channels"], half_channels=cfg["half_channels"], half_layers=cfg["half_layers"],
                        skip_taps=cfg.get("skip_taps", 7), margin=cfg.get("margin", 8))
    if arch == "unet":
        return UNet(scale=cfg["scale"], channels=cfg["channels"], half_channels=cfg["half_channels"],
                    half_layers=cfg["half_layers"], skip_taps=cfg.get("skip_taps", 7), margin=cfg.get("margin", 8))
    return BlockNet(scale=cfg["scale"], arch=arch, channels=cfg["channels"], blocks=cfg["blocks"],
                    expand=cfg.get("expand", 4.0), distill=cfg.get("distill", 8), act=cfg.get("act", "prelu"),
                    skip_taps=cfg.get("skip_taps", 7), margin=cfg.get("margin", 8))


def macs_per_pixel(net):
    """Multiply-adds per input pixel (every convolution counted at the input's size), for the speed budget."""
    if hasattr(net, "macs"):
        return net.macs()
    total = 0
    for m in fold(net).modules():
        if isinstance(m, nn.Conv2d):
            total += m.in_channels * m.out_channels * m.kernel_size[0] * m.kernel_size[1]
    return total


def macs_per_output_pixel(net):
    return macs_per_pixel(net) / (net.scale * net.scale)


# The first networks (6 plain 3x3 layers of 32 channels), the yardstick the figures are given against. The
# budget itself is a time, not a count: time_design.py measures a design inside the up-scaler.
SHIPPED = {1: {"scale": 1, "channels": 32, "layers": 6}, 2: {"scale": 2, "channels": 32, "layers": 6}}


def param_count(net):
    return sum(p.numel() for p in net.parameters())


def main():
    """Multiply-adds per output pixel of a configuration (train.py's flags), beside the first networks'.
    Usage: model.py --task x2 --arch imdn --blocks 2 --channels 42 --distill 10"""
    import argparse
    ap = argparse.ArgumentParser(description=main.__doc__)
    ap.add_argument("--task", default="x2", help="x2 (scale 2) or a denoiser (scale 1)")
    ap.add_argument("--arch", default="plain", choices=["plain", "res", "wdsr", "imdn", "unet", "plus_unet"])
    ap.add_argument("--base-channels", type=int, default=32)
    ap.add_argument("--base-layers", type=int, default=6)
    ap.add_argument("--half-channels", type=int, default=96)
    ap.add_argument("--half-layers", type=int, default=2)
    ap.add_argument("--margin", type=int, default=8)
    ap.add_argument("--channels", type=int, default=32)
    ap.add_argument("--layers", type=int, default=6)
    ap.add_argument("--blocks", type=int, default=3)
    ap.add_argument("--expand", type=float, default=4.0)
    ap.add_argument("--distill", type=int, default=8)
    ap.add_argument("--act", default="relu")
    a, _ = ap.parse_known_args()  # train.py's other flags are welcome and ignored
    cfg = dict(vars(a), scale=2 if a.task.endswith("x2") else 1)
    del cfg["task"]
    net, old = build(cfg), build(SHIPPED[cfg["scale"]])
    new_px, old_px = macs_per_output_pixel(net), macs_per_output_pixel(old)
    print("config %s: %d multiply-adds per output pixel (%d per input pixel), %d parameters, %d 3x3 layers deep"
          % (cfg, new_px, macs_per_pixel(net), param_count(net), net.layers))
    print("the first x%d network: %d per output pixel; ratio %.2f (the time budget: time_design.py)"
          % (cfg["scale"], old_px, new_px / old_px))


if __name__ == "__main__":
    main()
