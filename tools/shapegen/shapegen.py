#!/usr/bin/python3
"""Builds the shipped shape library from the icons listed in manifest.tsv and kept in review.tsv.

    /usr/bin/python3 tools/shapegen/shapegen.py [--out DIR] [--docs DIR]
    /usr/bin/python3 tools/shapegen/shapegen.py --sheets DIR   # review sheets, then stop

Writes vyrn-meta.json and vyrn.bin (default: resources/), the contact sheet and morph
animation (default: docs/) and library-stats.txt beside this script. Every figure the
library must meet is checked here and the run fails when one is missed. The same
sources, review and package versions give byte-identical files.
"""

import argparse
import hashlib
import json
import os
import pickle
import sys
from multiprocessing import Pool

import numpy as np
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import checks  # noqa: E402
import names  # noqa: E402
import palette  # noqa: E402
import shapes  # noqa: E402
import sources  # noqa: E402
import trace  # noqa: E402

COUNT = 1025
DISTINCT = 0.08      # no two creatures closer than this (RMS over 160 samples, best of all 160 rotations)
RATIO_MIN = 3.3      # mean random-pair distance over mean neighbour distance
CROSSING_MAX = 0.03  # share of tour steps whose morph crosses itself at some moment
CROSSING_COST = 0.6  # added to a step's length in the tour search when its morph crosses
NEAR = 6             # neighbours listed per creature
VALUE_LIMIT = 24000  # largest stored |value|: three quarters of the 16-bit range
POPULAR = [1, 4, 6, 7, 9, 25, 26, 27, 34, 38, 54, 58, 59, 61, 65, 79, 93, 94, 104, 123, 130,
           131, 132, 133, 134, 135, 143, 144, 149, 150, 151, 152, 155, 158, 181, 197, 212, 245,
           248, 249, 251, 252, 255, 258, 282, 330, 359, 380, 384, 385, 387, 390, 393, 405, 445,
           448, 487, 491, 493, 494, 495, 498, 501, 609, 643, 644]
FRILLO_SOURCE = "twemoji:lizard"  # the creature design notes call Frillo
STEP = 0.088        # distance of a proportion variant from the outline it is made from
REALS = 360         # traced outlines kept after leaving out the most isolated ones
# Debian packages whose files the generator reads (or that shape its arithmetic), at the
# versions the committed library was made with; the icon sets are pinned in package-lock.json
DEBIAN_PINS = {
    "librsvg2-bin": "2.54.7+dfsg-1~deb12u2",
    "openclipart-svg": "1:0.18+dfsg-19",
    "fonts-ancient-scripts": "2.60-1.1",
    "fonts-symbola": "2.60-1.1",
    "fonts-dejavu-core": "2.37-6",
    "python3-numpy": "1:1.24.2-1+deb12u1",
    "python3-scipy": "1.10.1-2",
    "python3-pil": "9.4.0-1.1+deb12u1",
    "python3-skimage": "0.19.3-8",
    "python3-numba": "0.56.4+dfsg-2",
}
ROLL_OFF = np.exp(-2.0 * (np.abs(trace.FREQS) / trace.ORDER) ** 2)


def seed_of(*parts):
    return int.from_bytes(hashlib.sha256("/".join(map(str, parts)).encode()).digest()[:8], "little")


def key_of(row):
    return f"{row['set']}:{row['name']}"


def read_manifest(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            s, name, licence, body, close, star = line.rstrip("\n").split("\t")
            if sources.SETS[s]["licence"] != licence:
                raise SystemExit(f"{s}:{name}: licence {licence} does not match the set")
            rows.append(dict(set=s, name=name, licence=licence, body=body, close=int(close),
                             star=star))
    return rows


def read_review(path):
    """key -> (verdict, reason). Verdicts: keep, drop; for sources also first (index 0),
    one (id 1) and star (a favourite); the animal named in a favourite's reason is unique."""
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            key, verdict, reason = line.rstrip("\n").split("\t")
            if verdict not in ("keep", "drop", "star", "first", "one"):
                raise SystemExit(f"review: {key}: unknown verdict {verdict}")
            if key in out:
                raise SystemExit(f"review: {key} twice")
            out[key] = (verdict, reason)
    return out


def trace_all(rows, jobs, cache):
    done = {}
    if cache and os.path.exists(cache):
        with open(cache, "rb") as f:
            done = pickle.load(f)
    key = lambda r: (r["set"], r["name"], r["close"])
    todo = [r for r in rows if key(r) not in done]
    if todo:
        with Pool(jobs) as pool:
            for n, t in enumerate(pool.imap_unordered(process, todo, chunksize=2)):
                done[key(t)] = t
                if cache and n % 100 == 99:
                    with open(cache, "wb") as f:
                        pickle.dump(done, f)
        if cache:
            with open(cache, "wb") as f:
                pickle.dump(done, f)
    return [dict(done[key(r)], body=r["body"], licence=r["licence"]) for r in rows]


def process(row):
    """Trace one source icon: normalised coefficients, fidelity and colours."""
    try:
        return _process(row)
    except Exception as e:  # a broken icon must not stop the others
        return dict(row, error=f"{type(e).__name__}: {e}")


def _process(row):
    try:
        rgba = sources.rasterise(row["set"], row["name"])
    except (KeyError, OSError, ValueError) as e:
        return dict(row, error=f"cannot rasterise: {e}")
    mask, share = trace.silhouette(rgba, row["close"])
    if mask.sum() < 200:
        return dict(row, error="no silhouette")
    xy = trace.resample(trace.outer_contour(mask))
    c0 = complex(np.mean(xy[:, 0]), np.mean(xy[:, 1]))
    c_px = trace.coefficients(xy)
    # a gentle roll-off of the upper harmonics: the outline keeps its features but loses
    # the pixel-level wobble that would only make similar creatures look different
    fixed, damping = shapes.untangle(c_px * ROLL_OFF)
    if fixed is None:
        return dict(row, error="outline crosses itself at any damping")
    iou = fidelity(fixed, c0, mask)
    colour_art = rgba
    if row["set"] == "fluent-emoji-high-contrast":
        # the flat set is the coloured twin of the high-contrast one
        try:
            colour_art = sources.rasterise("fluent-emoji-flat", row["name"])
        except KeyError:
            pass
    colours = palette.from_art(colour_art, mask) if palette.is_coloured(colour_art) else None
    return dict(row, coeffs=trace.normalise(fixed), iou=iou, damping=damping, share=share,
                colours=colours)


def fidelity(c_px, c0, mask):
    """Overlap over union of the order-32 outline and the silhouette it was traced from."""
    z = trace.synth(c_px, 1024) + c0
    img = Image.new("L", (mask.shape[1], mask.shape[0]), 0)
    ImageDraw.Draw(img).polygon([(p.real + 0.5, p.imag + 0.5) for p in z], fill=1)
    poly = np.asarray(img).astype(bool)
    return float((poly & mask).sum() / max(1, (poly | mask).sum()))


def mirrored(c):
    return trace.normalise(-np.conj(c[trace.reverse_index()]))  # x -> -x, direction kept


def stretched(c, ax, ay):
    """The outline with x scaled by ax and y by ay: z' = (ax+ay)/2 z + (ax-ay)/2 conj(z)."""
    conj_rev = np.conj(c[trace.reverse_index()])  # coefficients of conj(z)
    return trace.normalise((ax + ay) / 2 * c + (ax - ay) / 2 * conj_rev)


def orient(items):
    """Mirror some outlines left to right so that similar creatures face the same way.

    Morphs never turn or mirror a shape, so a dog facing left next to one facing right
    would swap ends mid-morph. Each outline takes the facing that brings it closer to
    its nearest neighbours, repeated until no outline changes.
    """
    C = np.array([it["coeffs"] for it in items])
    M = np.array([mirrored(c) for c in C])
    same = shapes.distance_matrix(C)
    cross = np.array([shapes.aligned_distances(c, M) for c in C])  # cross[i, j] = d(C_i, M_j)
    n = len(C)
    flip = np.zeros(n, bool)
    for _ in range(20):
        changed = 0
        for i in range(n):
            as_is = np.where(flip, cross[i], same[i])
            mirrored_ = np.where(flip, same[i], cross[:, i])
            as_is[i] = mirrored_[i] = np.inf
            want = np.sort(mirrored_)[:6].sum() < np.sort(as_is)[:6].sum()
            if want != flip[i]:
                flip[i] = want
                changed += 1
        if not changed:
            break
    for i in np.flatnonzero(flip):
        items[i]["coeffs"] = M[i]
        items[i]["mirrored"] = True


def nearest_distance(c, C):
    """Distance from c to the nearest row of C at the best of all 160 rotations. Coefficient
    magnitudes do not change under a rotation, so their distance bounds the aligned one from
    below and only rows within DISTINCT of that bound need the search."""
    if not len(C):
        return np.inf
    bound = np.sqrt(np.sum((np.abs(C) - np.abs(c)) ** 2, axis=1))
    near = np.flatnonzero(bound < DISTINCT)
    if not len(near):
        return float(bound.min())
    return float(shapes.aligned_distances(c, C[near], shapes.ALL_SHIFTS).min())


def pick_distinct(items):
    """Keep items in the given order, dropping any that lies too close to one already kept."""
    kept, dropped = [], []
    C = np.zeros((0, 2 * trace.ORDER), complex)
    for it in items:
        if len(kept):
            d = shapes.aligned_distances(it["coeffs"], C, shapes.ALL_SHIFTS)
            if d.min() < DISTINCT:
                dropped.append((it, kept[int(np.argmin(d))], float(d.min())))
                continue
        kept.append(it)
        C = np.vstack([C, it["coeffs"][None, :]])
    return kept, dropped


def stretch_to(c, axis, target):
    """The outline stretched along x (axis 0) or y (axis 1) just enough to lie `target` away."""
    lo, hi = 1.0, 2.0
    for _ in range(18):
        mid = (lo + hi) / 2
        v = stretched(c, mid, 1.0) if axis == 0 else stretched(c, 1.0, mid)
        if shapes.aligned_distances(v, c[None, :], shapes.ALL_SHIFTS)[0] < target:
            lo = mid
        else:
            hi = mid
    return (stretched(c, hi, 1.0) if axis == 0 else stretched(c, 1.0, hi)), hi


def variant_candidates(reals):
    """Proportion variants of the kept outlines, in the order they are taken: a wider and a
    taller one of every creature (creatures in a fixed shuffled order), then a second, still
    wider or taller step of each. Every step lies STEP from the outline it was made from, so
    the variants of a creature are stepping stones of the tour."""
    rng = np.random.default_rng(seed_of("variants"))
    order = rng.permutation(len(reals))
    for level, kinds in ((1, ("wide", "tall")), (2, ("wider", "taller"))):
        for i in order:
            for kind in kinds:
                c = reals[i]["coeffs"]
                axis = 0 if kind.startswith("wide") else 1
                v, f = stretch_to(c, axis, STEP)
                if level == 2:
                    v, f2 = stretch_to(v, axis, STEP)
                    f *= f2
                yield kind, int(i), v


def make_variants(reals, needed, review, unreviewed):
    """Variants until the library is full: each one passes the outline checks, keeps its
    distance from everything, and is kept in review (one not yet reviewed is listed)."""
    C = np.array([it["coeffs"] for it in reals])
    out, refused = [], []
    for kind, i, v in variant_candidates(reals):
        if len(out) == needed:
            break
        key = f"{kind}:{key_of(reals[i])}"
        verdict = review.get(key, (None, ""))[0]
        if verdict == "drop":
            continue
        if checks.held_crosses(v):
            refused.append((key, "outline or its low-detail blend crosses itself"))
            continue
        if nearest_distance(v, C) < DISTINCT:
            continue
        if verdict is None:
            unreviewed.append((key, v))
        C = np.vstack([C, v[None, :]])
        base = reals[i]
        rng = np.random.default_rng(seed_of("colour", key))
        colours = tuple(palette.shift_hue(x, rng.uniform(-0.05, 0.05)) for x in base["colours"])
        out.append(dict(set="variant", name=key, key=key, body=base["body"], coeffs=v,
                        base_index=i, colours=colours, review=verdict, animal=base.get("animal")))
    if len(out) < needed:
        raise SystemExit(f"only {len(out)} of {needed} variants could be made")
    return out, refused


def prune_isolated(reals, keep):
    """Leave out the traced outlines that lie farthest from all others until `keep` remain.

    The library order steps between similar shapes; an outline far from every other forces
    two long steps, and the variants that take its place are short ones. Favourites stay.
    """
    C = np.array([it["coeffs"] for it in reals])
    D = shapes.distance_matrix(C)
    path = list(improve(nearest_neighbour(D, 0), D))
    out = []
    while len(path) > keep:
        a = np.array(path)
        pv, nx = np.roll(a, 1), np.roll(a, -1)
        save = D[pv, a] + D[a, nx] - D[pv, nx]
        save = np.where([reals[i]["review"] != "keep" for i in a], -np.inf, save)
        k = int(np.argmax(save))
        out.append(reals[path[k]])
        del path[k]
    left = sorted(path)
    return [reals[i] for i in left], out


# ---------------------------------------------------------------------------------------
# The tour: a closed cycle through every creature, short, and avoiding morphs that cross.

def cycle_length(p, D):
    return D[p, np.roll(p, -1)].sum()


def nearest_neighbour(D, start):
    n = len(D)
    path = [start]
    free = np.ones(n, bool)
    free[start] = False
    for _ in range(n - 1):
        d = np.where(free, D[path[-1]], np.inf)
        j = int(np.argmin(d))
        path.append(j)
        free[j] = False
    return np.array(path)


def two_opt(p, D):
    n = len(p)
    improved = False
    for i in range(n - 2):
        a, b = p[i], p[i + 1]
        js = np.arange(i + 2, n if i > 0 else n - 1)
        c, d = p[js], p[(js + 1) % n]
        gain = D[a, b] + D[c, d] - D[a, c] - D[b, d]
        k = int(np.argmax(gain))
        if gain[k] > 1e-12:
            j = int(js[k])
            p[i + 1:j + 1] = p[i + 1:j + 1][::-1].copy()
            improved = True
    return improved


def or_opt(p, D):
    """Move runs of one to three outlines to the place where they fit best."""
    n = len(p)
    improved = False
    for length in (1, 2, 3):
        i = 0
        while i < n:
            q = np.roll(p, -i)  # the run starts at position 0
            seg = q[:length].copy()
            prev, nxt = q[-1], q[length]
            remove_gain = D[prev, seg[0]] + D[seg[-1], nxt] - D[prev, nxt]
            rest = q[length:]
            u, v = rest[:-1], rest[1:]
            fwd = D[u, seg[0]] + D[seg[-1], v] - D[u, v]
            bwd = D[u, seg[-1]] + D[seg[0], v] - D[u, v]
            cost = np.minimum(fwd, bwd)
            k = int(np.argmin(cost))
            if remove_gain - cost[k] > 1e-12:
                piece = seg if fwd[k] <= bwd[k] else seg[::-1]
                p[:] = np.concatenate([rest[:k + 1], piece, rest[k + 1:]])
                improved = True
            i += 1
    return improved


def improve(p, D, rounds=60):
    for _ in range(rounds):
        if not (two_opt(p, D) | or_opt(p, D)):
            break
    return p


def tour(D, C, first):
    """Closed tour under D, steps whose morph crosses itself made expensive; returns the
    cycle starting at `first`, in the direction with fewer crossing morphs, and the
    crossing verdicts of every step examined (both directions)."""
    crossing = {}

    def crosses(a, b):
        if (a, b) not in crossing:
            crossing[(a, b)] = checks.morph_crosses(C[a], C[b])
        return crossing[(a, b)]

    best = None
    for start in (first,):
        p = improve(nearest_neighbour(D, start), D)
        if best is None or cycle_length(p, D) < cycle_length(best, D):
            best = p
    p = best
    penalty = np.zeros_like(D)
    for round_ in range(8):
        edges = list(zip(p, np.roll(p, -1)))
        bad = 0
        for a, b in edges:
            if crosses(a, b) or crosses(b, a):
                if penalty[a, b] == 0:
                    penalty[a, b] = penalty[b, a] = CROSSING_COST
                bad += 1
        print(f"tour round {round_}: length {cycle_length(p, D):.2f}, steps crossing in either "
              f"direction {bad}", file=sys.stderr)
        if bad == 0:
            break
        before = p.copy()
        p = improve(p, D + penalty)
        if np.array_equal(before, p):
            break
    k = int(np.flatnonzero(p == first)[0])
    fwd = np.roll(p, -k)
    bwd = np.roll(p[::-1], -int(np.flatnonzero(p[::-1] == first)[0]))
    count = lambda q: sum(crosses(a, b) for a, b in zip(q, np.roll(q, -1)))
    return (fwd if count(fwd) <= count(bwd) else bwd), crossing


# ---------------------------------------------------------------------------------------

def assign_ids(items, path, one):
    """Favourites take the popular numbers, the creature `one` number 1; the others are
    numbered along the tour, so number order also steps between similar shapes."""
    ids = {}
    stars = [i for i in path if items[i]["review"] in ("star", "first", "one")]
    if len(stars) != len(POPULAR):
        raise SystemExit(f"{len(stars)} favourites for {len(POPULAR)} popular numbers")
    ids[one] = 1
    rest_popular = [p for p in POPULAR if p != 1]
    for i, pid in zip([i for i in stars if i != one], rest_popular):
        ids[i] = pid
    taken = set(POPULAR)
    free = iter(k for k in range(1, len(items) + 1) if k not in taken)
    for i in path:
        if i not in ids:
            ids[i] = next(free)
    return [ids[i] for i in range(len(items))]


def quantise_row(c, scale):
    vals = np.zeros(4 * trace.ORDER)
    vals[0::2] = c.real  # +1, -1, +2, -2, ... so re(+m), im(+m), re(-m), im(-m) per m
    vals[1::2] = c.imag
    return np.rint(vals * scale).astype("<i2")


def quantise(C):
    scale = float(np.floor(VALUE_LIMIT / max(np.abs(C.real).max(), np.abs(C.imag).max()) / 100) * 100)
    q = np.array([quantise_row(c, scale) for c in C])
    back = (q[:, 0::2] + 1j * q[:, 1::2]) / scale  # +1, -1, +2, -2, ... as in FREQS
    return q, scale, back


def review_sheets(traced, review, out_dir, variants=()):
    import sheets
    entries = [(key_of(t), t.get("coeffs"), _sheet_verdict(review.get(key_of(t)))) for t in traced]
    files = sheets.draw(entries, out_dir, "sources")
    if variants:
        files += sheets.draw([(k, v, _sheet_verdict(review.get(k))) for k, v in variants], out_dir, "variants")
    for f in files:
        print(f)


def _sheet_verdict(r):
    if r is None:
        return None
    return "drop" if r[0] == "drop" else "keep"


def provenance():
    """Versions of every package the generator reads; a mismatch stops the run."""
    import subprocess
    out, wrong = [], []
    for pkg, want in sorted(DEBIAN_PINS.items()) + [(p, None) for p, _, _ in names.WORD_LISTS]:
        got = subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg], capture_output=True,
                             text=True).stdout.strip() or "missing"
        if want and got != want:
            wrong.append(f"{pkg} {got} (the library was made with {want})")
        out.append(f"  debian {pkg} {got}")
    for d in sorted(os.listdir(sources.ICONIFY_DIR)):
        with open(os.path.join(sources.ICONIFY_DIR, d, "package.json"), encoding="utf-8") as f:
            out.append(f"  npm @iconify-json/{d} {json.load(f)['version']}")
    return out, wrong


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(HERE, "..", "..", "resources"))
    ap.add_argument("--docs", default=os.path.join(HERE, "..", "..", "docs"))
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--cache", help="file keeping traced outlines between runs (speeds up curation)")
    ap.add_argument("--any-versions", action="store_true",
                    help="run even with other package versions (the output will differ)")
    ap.add_argument("--sheets", metavar="DIR", help="draw review sheets of every candidate and stop")
    args = ap.parse_args()

    versions, wrong = provenance()
    if wrong and not args.any_versions:
        raise SystemExit("package versions differ from the pinned ones: " + "; ".join(wrong))
    rows = read_manifest(os.path.join(HERE, "manifest.tsv"))
    review = read_review(os.path.join(HERE, "review.tsv"))
    if not args.sheets:  # what the eye dropped need not be traced again
        rows = [r for r in rows if review.get(key_of(r), ("keep",))[0] != "drop"]
    traced = trace_all(rows, args.jobs, args.cache)
    failed = [t for t in traced if "error" in t]
    ok = [t for t in traced if "error" not in t]

    missing = [key_of(t) for t in traced if key_of(t) not in review]
    if args.sheets:
        review_sheets(ok, review, args.sheets)
    if missing and not args.sheets:
        raise SystemExit(f"{len(missing)} source icons have no verdict in review.tsv, e.g. {missing[:5]}")

    # what the eye kept, then what the checks refuse
    kept = []
    refused = []
    for t in ok:
        verdict, reason = review.get(key_of(t), ("drop", ""))
        if verdict == "drop":
            continue
        t["review"], t["reason"] = verdict, reason
        t["animal"] = reason.split(":")[0].strip().lower() if verdict in ("star", "first", "one") else None
        if t["colours"] is None:
            t["colours"] = palette.for_body(t["body"], t["set"], t["name"])
        t["colours"] = tuple(palette.lift(c) for c in t["colours"])
        if checks.held_crosses(t["coeffs"]):
            refused.append((key_of(t), "outline or its low-detail blend crosses itself"))
            continue
        kept.append(t)
    animals = [t["animal"] for t in kept if t["animal"]]
    twice = sorted({a for a in animals if animals.count(a) > 1})
    if twice:
        raise SystemExit(f"favourites must be different animals; more than one: {twice}")
    orient(kept)
    # favourites first, then the truest tracings: a near-copy pair keeps the better one
    rank = {"first": 0, "one": 0, "star": 1, "keep": 2}
    kept.sort(key=lambda t: (rank[t["review"]], -round(t["iou"], 6), key_of(t)))
    reals, dropped = pick_distinct(kept)
    lost_stars = [d[0] for d in dropped if d[0]["review"] != "keep"]
    if lost_stars:
        raise SystemExit("favourites too close to another favourite: "
                         + ", ".join(f"{key_of(a)} ~ {key_of(b)}" for a, b, _ in
                                     [(d[0], d[1], d[2]) for d in dropped if d[0]["review"] != "keep"]))
    reals, isolated = prune_isolated(reals, REALS)
    unreviewed = []
    variants, refused_v = make_variants(reals, COUNT - len(reals), review, unreviewed)
    if args.sheets:
        review_sheets([], review, args.sheets, [(k, v) for k, v in
                                                [(v["key"], v["coeffs"]) for v in variants]])
        print(f"{len(unreviewed)} variants in use have no verdict yet", file=sys.stderr)
        return
    if unreviewed:
        raise SystemExit(f"{len(unreviewed)} variants in use have no verdict in review.tsv, "
                         f"e.g. {[k for k, _ in unreviewed[:5]]}")
    items = reals + variants

    C = np.array([it["coeffs"] for it in items])
    q, scale, back = quantise(C)
    for i, c in enumerate(back):
        if checks.held_crosses(c):
            raise SystemExit(f"{items[i]['name']}: stored outline crosses itself")
    D = shapes.distance_matrix(back)  # the engine's even offsets: what a morph travels
    first = next(i for i, it in enumerate(items) if it["review"] == "first")
    one = next(i for i, it in enumerate(items) if it["review"] == "one")
    path, crossing = tour(D, back, first)

    ids = assign_ids(items, path, one)
    frillo = next(i for i, it in enumerate(items) if it["set"] != "variant" and key_of(it) == FRILLO_SOURCE)
    name_list = names.invent(len(items), seed_of("names"))  # "Frillo" first
    order_names = [frillo] + [i for i in path if i != frillo]
    name_of = {i: name_list[k] for k, i in enumerate(order_names)}

    pos = np.empty(len(items), int)
    pos[path] = np.arange(len(items))
    meta_items = []
    for k, i in enumerate(path):
        nearest = [int(pos[j]) for j in np.argsort(D[i], kind="stable") if j != i][:NEAR]
        c1, c2 = items[i]["colours"]
        meta_items.append(dict(id=ids[i], name=name_of[i], c1=c1, c2=c2, near=nearest))
    meta = dict(count=len(items), order=trace.ORDER, scale=scale, items=meta_items)

    stats, failures = statistics(items, path, D, back, reals, variants, dropped, failed, refused + refused_v,
                                 ok, review, crossing, ids, scale, name_of, isolated)
    with open(os.path.join(HERE, "library-stats.txt"), "w", encoding="utf-8") as f:
        f.write(stats)
    print(stats)
    if failures:
        raise SystemExit("the library misses its figures: " + "; ".join(failures))

    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "vyrn-meta.json"), "w", encoding="utf-8") as f:
        f.write(dump_meta(meta))
    with open(os.path.join(args.out, "vyrn.bin"), "wb") as f:
        f.write(q[path].tobytes())

    import render
    os.makedirs(args.docs, exist_ok=True)
    ordered = back[path]
    colours = [items[i]["colours"] for i in path]
    favourites = [k for k, i in enumerate(path) if ids[i] in POPULAR]
    favourites.sort(key=lambda k: ids[path[k]])
    render.contact_sheet(ordered, colours, favourites, [name_of[path[k]] for k in range(len(path))],
                         os.path.join(args.docs, "library.png"))
    render.morph_gif(ordered, colours, os.path.join(args.docs, "morph.gif"), start=0, steps=8)

    lines = ["package versions:"] + versions + ["sha256 of the outputs:"]
    for p in (os.path.join(args.out, "vyrn-meta.json"), os.path.join(args.out, "vyrn.bin"),
              os.path.join(args.docs, "library.png"), os.path.join(args.docs, "morph.gif")):
        with open(p, "rb") as f:
            lines.append(f"  {hashlib.sha256(f.read()).hexdigest()}  {os.path.relpath(p, os.path.join(HERE, '..', '..'))}")
    with open(os.path.join(HERE, "library-stats.txt"), "a", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    write_credits(items, path, os.path.join(HERE, "..", "..", "CREDITS.md"))


CREDITS_BEGIN = "<!-- icons used: written by tools/shapegen/shapegen.py -->"
CREDITS_END = "<!-- end of icons used -->"
SET_TITLES = {
    "fluent-emoji-high-contrast": "Fluent Emoji High Contrast", "noto": "Noto Emoji",
    "noto-v1": "Noto Emoji (first design)", "twemoji": "Twemoji", "fxemoji": "Firefox OS Emoji",
    "emojione": "EmojiOne 2 (colour)", "emojione-monotone": "EmojiOne 2 (monotone)",
    "streamline-emojis": "Streamline Emojis", "mdi": "Material Design Icons",
    "fa6-solid": "Font Awesome Free 6 (solid)", "ph": "Phosphor Icons (fill)",
    "openclipart": "Open Clip Art Library", "aegyptus": "Aegyptus font",
    "symbola": "Symbola font",
}


def write_credits(items, path, credits_path):
    """The list of source icons in CREDITS.md, per set, with the number of creatures each gave."""
    per_set = {}
    derived = {}
    for i in path:
        it = items[i]
        base = items[it["base_index"]] if it["set"] == "variant" else it
        derived[key_of(base)] = derived.get(key_of(base), 0) + 1
        per_set.setdefault(base["set"], set()).add(base["name"])
    lines = [CREDITS_BEGIN, "", "## Icons used", "",
             "Every source icon a creature was made from, by set (a number after a name counts the",
             "creatures made from it: the traced outline and its wider or taller variants).", ""]
    for s in sorted(per_set, key=lambda k: SET_TITLES[k]):
        names_ = sorted(per_set[s])
        entries = [n + (f" ({derived[f'{s}:{n}']})" if derived[f"{s}:{n}"] > 1 else "") for n in names_]
        lines.append(f"**{SET_TITLES[s]}** ({len(names_)}): " + ", ".join(entries))
        lines.append("")
    lines.append(CREDITS_END)
    with open(credits_path, encoding="utf-8") as f:
        text = f.read()
    head, rest = text.split(CREDITS_BEGIN)
    _, tail = rest.split(CREDITS_END)
    with open(credits_path, "w", encoding="utf-8") as f:
        f.write(head + "\n".join(lines) + tail)


def dump_meta(meta):
    """Readable, stable JSON: one creature per line."""
    head = {k: meta[k] for k in ("count", "order", "scale")}
    lines = ["{"]
    for k, v in head.items():
        lines.append(f'  "{k}": {json.dumps(v)},')
    lines.append('  "items": [')
    for n, it in enumerate(meta["items"]):
        comma = "," if n + 1 < len(meta["items"]) else ""
        lines.append("    " + json.dumps(it, ensure_ascii=False) + comma)
    lines.append("  ]")
    lines.append("}")
    return "\n".join(lines) + "\n"


def statistics(items, path, D, back, reals, variants, dropped, failed, refused, traced, review,
               crossing, ids, scale, name_of, isolated):
    n = len(items)
    failures = []
    nxt = np.roll(path, -1)
    steps = D[path, nxt]
    wrap = steps[-1]
    iu = np.triu_indices(n, 1)
    pair_mean = D[iu].mean()
    ratio = pair_mean / steps.mean()
    A = shapes.distance_matrix(back, shapes.ALL_SHIFTS)
    min_pair = A[iu].min()
    a, b = iu[0][int(np.argmin(A[iu]))], iu[1][int(np.argmin(A[iu]))]
    fwd_cross = [bool(crossing[(int(x), int(y))]) for x, y in zip(path, nxt)]
    share = sum(fwd_cross) / n
    by_id = sorted(range(n), key=lambda i: ids[i])
    dex_cross = [checks.morph_crosses(back[x], back[y]) for x, y in zip(by_id, np.roll(by_id, -1))]
    low_cross = sum(checks.crosses_batch(trace.synth(checks.low(c))[None, :])[0] for c in back)
    per_set = {}
    for t in reals:
        per_set[t["set"]] = per_set.get(t["set"], 0) + 1
    per_kind = {}
    for v in variants:
        k = v["key"].split(":")[0]
        per_kind[k] = per_kind.get(k, 0) + 1
    ious = np.array([t["iou"] for t in reals])
    verdicts = {}
    for v, _ in review.values():
        verdicts[v] = verdicts.get(v, 0) + 1
    covered = sum(1 for it in items if (it["key"] if it["set"] == "variant" else key_of(it)) in review)
    first = path[0]
    one = int(np.argmin(ids))
    out = []
    out.append(f"creatures {n}: {len(reals)} traced from source art, {len(variants)} variants "
               + ", ".join(f"{k} {v}" for k, v in sorted(per_kind.items())))
    out.append(f"review: {len(review)} rows ({', '.join(f'{k} {v}' for k, v in sorted(verdicts.items()))}); "
               f"creatures with a row: {covered} of {n}")
    out.append(f"candidate source icons {len(traced) + len(failed)}; untraceable {len(failed)}; "
               f"refused by the outline checks {len(refused)}; "
               f"dropped as nearer than {DISTINCT} to a better one {len(dropped)}; "
               f"left out as the most isolated {len(isolated)}")
    out.append("traced outlines per source set:")
    for k in sorted(per_set):
        out.append(f"  {k:28s} {per_set[k]}")
    out.append(f"fidelity (overlap over union, order-32 outline vs rasterised silhouette): "
               f"mean {ious.mean():.3f}, median {np.median(ious):.3f}, worst {ious.min():.3f}")
    out.append(f"quantisation scale {scale:g}")
    out.append(f"first creature: index 0 #{ids[first]:04d} {name_of[first]} "
               f"({items[first].get('animal')}, {key_of(items[first])}); number 1 {name_of[one]} "
               f"({items[one].get('animal')}, {key_of(items[one])})")
    out.append(f"minimum pair distance (RMS over 160 samples, best of 160 rotations): {min_pair:.4f} "
               f"(floor {DISTINCT}) between {name_of[a]} and {name_of[b]}")
    out.append(f"library order, a closed tour (distances at the best even offset, as morphs align):")
    out.append(f"  neighbour steps: mean {steps.mean():.4f}, longest {steps.max():.4f}; "
               f"wrap step (last to first) {wrap:.4f}")
    out.append(f"  all pairs: mean {pair_mean:.4f}; neighbour/random ratio {ratio:.2f} (floor {RATIO_MIN})")
    out.append(f"  morphs crossing themselves at some moment (main strand, mask 0 and 1, dip, "
               f"spread {checks.WIDEN}): {sum(fwd_cross)} of {n} steps = {100 * share:.2f} % "
               f"(ceiling {100 * CROSSING_MAX:g} %); wrap step crosses: {'yes' if fwd_cross[-1] else 'no'}")
    out.append(f"  number order: {sum(dex_cross)} of {n} steps cross = {100 * sum(dex_cross) / n:.2f} %")
    out.append(f"low-detail (7-harmonic) outlines crossing themselves: {low_cross}")
    if n != COUNT:
        failures.append(f"{n} creatures")
    if min_pair < DISTINCT:
        failures.append(f"minimum pair distance {min_pair:.4f}")
    if wrap > steps[:-1].max():
        failures.append("wrap step longer than every neighbour step")
    if share >= CROSSING_MAX:
        failures.append(f"crossing share {share:.3f}")
    if fwd_cross[-1]:
        failures.append("wrap morph crosses itself")
    if ratio < RATIO_MIN:
        failures.append(f"ratio {ratio:.2f}")
    if low_cross:
        failures.append(f"{low_cross} low-detail outlines cross themselves")
    if covered != n:
        failures.append(f"{n - covered} creatures without a review row")
    return "\n".join(out) + "\n", failures


if __name__ == "__main__":
    main()
