"""Networks: small residual CNNs with unpadded convolutions, ending in a pixel shuffle."""
import math

import torch
import torch.nn as nn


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

    def __init__(self, scale=2, channels=32, layers=6, skip_taps=7, act="relu", margin=8):
        super().__init__()
        self.scale = scale
        self.layers = layers
        # Every model declares the same margin, so the tiling never depends on the depth:
        # the context a shallower network does not need is cropped off first.
        self.margin = margin
        self.extra = margin - layers  # one pixel per 3x3 unpadded convolution
        self.skip_taps = skip_taps if scale > 1 else 1
        assert self.extra >= 0 and self.skip_taps // 2 <= layers
        convs = []
        c_in = 3
        for i in range(layers - 1):
            convs.append(nn.Conv2d(c_in, channels, 3))
            convs.append(make_act(act, channels))
            c_in = channels
        self.body = nn.Sequential(*convs)
        for m in self.body:
            if isinstance(m, nn.Conv2d):
                # He initialisation keeps the signal's size through the ReLUs; the default
                # shrinks it layer by layer and the body then hardly learns at all.
                nn.init.kaiming_normal_(m.weight, nonlinearity="relu")
                nn.init.zeros_(m.bias)
        self.tail = nn.Conv2d(c_in, 3 * scale * scale, 3)
        nn.init.zeros_(self.tail.weight)
        nn.init.zeros_(self.tail.bias)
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
        e = self.extra
        if e > 0:
            x = x[:, :, e:x.shape[2] - e, e:x.shape[3] - e]
        r = self.tail(self.body(x))
        c = self.layers - self.skip_taps // 2
        xc = x[:, :, c:x.shape[2] - c, c:x.shape[3] - c] if c > 0 else x
        if self.skip is None:
            return xc + r
        return self.shuffle(self.skip(xc) + r)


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
    return UpNet(scale=cfg["scale"], channels=cfg["channels"], layers=cfg["layers"],
                 skip_taps=cfg.get("skip_taps", 7), act=cfg.get("act", "relu"), margin=cfg.get("margin", 8))


def macs_per_pixel(net):
    """Multiply-adds per input pixel, for sizing against the speed budget."""
    total = 0
    for m in net.modules():
        if isinstance(m, nn.Conv2d):
            total += m.in_channels * m.out_channels * m.kernel_size[0] * m.kernel_size[1]
    return total


def param_count(net):
    return sum(p.numel() for p in net.parameters())


if __name__ == "__main__":
    for ch, ly in [(16, 4), (24, 4), (32, 4), (24, 6), (32, 6)]:
        n = UpNet(2, ch, ly)
        print(ch, ly, "macs/px", macs_per_pixel(n), "params", param_count(n))
    import sys
    a = float(sys.argv[1]) if len(sys.argv) > 1 else -0.5
    globals()["cubic_weight"].__defaults__ = (a,)
    n = UpNet(2, 24, 4).eval()
    x = torch.rand(1, 3, 40, 40)
    y = n(x)
    ref = torch.nn.functional.interpolate(x, scale_factor=2, mode="bicubic", align_corners=False)
    m = n.margin * 2
    print(y.shape, float((y - ref[:, :, m:-m, m:-m]).abs().max()))
