"""Training material: the manifest of source pictures, their preparation, and the patch bank.

Usage:
  data.py manifest            rewrite training/manifest.tsv from the installed packages
  data.py patches             cut the training patch bank into the cache folder
  data.py val [--out DIR]     write the validation pictures (the originals the benchmarks halve)
  data.py test [--out DIR]    write the test pictures: held out from training and from picking checkpoints
Only numpy, PIL and rsvg-convert are needed here, so benchmarks can rebuild the validation split.
"""
import argparse
import fnmatch
import glob
import hashlib
import io
import json
import os
import subprocess
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
MANIFEST = os.path.join(HERE, "manifest.tsv")
# Patch bank, validation pictures and runs: large and rebuilt at will, so under the git-ignored build folder.
DEFAULT_CACHE = os.environ.get("TRAIN_CACHE", os.path.join(os.path.dirname(HERE), "build", "training"))

PLASMA = "/usr/share/wallpapers"
PLASMA_PHOTOS = {"BytheWater", "ColdRipple", "ColorfulCups", "DarkestHour", "EveningGlow", "FallenLeaf",
                 "Grey", "Kite", "OneStandsOut", "Path", "summer_1am"}
SKIMAGE = "/usr/lib/python3/dist-packages/skimage/data"
SKIMAGE_PHOTOS = ["astronaut.png", "brick.png", "camera.png", "chelsea.png", "coffee.png", "grass.png",
                  "gravel.png", "motorcycle_left.png", "rocket.jpg"]
# Scientific pictures: training material only, never held out as "photographs".
SKIMAGE_OTHER = ["hubble_deep_field.jpg", "ihc.png", "retina.jpg", "moon.png", "coins.png", "cell.png",
                 "clock_motion.png"]
UKUI = "/usr/share/backgrounds"
GNOME = "/usr/share/backgrounds/gnome"
WESNOTH = "/usr/share/games/wesnoth/1.16/data/core/images"
PAPIRUS = "/usr/share/icons/Papirus/64x64"

SKIMAGE_TEXT = ["page.png", "text.png"]  # scanned text
MATE_ART = {"Elephants_5640x3172.jpg", "Float-into-MATE.png", "GreenTraditional.jpg", "Ubuntu-Mate-Cold-no-logo.png",
            "Gulp.png"}
LOMIRI_PHOTOS = {"Kleiber_by_Lukas_Baubkus.jpg"}
# Ubuntu Touch 16.04's wallpapers: photographs but for a texture and a gradient, added when 29 photographs
# were all the ×2 network had to learn from.
LOMIRI16_ART = {"analogpattern_by_Peter_Nerlich.jpg", "umang_by_Abhishek_Mudgal.jpg"}
GIMP_HELP = "/usr/share/gimp/2.0/help/en"
# Enlightenment's backgrounds: 4K photographs (JPEG quality 99) inside edje files, added when the ×2 network's
# photographs stopped gaining. The rest of its backgrounds are flat vector art, left out.
ENLIGHTENMENT = "/usr/share/enlightenment/data/backgrounds"
ENLIGHTENMENT_PHOTOS = {"Bamboo", "Foggy-Trees", "God-Rays", "Green-Maple", "Lichen-Branches", "Mountain", "Peaks",
                        "Red-Maple", "Sea-of-Lanterns", "Snow-Trees", "Spruce-Needles", "Sunset-Clouds",
                        "White-Flower", "Yellow-Flower"}
# Packages kept for an independent check of the networks: nothing here trains, validates, chooses or tunes on
# them, so that a check on their pictures measures what a user gets. The manifest refuses them.
HELD_OUT_PACKAGES = {"opencv-doc", "stellarium-data", "renpy-demo", "renpy-thequestion", "supertux-data",
                     "hedgewars-data", "marble-data"}
# Material added after the shipped networks were trained, by the generation it came with: a bank cut with
# --material N (and a run's validation with train.py --material N) takes the generations up to N, so that the
# usual bank (generation 0), and every recipe trained on it, is rebuilt as it was. Generation 2 brought the
# drawings: flat game art, cartoons, line art, card decks, more clip art, and real photographs.
MATERIAL = {"enlightenment-data": 1, "endless-sky-data": 2, "palapeli-data": 2, "tuxpaint-data": 2,
            "plee-the-bear-data": 2, "pingus-data": 2, "teeworlds-data": 2, "kdegames-card-data-kf5": 2}
# Photographs that are themselves JPEGs of quality 85-90 at a small size: used only box-reduced by this
# factor, where their own artefacts are gone, as training patches and as validation and test originals.
MIN_REDUCTION = {"endless-sky-data": 2, "palapeli-data": 2, "tuxpaint-data": 2}
ENDLESS_SKY_LAND = "/usr/share/games/endless-sky/images/land"
TUXPAINT = "/usr/share/tuxpaint"
CARDDECKS = "/usr/share/carddecks"
CARD_SVG_SIZE = 3000  # a whole deck on one sheet: its court cards' line work at a few hundred pixels a card
MORE_CLIPART_SAMPLE = 400

# Groups held out per pool as (test, validation), chosen by the hash of their group name, not by hand.
# The first pools were the whole material of the first networks: their validation split stays as it was
# and gives no test pictures (those networks were tuned on it). The test split comes from pictures the
# first networks never saw: new packages, and icons and portraits past the samples taken before.
POOL_SPLIT = {"plasma-photo": (0, 3), "skimage-photo": (0, 3), "art": (0, 5), "icon": (0, 16),
              "unseen-icon": (12, 0), "unseen-portrait": (4, 0), "new-photo": (5, 0), "new-art": (2, 0),
              "clipart": (6, 3), "screen": (8, 4), "text": (1, 0), "lomiri16-photo": (5, 0),
              "later-photo": (0, 0),
              "land-photo": (10, 5), "palapeli-photo": (2, 1), "template-photo": (3, 2),
              "starter-drawing": (6, 3), "plee-drawing": (2, 1), "pingus-drawing": (5, 3), "teeworlds-drawing": (4, 2),
              "card-drawing": (3, 1), "clipart-drawing": (10, 5)}
ICON_SAMPLE = 600
PORTRAIT_SAMPLE = 90
CLIPART_SAMPLE = 160
CATEGORIES = ("photo", "art", "icon", "screen", "text", "drawing")


def stable_key(text):
    return hashlib.sha1(text.encode()).hexdigest()


def package_licence(pkg):
    """The licence of the package's main files, read from its Debian copyright file."""
    path = "/usr/share/doc/%s/copyright" % pkg
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return "unknown (no %s)" % path
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.strip() == "Files: *":
            for follow in lines[i + 1:i + 40]:
                if follow.startswith("License:"):
                    return follow.split(":", 1)[1].strip()
    if "Creative Commons Attribution-ShareAlike 3.0" in text:
        return "CC-BY-SA-3.0"
    if "General Public License version 2" in text and "any later version" in text:
        return "GPL-2+"
    return "see " + path


def file_licence(pkg, path):
    """The licence of one file of a package: the last stanza of its machine-readable copyright file whose
    Files patterns match the end of the installed path (the patterns name the source tree), else the
    package's main licence."""
    try:
        text = open("/usr/share/doc/%s/copyright" % pkg, encoding="utf-8", errors="replace").read()
    except OSError:
        return package_licence(pkg)
    found = None
    for stanza in text.split("\n\n"):
        patterns, licence, field = [], None, None
        for line in stanza.splitlines():
            if line.startswith("Files:"):
                field = "files"
                patterns += line.split(":", 1)[1].split()
            elif line.startswith("License:"):
                licence, field = line.split(":", 1)[1].strip(), None
            elif line[:1] in (" ", "\t") and field == "files":
                patterns += line.split()
            elif line and not line[:1].isspace():
                field = None
        if licence and any(p == "*" or fnmatch.fnmatch(path, "*/" + p) for p in patterns):
            found = licence
    return found or package_licence(pkg)


def plasma_licence(folder):
    try:
        meta = json.load(open(os.path.join(PLASMA, folder, "metadata.json")))
        lic = meta.get("KPlugin", {}).get("License")
        if lic:
            return lic + " (metadata.json)"
    except (OSError, ValueError):
        pass
    return package_licence("plasma-workspace-wallpapers")


def largest_image(folder):
    best, best_area = None, -1
    for f in glob.glob(os.path.join(folder, "*")):
        name = os.path.basename(f).split(".")[0]
        try:
            w, h = (int(v) for v in name.split("x"))
        except ValueError:
            continue
        if w * h > best_area:
            best, best_area = f, w * h
    return best


def package_files(pkg, suffixes):
    """The files of an installed package with one of these endings, from dpkg's list."""
    out = subprocess.run(["dpkg", "-L", pkg], stdout=subprocess.PIPE, text=True).stdout.split("\n")
    return sorted(f for f in out if f.endswith(suffixes) and os.path.isfile(f))


def collect():
    """Every candidate picture: (category, package, path, group, licence, pool).

    The pool decides the split: POOL_SPLIT holds out groups of it by hash (see split())."""
    rows = []
    # Only the package's own wallpapers: others install theirs into the same folder (desktop-base does), and
    # they would change the usual bank and the split of the art pool.
    owned = {f[len(PLASMA) + 1:].split("/")[0] for f in package_files("plasma-workspace-wallpapers", ("",))
             if f.startswith(PLASMA + "/")}
    for d in sorted(os.listdir(PLASMA)):
        if d not in owned:
            continue
        cat = "photo" if d in PLASMA_PHOTOS else "art"
        lic = plasma_licence(d)
        for sub in ("images", "images_dark"):
            f = largest_image(os.path.join(PLASMA, d, "contents", sub))
            if f:
                rows.append((cat, "plasma-workspace-wallpapers", f, "plasma/" + d, lic,
                             "plasma-photo" if cat == "photo" else "art"))
    lic = package_licence("python3-skimage")
    for n in SKIMAGE_PHOTOS + SKIMAGE_OTHER:
        rows.append(("photo", "python3-skimage", os.path.join(SKIMAGE, n), "skimage/" + n, lic,
                     "skimage-photo" if n in SKIMAGE_PHOTOS else "none"))
    for n in SKIMAGE_TEXT:
        rows.append(("text", "python3-skimage", os.path.join(SKIMAGE, n), "skimage/" + n, lic, "text"))
    lic = package_licence("ukui-wallpapers")
    for f in package_files("ukui-wallpapers", (".jpg", ".png")):
        rows.append(("art", "ukui-wallpapers", f, "ukui/" + os.path.basename(f), lic, "art"))
    lic = package_licence("gnome-backgrounds")
    for f in sorted(glob.glob(GNOME + "/*.webp") + glob.glob(GNOME + "/*.svg")):
        if os.path.basename(f).startswith("vnc-"):
            continue  # one flat colour: nothing to enlarge, and a PSNR that says nothing
        group = "gnome/" + os.path.basename(f).split("-")[0].split(".")[0]
        rows.append(("art", "gnome-backgrounds", f, group, lic, "art"))
    lic = package_licence("wesnoth-1.16-data")
    for f in sorted(glob.glob(WESNOTH + "/story/*.jpg")):
        rows.append(("art", "wesnoth-1.16-data", f, "wesnoth/" + os.path.basename(f), lic, "art"))
    portraits = sorted(glob.glob(WESNOTH + "/portraits/**/*.png", recursive=True), key=stable_key)
    for f in sorted(portraits[:PORTRAIT_SAMPLE]):
        rows.append(("art", "wesnoth-1.16-data", f, "wesnoth/" + os.path.relpath(f, WESNOTH), lic, "art"))
    # Portraits past the training sample: pictures no network here has seen, for the test split.
    for f in sorted(portraits[PORTRAIT_SAMPLE:PORTRAIT_SAMPLE + POOL_SPLIT["unseen-portrait"][0]]):
        rows.append(("art", "wesnoth-1.16-data", f, "wesnoth/" + os.path.relpath(f, WESNOTH), lic,
                     "unseen-portrait"))
    lic = package_licence("papirus-icon-theme")
    seen = set()
    icons = []
    for sub in ("apps", "devices", "mimetypes", "places"):
        for f in sorted(glob.glob(os.path.join(PAPIRUS, sub, "*.svg"))):
            real = os.path.realpath(f)
            if real in seen or os.path.islink(f):
                continue
            seen.add(real)
            icons.append(f)
    icons.sort(key=stable_key)
    for f in sorted(icons[:ICON_SAMPLE]):
        rows.append(("icon", "papirus-icon-theme", f, "papirus/" + os.path.basename(f), lic, "icon"))
    for f in sorted(icons[ICON_SAMPLE:ICON_SAMPLE + POOL_SPLIT["unseen-icon"][0]]):
        rows.append(("icon", "papirus-icon-theme", f, "papirus/" + os.path.basename(f), lic, "unseen-icon"))
    lic = package_licence("mate-backgrounds")
    for f in package_files("mate-backgrounds", (".jpg", ".png")):
        name = os.path.basename(f)
        if "/nature/" in f:
            rows.append(("photo", "mate-backgrounds", f, "mate/" + name, lic, "new-photo"))
        elif name in MATE_ART:
            rows.append(("art", "mate-backgrounds", f, "mate/" + name, lic, "new-art"))
    lic = package_licence("lomiri-wallpapers-20.04")
    for f in package_files("lomiri-wallpapers-20.04", (".jpg", ".png")):
        name = os.path.basename(f)
        cat = "photo" if name in LOMIRI_PHOTOS else "art"
        rows.append((cat, "lomiri-wallpapers-20.04", f, "lomiri/" + name, lic, "new-" + cat))
    lic = package_licence("lomiri-wallpapers-16.04")
    for f in package_files("lomiri-wallpapers-16.04", (".jpg", ".png")):
        name = os.path.basename(f)
        cat = "art" if name in LOMIRI16_ART else "photo"
        rows.append((cat, "lomiri-wallpapers-16.04", f, "lomiri16/" + name, lic, "lomiri16-" + cat))
    lic = package_licence("enlightenment-data")
    for f in package_files("enlightenment-data", (".edj",)):
        name = os.path.basename(f)[:-len(".edj")]
        if os.path.dirname(f) == ENLIGHTENMENT and name in ENLIGHTENMENT_PHOTOS:
            rows.append(("photo", "enlightenment-data", f, "enlightenment/" + name, lic, "later-photo"))
    lic = package_licence("openclipart-png")
    clips = [f for f in package_files("openclipart-png", (".png",)) if big_enough(f, 300)]
    clips.sort(key=stable_key)
    for f in sorted(clips[:CLIPART_SAMPLE]):
        rows.append(("art", "openclipart-png", f, "openclipart/" + os.path.basename(f), lic, "clipart"))
    lic = package_licence("gimp-help-en")
    for f in package_files("gimp-help-en", (".png",)):
        if big_enough(f, 200):
            rows.append(("screen", "gimp-help-en", f, "gimp-help/" + os.path.relpath(f, GIMP_HELP), lic, "screen"))
    rows += material_2(clips)
    held = sorted({r[1] for r in rows} & HELD_OUT_PACKAGES)
    if held:
        sys.exit("packages kept for the independent check found in the material: %s" % held)
    return rows


def material_2(clips):
    """The second generation's pictures (MATERIAL): drawings in the styles people enlarge, and photographs."""
    rows = []
    for f in package_files("endless-sky-data", (".jpg",)):
        if os.path.dirname(f) == ENDLESS_SKY_LAND:
            rows.append(("photo", "endless-sky-data", f, "endless-sky/" + os.path.basename(f),
                         file_licence("endless-sky-data", f), "land-photo"))
    for f in package_files("palapeli-data", (".jpg",)):
        if "/collection/" in f:
            rows.append(("photo", "palapeli-data", f, "palapeli/" + os.path.basename(f),
                         file_licence("palapeli-data", f), "palapeli-photo"))
    for f in package_files("tuxpaint-data", (".jpg", ".jpeg", ".png", ".svg")):
        name = os.path.basename(f)
        if os.path.dirname(f) == TUXPAINT + "/templates" and name.endswith(".jpg"):
            rows.append(("photo", "tuxpaint-data", f, "tuxpaint/" + name, file_licence("tuxpaint-data", f),
                         "template-photo"))
        elif os.path.dirname(f) == TUXPAINT + "/starters" and "-back." not in name and (
                name.endswith(".svg") or big_enough(f, 300)):
            # A starter's .png and .svg are one drawing, and so one group.
            rows.append(("drawing", "tuxpaint-data", f, "drawing/tuxpaint/" + name.rsplit(".", 1)[0],
                         file_licence("tuxpaint-data", f), "starter-drawing"))
    # Plee the Bear's sprite sheets hold the frames of one figure per folder: a folder is one group. The other
    # games' pictures are tile sets and scenes, each its own.
    for pkg, pool, side in (("plee-the-bear-data", "plee-drawing", 300), ("pingus-data", "pingus-drawing", 250),
                            ("teeworlds-data", "teeworlds-drawing", 250)):
        for f in package_files(pkg, (".png",)):
            if "/doc/" in f or "/icons/" in f or "/skins/" in f or "/countryflags/" in f or not big_enough(f, side):
                continue
            group = os.path.dirname(f) if pool == "plee-drawing" else f
            rows.append(("drawing", pkg, f, "drawing/%s/%s" % (pkg, os.path.relpath(group, "/usr/share/games")),
                         file_licence(pkg, f), pool))
    for f in package_files("kdegames-card-data-kf5", (".svgz", ".svg")):
        rows.append(("drawing", "kdegames-card-data-kf5", f, "drawing/cards/" + os.path.basename(os.path.dirname(f)),
                     file_licence("kdegames-card-data-kf5", f), "card-drawing"))
    # Clip art past the first sample: line art and cartoons.
    lic = package_licence("openclipart-png")
    for f in sorted(clips[CLIPART_SAMPLE:CLIPART_SAMPLE + MORE_CLIPART_SAMPLE]):
        # Group names are the split's keys across pools: the first sample's are basenames, which repeat here.
        rows.append(("drawing", "openclipart-png", f, "drawing/openclipart/" + os.path.relpath(f, "/usr/share/openclipart"),
                     lic, "clipart-drawing"))
    return rows


def row_material(row):
    """The generation a manifest row came with (MATERIAL); the drawing category came with the second."""
    return max(MATERIAL.get(row["package"], 0), 2 if row["category"] == "drawing" else 0)


def big_enough(path, side, largest=4000):
    """At least `side` pixels each way, and not one of the few giant renderings that are slow to load."""
    try:
        size = Image.open(path).size
    except (OSError, Image.DecompressionBombError):
        return False
    return min(size) >= side and max(size) <= largest


def split(rows):
    """Per pool, hold out groups by the hash of their name: the first for the test split, the next for
    validation (which picks checkpoints), the rest train. The test split is never trained on nor looked
    at while training: its figures are the ones nobody tuned on."""
    groups = {}
    for r in rows:
        groups.setdefault(r[5], set()).add(r[3])
    which = {}
    for pool, names in groups.items():
        n_test, n_val = POOL_SPLIT.get(pool, (0, 0))
        for i, g in enumerate(sorted(names, key=stable_key)):
            which[g] = "test" if i < n_test else "val" if i < n_test + n_val else "train"
    return [(which[r[3]],) + r[:5] for r in rows]


def write_manifest():
    rows = split(collect())
    with open(MANIFEST, "w") as f:
        f.write("split\tcategory\tpackage\tpath\tgroup\tlicence\n")
        for r in rows:
            f.write("\t".join(r) + "\n")
    for s in ("train", "val", "test"):
        for c in CATEGORIES:
            n = sum(1 for r in rows if r[0] == s and r[1] == c)
            print(s, c, n)


def read_manifest(which=None):
    rows = []
    with open(MANIFEST) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            r = dict(zip(header, line.rstrip("\n").split("\t")))
            if r["package"] in HELD_OUT_PACKAGES:
                sys.exit("%s: %s is kept for the independent check, never trained or scored on" % (MANIFEST, r["path"]))
            if which is None or r["split"] == which:
                rows.append(r)
    return rows


def render_svg(path, size):
    """An SVG rendered on white, `size` pixels on its longer side."""
    png = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-a", "-b", "white", path],
                         check=True, stdout=subprocess.PIPE).stdout
    return Image.open(io.BytesIO(png)).convert("RGB")


def edje_picture(path):
    """The largest picture of an edje background, unpacked once by edje_decc into the cache (about a minute
    each: it writes every size the file holds)."""
    out = os.path.join(DEFAULT_CACHE, "edje")
    name = os.path.basename(path)[:-len(".edj")]
    folder = os.path.join(out, name)
    if not os.path.isfile(os.path.join(folder, "done")):
        os.makedirs(out, exist_ok=True)
        subprocess.run(["edje_decc", path], cwd=out, check=True, stdout=subprocess.DEVNULL)
        open(os.path.join(folder, "done"), "w").close()
    sizes = [(Image.open(f).size, f) for f in glob.glob(os.path.join(folder, "*.png"))]
    return max(sizes, key=lambda s: s[0][0] * s[0][1])[1]


def load_rgb(path, svg_size=1920):
    """A picture as RGB; transparency lies on white, as the icons are rendered."""
    if path.startswith(CARDDECKS):
        svg_size = CARD_SVG_SIZE
    if path.endswith((".svg", ".svgz")):
        return render_svg(path, svg_size)
    if path.endswith(".edj"):
        path = edje_picture(path)
    im = Image.open(path)
    im.load()
    if im.mode in ("RGBA", "LA", "P", "PA") or "transparency" in im.info:
        im = im.convert("RGBA")
        bg = Image.new("RGBA", im.size, (255, 255, 255, 255))
        return Image.alpha_composite(bg, im).convert("RGB")
    if im.mode in ("I;16", "I", "F"):
        a = np.asarray(im, dtype=np.float64)
        a = np.clip(a / max(1.0, a.max()) * 255.0 + 0.5, 0, 255).astype(np.uint8)
        im = Image.fromarray(a)
    return im.convert("RGB")


def reduce_by(im, f):
    """Exact box-average reduction by an integer factor."""
    return im if f == 1 else im.reduce(f)


def val_picture(row):
    """A validation original: icons rendered 512 on white; large pictures box-reduced to <= 1280."""
    if row["category"] == "icon":
        im = render_svg(row["path"], 512)
    else:
        im = load_rgb(row["path"])
        f = max(1, -(-max(im.size) // 1280), min_reduction(row))
        im = reduce_by(im, f)
    w, h = im.size
    return im.crop((0, 0, w - w % 2, h - h % 2))


def val_name(row):
    source = row["group"].split("/")[0]
    if source == "drawing":  # the second generation's drawings: named by the package they come from
        source = row["group"].split("/")[1].replace("-data", "")
    if source == "plasma":
        return row["group"].replace("/", "_") + ("_dark" if "images_dark" in row["path"] else "")
    return source + "_" + os.path.basename(row["path"]).rsplit(".", 1)[0]


def write_val(out, which="val"):
    os.makedirs(out, exist_ok=True)
    for row in read_manifest(which):
        name = "%s_%s.png" % (row["category"], val_name(row))
        path = os.path.join(out, name)
        if not os.path.exists(path):
            val_picture(row).save(path)
        print(path)


def min_reduction(row):
    return MIN_REDUCTION.get(row["package"], 1) if row["path"].endswith((".jpg", ".jpeg")) else 1


def train_versions(row):
    """The scales a training picture is used at: large ones box-reduced so the detail is crisp."""
    cat, path = row["category"], row["path"]
    if cat == "icon":
        return [render_svg(path, s) for s in (256, 384, 512, 768)]
    im = load_rgb(path)
    if cat in ("screen", "text"):
        return [im]  # their pixels are the detail: never resampled
    long_side = max(im.size)
    if min_reduction(row) > 1:
        return [reduce_by(im, f) for f in (2, 3, 4) if f >= min_reduction(row) and long_side / f >= 300][:2]
    out = []
    for f in (1, 2, 3, 4):
        if f == 1 and path.endswith((".jpg", ".edj")) and long_side > 1500:
            continue  # large JPEGs carry their own artefacts at full size
        if 400 <= long_side / f <= 2600:
            out.append(reduce_by(im, f))
    return out or [im]


FLAT_KEPT = 0.08  # share of flat patches a bank keeps, so flat areas stay flat


def patch_ok(p, rng, flat=FLAT_KEPT):
    """Mostly patches with structure; a share `flat` of the others so flat areas stay flat."""
    g = np.abs(np.diff(p.astype(np.int16), axis=0)).mean() + np.abs(np.diff(p.astype(np.int16), axis=1)).mean()
    return g > 3.0 or rng.random() < flat


def bank_files(cache, bank=""):
    suffix = "_" + bank if bank else ""
    return os.path.join(cache, "patches%s.npy" % suffix), os.path.join(cache, "categories%s.npy" % suffix)


BANK_PATCHES = {"photo": 16000, "art": 10000, "icon": 9000, "screen": 5000, "text": 600}
# The second generation's bank: its drawings, and more photographs from the material's five-fold photographs.
BANK_PATCHES_2 = dict(BANK_PATCHES, photo=20000, drawing=16000)


def cut_patches(cache, size=128, per_category=None, bank="", photo_flat=FLAT_KEPT, material=0):
    per_category = per_category or (BANK_PATCHES_2 if material >= 2 else BANK_PATCHES)
    rng = np.random.default_rng(1234)
    rows = [r for r in read_manifest("train") if row_material(r) <= material]
    patches, cats = [], []
    for ci, cat in enumerate(CATEGORIES):
        if not per_category.get(cat):
            continue  # a category the bank has none of draws nothing from the generator: the others stay as they were
        versions = []
        for r in (x for x in rows if x["category"] == cat):
            for im in train_versions(r):
                if min(im.size) >= size:
                    versions.append(np.asarray(im))
        areas = np.array([v.shape[0] * v.shape[1] for v in versions], dtype=np.float64)
        # Area-weighted but tempered, so small pictures are not drowned by the wallpapers.
        weights = np.sqrt(areas) / np.sqrt(areas).sum()
        want = per_category[cat]
        got = 0
        tries = 0
        while got < want and tries < want * 20:
            tries += 1
            v = versions[rng.choice(len(versions), p=weights)]
            y = rng.integers(0, v.shape[0] - size + 1)
            x = rng.integers(0, v.shape[1] - size + 1)
            p = v[y:y + size, x:x + size]
            if cat == "icon" and p.min() > 250:
                continue
            if not patch_ok(p, rng, photo_flat if cat == "photo" else FLAT_KEPT):
                continue
            patches.append(np.ascontiguousarray(p))
            cats.append(ci)
            got += 1
        print(cat, "pictures", len(versions), "patches", got, file=sys.stderr)
    os.makedirs(cache, exist_ok=True)
    patches_path, cats_path = bank_files(cache, bank)
    np.save(patches_path, np.stack(patches))
    np.save(cats_path, np.array(cats, dtype=np.uint8))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("command", choices=["manifest", "patches", "val", "test"])
    ap.add_argument("--cache", default=DEFAULT_CACHE)
    ap.add_argument("--out", default=None)
    ap.add_argument("--bank", default="", help="patches: a second bank beside the first, patches_BANK.npy")
    ap.add_argument("--photo-flat", type=float, default=FLAT_KEPT,
                    help="patches: share of the photographs' flat patches that are kept")
    ap.add_argument("--material", type=int, default=0,
                    help="patches: also the pictures of the packages added later, up to this generation (MATERIAL)")
    ap.add_argument("--later", action="store_const", const=1, dest="material",
                    help="patches: the first added generation, Enlightenment's photographs (--material 1)")
    a = ap.parse_args()
    if a.command == "manifest":
        write_manifest()
    elif a.command == "patches":
        cut_patches(a.cache, bank=a.bank, photo_flat=a.photo_flat, material=a.material)
    else:
        write_val(a.out or os.path.join(a.cache, a.command), a.command)


if __name__ == "__main__":
    main()
