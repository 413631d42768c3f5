"""Candidate networks timed inside the up-scaler itself (its OpenCV 4.10), beside ImageMagick's Lanczos.

Usage: time_design.py [--exe PATH] [--runs 3] [--pocl] [--big] [--all-threads N] CANDIDATE...
  CANDIDATE: a configuration as JSON (exported with random weights: the speed does not depend on them),
  or an .onnx file; a "name" key in the JSON labels the row.
Each candidate goes into a copy of the up-scaler's folder in place of x2.onnx (scale 2) or noise1.onnx
(scale 1) and converts a 960x540 photograph file to file, as a user's run does: with -j 2 and with all
threads on the processor, and with --pocl through OpenCL on pocl (--device gpu, the processor's OpenCL
driver; a first run compiles the kernels and is not counted). ImageMagick's Lanczos x2 of the same picture,
with 2 threads and all of them, is timed in turn with each candidate, so that a machine loaded by others
weighs on both alike; the rows give the best of --runs and the ratio. --big adds the peak memory and time
of a 6000x4000 x2 with -j 2. Needs a built up-scaler (build/stage/mirelo-converter/).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

import data
import export
import model

HERE = os.path.dirname(os.path.abspath(__file__))
STAGE = os.path.join(os.path.dirname(HERE), "build", "stage", "mirelo-converter")


def run(argv, env=None):
    """Seconds and peak resident memory (MB) of one run of argv, started directly.

    The peak comes from GNU time, the child's parent: a process started from this one keeps this one's
    peak (Linux carries the peak resident size of a process across exec), which is torch's and the
    pictures', not the program's."""
    with tempfile.NamedTemporaryFile("r") as peak:
        t = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, env=env)
        seconds = time.perf_counter() - t
        if p.returncode != 0:
            sys.exit("%s failed: %s" % (" ".join(argv), p.stderr.decode(errors="replace").strip()))
        return seconds, int(peak.read().split()[-1]) / 1024.0


def best_of(argv, runs, env=None):
    return min(run(argv, env)[0] for _ in range(runs))


def stage(exe, onnx_path, scale, folder):
    """A copy of the up-scaler's folder whose x2 (or level-1) network is the candidate."""
    os.makedirs(os.path.join(folder, "models"), exist_ok=True)
    dest = os.path.join(folder, os.path.basename(exe))
    shutil.copy2(exe, dest)
    models = os.path.join(os.path.dirname(exe), "models")
    for f in ("x2.onnx", "noise1.onnx", "noise2.onnx"):
        shutil.copy2(os.path.join(models, f), os.path.join(folder, "models", f))
    shutil.copy2(onnx_path, os.path.join(folder, "models", "x2.onnx" if scale == 2 else "noise1.onnx"))
    return dest


def candidate_file(text, folder, i):
    """(label, .onnx path, scale, multiply-adds per output pixel) of one candidate."""
    if text.endswith(".onnx"):
        import onnx
        meta = {p.key: p.value for p in onnx.load(text).metadata_props}
        return (os.path.basename(text), text, int(meta["scale"]), int(meta.get("macs_per_output_pixel", 0)))
    cfg = json.loads(text)
    label = cfg.pop("name", text)
    path = os.path.join(folder, "candidate%d.onnx" % i)
    net, meta = export.export(json.dumps(cfg), path, 288)
    return label, path, cfg["scale"], int(model.macs_per_output_pixel(net))


def photograph(folder):
    """A 960x540 photograph (the first of the validation split) and the same at 6000x4000."""
    row = next(r for r in data.read_manifest("val") if r["category"] == "photo")
    im = data.val_picture(row)
    small = os.path.join(folder, "photo960.png")
    im.resize((960, 540), Image.BOX).save(small)
    big = os.path.join(folder, "photo6000.png")
    im.resize((6000, 4000), Image.LANCZOS).save(big)
    return small, big


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("candidates", nargs="+")
    ap.add_argument("--exe", default=os.path.join(STAGE, "mirelo-converter_x64"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--all-threads", type=int, default=os.cpu_count())
    ap.add_argument("--pocl", action="store_true", help="also through OpenCL on pocl (--device gpu)")
    ap.add_argument("--big", action="store_true", help="also a 6000x4000 x2: peak memory and time, -j 2")
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        small, big = photograph(tmp)
        out = os.path.join(tmp, "out.png")
        magick = ["/usr/bin/convert", small, "-filter", "Lanczos", "-resize", "200%", out]
        env = {n: dict(os.environ, MAGICK_THREAD_LIMIT=str(n)) for n in (2, a.all_threads)}
        pocl = dict(os.environ, OPENCV_OPENCL_DEVICE=":CPU:0")
        print("960x540 photograph to 1920x1080 (noise1: 960x540), file to file, best of %d, seconds; ratio to "
              "ImageMagick's Lanczos x2 with as many threads" % a.runs)
        print("%-34s %9s %8s %6s %8s %6s %8s %6s" % ("design", "macs/px", "-j 2", "ratio", "-j %d" % a.all_threads,
                                                     "ratio", "pocl -j2", "ratio"))
        for i, text in enumerate(a.candidates):
            label, path, scale, macs = candidate_file(text, tmp, i)
            exe = stage(a.exe, path, scale, os.path.join(tmp, "stage%d" % i))
            mode = ["-m", "scale", "--scale_ratio", "2"] if scale == 2 else ["-m", "noise", "--noise_level", "1"]
            ours = lambda j, device="cpu": [exe, "-i", small, "-o", out, "-j", str(j), "--device", device] + mode
            row = []
            for j in (2, a.all_threads):
                m = best_of(magick, a.runs, env[j])
                t = best_of(ours(j), a.runs)
                row += [t, t / m]
            if a.pocl:
                run(ours(2, "gpu"), pocl)  # compiles and caches the kernels
                m = best_of(magick, a.runs, env[2])
                t = best_of(ours(2, "gpu"), a.runs, pocl)
                row += [t, t / m]
            print("%-34s %9d" % (label, macs) + "".join(" %8.2f %6.2f" % (row[k], row[k + 1])
                                                          for k in range(0, len(row), 2)), flush=True)
            if a.big and scale == 2:
                seconds, peak = run([exe, "-i", big, "-o", out, "-j", "2", "--device", "cpu"] + mode)
                print("%-34s 6000x4000 x2, -j 2: %.1f s, peak resident memory %.0f MB" % ("", seconds, peak),
                      flush=True)


if __name__ == "__main__":
    main()
