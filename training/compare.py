"""Two networks' evaluation tables side by side, against the quality floors a new network must clear.

Usage: compare.py SHIPPED.eval.txt NEW.eval.txt [--photo DB] [--art DB] [--each DB] [--overall DB]
  (the tables evaluate.py writes, of the same task and split)
Prints, per category, both networks' mean gain and the mean of the new one's lead; then every picture on
which the new network trails the shipped one by more than --slack (0.1 dB), and every picture it makes
worse than its input (a gain below zero: below Lanczos, or below the JPEG). The last line says whether the
floors hold: a mean lead of at least --photo on photographs, --art on each illustration category (art, icons,
drawings), --each on every other category and --overall over all pictures, no picture behind by more than
the slack, none worse than its input. The defaults are the x2 floors (photographs +0.3, illustrations +1.5,
screenshots +0.3); a denoiser's at each quality: --photo 0.2 --art 1.7 --each 0; noise_scale's (the
chain's tables): --photo 0 --art 1.2 --each 0.
"""
import argparse
import sys

CATEGORIES = ("photo", "art", "icon", "drawing", "screen", "text")
ILLUSTRATIONS = ("art", "icon", "drawing")


def read_table(path):
    rows = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 4 and parts[0].split("_")[0] in CATEGORIES:
                try:
                    rows[parts[0]] = float(parts[3])
                except ValueError:
                    continue
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("shipped")
    ap.add_argument("new")
    ap.add_argument("--photo", type=float, default=0.3)
    ap.add_argument("--art", type=float, default=1.5, help="each illustration category: art, icons, drawings")
    ap.add_argument("--each", type=float, default=0.3)
    ap.add_argument("--overall", type=float, default=0.0)
    ap.add_argument("--slack", type=float, default=0.1)
    a = ap.parse_args()
    old, new = read_table(a.shipped), read_table(a.new)
    names = sorted(set(old) & set(new))
    if not names or set(old) != set(new):
        sys.exit("the tables list other pictures: %s" % sorted(set(old) ^ set(new)))
    ok = True
    print("%-8s %9s %9s %9s %7s" % ("category", "shipped", "new", "lead", "floor"))
    for cat in CATEGORIES:
        these = [n for n in names if n.startswith(cat + "_")]
        if not these:
            continue
        lead = sum(new[n] - old[n] for n in these) / len(these)
        floor = a.photo if cat == "photo" else a.art if cat in ILLUSTRATIONS else a.each
        ok &= lead >= floor
        print("%-8s %+9.2f %+9.2f %+9.2f %+7.2f%s" % (cat, sum(old[n] for n in these) / len(these),
                                                     sum(new[n] for n in these) / len(these), lead, floor,
                                                     "" if lead >= floor else "  below"))
    overall = sum(new[n] - old[n] for n in names) / len(names)
    ok &= overall >= a.overall
    print("%-8s %9s %9s %+9.2f %+7.2f%s" % ("all", "", "", overall, a.overall, "" if overall >= a.overall else "  below"))
    behind = [n for n in names if new[n] < old[n] - a.slack - 1e-9]  # the tables hold two decimals
    worse = [n for n in names if new[n] < 0]
    for n in behind:
        print("behind by %.2f dB: %s (%+.2f, shipped %+.2f)" % (old[n] - new[n], n, new[n], old[n]))
    for n in worse:
        print("worse than its input: %s (%+.2f)" % (n, new[n]))
    ok &= not behind and not worse
    print("floors hold" if ok else "floors do not hold")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
