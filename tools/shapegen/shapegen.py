#!/usr/bin/python3
"""Builds the shipped shape library from the icons listed in manifest.tsv.

    /usr/bin/python3 tools/shapegen/shapegen.py [--out DIR] [--docs DIR]

Writes vyrn-meta.json and vyrn.bin (default: resources/), the contact sheet and
morph animation (default: docs/) and library-stats.txt beside this script.
The same sources and the same package versions give byte-identical files.
"""

import argparse
import colorsys
import hashlib
import heapq
import json
import os
import pickle
import sys
from multiprocessing import Pool

import numpy as np
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import names  # noqa: E402
import palette  # noqa: E402
import shapes  # noqa: E402
import sources  # noqa: E402
import trace  # noqa: E402

COUNT = 1025
MIN_REAL = 700
DISTINCT = 0.05      # no two creatures closer than this (aligned RMS distance, outline units)
NEAR = 6             # neighbours listed per creature
VALUE_LIMIT = 24000  # largest stored |value|: three quarters of the 16-bit range
POPULAR = [1, 4, 6, 7, 9, 25, 26, 27, 34, 38, 54, 58, 59, 61, 65, 79, 93, 94, 104, 123, 130,
           131, 132, 133, 134, 135, 143, 144, 149, 150, 151, 152, 155, 158, 181, 197, 212, 245,
           248, 249, 251, 252, 255, 258, 282, 330, 359, 380, 384, 385, 387, 390, 393, 405, 445,
           448, 487, 491, 493, 494, 495, 498, 501, 609, 643, 644]
FRILLO_SOURCE = ("game-icons", "chameleon-glyph")
ROLL_OFF = np.exp(-2.0 * (np.abs(trace.FREQS) / trace.ORDER) ** 2)


def seed_of(*parts):
    return int.from_bytes(hashlib.sha256("/".join(map(str, parts)).encode()).digest()[:8], "little")


def read_manifest(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            s, name, licence, body, close, star = line.rstrip("\n").split("\t")
            if sources.SETS[s]["licence"] != licence:
                raise SystemExit(f"{s}:{name}: licence {licence} does not match the set")
            rows.append(dict(set=s, name=name, licence=licence, body=body,
                             close=int(close), star=star == "1"))
    return rows


def trace_all(rows, jobs, cache):
    done = {}
    if cache and os.path.exists(cache):
        with open(cache, "rb") as f:
            done = pickle.load(f)
    key = lambda r: (r["set"], r["name"], r["close"])
    todo = [r for r in rows if key(r) not in done]
    with Pool(jobs) as pool:
        for r, t in zip(todo, pool.map(process, todo, chunksize=4)):
            done[key(r)] = t
    if cache:
        with open(cache, "wb") as f:
            pickle.dump(done, f)
    return [dict(done[key(r)], body=r["body"], star=r["star"], licence=r["licence"]) for r in rows]


def process(row):
    """Trace one source icon: normalised coefficients, fidelity and colours."""
    rgba = sources.rasterise(row["set"], row["name"])
    mask, share = trace.silhouette(rgba, row["close"])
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


def orient(items):
    """Mirror some outlines left to right so that similar creatures face the same way.

    Morphs never turn or mirror a shape, so a dog facing left next to one facing right
    would swap ends mid-morph. Each outline takes the facing that brings it closer to
    its nearest neighbours, repeated until no outline changes.
    """
    C = np.array([it["coeffs"] for it in items])
    M = np.array([trace.normalise(-np.conj(c)) for c in C])  # x -> -x, direction kept
    same = shapes.distance_matrix(C)
    cross = np.array([shapes.aligned_distances(c, M) for c in C])  # cross[i, j] = d(C_i, M_j)
    n = len(C)
    flip = np.zeros(n, bool)
    for _ in range(20):
        changed = 0
        for i in range(n):
            as_is = np.where(flip, cross[i], same[i])
            mirrored = np.where(flip, same[i], cross[:, i])
            as_is[i] = mirrored[i] = np.inf
            want = np.sort(mirrored)[:6].sum() < np.sort(as_is)[:6].sum()
            if want != flip[i]:
                flip[i] = want
                changed += 1
        if not changed:
            break
    for i in np.flatnonzero(flip):
        items[i]["coeffs"] = M[i]
        items[i]["mirrored"] = True


def prune_report(reals, D, keep):
    """Outlines whose removal shortens the tour most, taken out one by one until `keep` remain.

    The library order has to step between similar shapes; an outline that lies far from
    all others forces two long steps. Starred outlines are never proposed.
    """
    alive = list(range(len(reals)))
    path = list(tour(D))
    out = []
    while len(path) > keep:
        p = np.array(path)
        prev = np.concatenate([[-1], p[:-1]])
        nxt = np.concatenate([p[1:], [-1]])
        save = (np.where(prev >= 0, D[p, np.maximum(prev, 0)], 0)
                + np.where(nxt >= 0, D[p, np.maximum(nxt, 0)], 0)
                - np.where((prev >= 0) & (nxt >= 0), D[np.maximum(prev, 0), np.maximum(nxt, 0)], 0))
        save = np.where([reals[i]["star"] for i in p], -np.inf, save)
        k = int(np.argmax(save))
        out.append((reals[p[k]]["set"], reals[p[k]]["name"], float(save[k])))
        del path[k]
        if len(out) % 10 == 0:
            sub = np.array(path)
            improved = tour(D[np.ix_(sub, sub)], np.arange(len(sub)))
            path = list(sub[improved])
    for s, n, d in out:
        print(f"{s}\t{n}\t{d:.3f}")


def pick_distinct(items):
    """Keep items in manifest order, dropping any that lies too close to one already kept."""
    kept = []
    C = np.zeros((0, 2 * trace.ORDER), complex)
    dropped = []
    for it in items:
        if len(kept):
            d = shapes.aligned_distances(it["coeffs"], C)
            if d.min() < DISTINCT:
                dropped.append((it, kept[int(np.argmin(d))], float(d.min())))
                continue
        kept.append(it)
        C = np.vstack([C, it["coeffs"][None, :]])
    return kept, dropped


def make_variants(reals, needed, D):
    """Derived outlines, each within one body type, until the library is full.

    Variants are stepping stones: on the longest steps of the tour through the traced
    outlines whose two ends share a body type, one end is aligned to the other and
    blended 20-40 % towards it (a second stone may come from the other end), sometimes
    with its middle harmonics varied a little. A stone is kept only if it does not cross
    itself and is not too close to anything already in the library. Returns the variants
    and the library order that threads them between their two ends.
    """
    rng = np.random.default_rng(seed_of("variants"))
    C = np.array([it["coeffs"] for it in reals])
    allC = C.copy()
    path = list(tour(D))
    print(f"tour through traced outlines: {len(path)} steps, length {D[path[:-1], path[1:]].sum():.1f}, "
          f"{sum(reals[a]['body'] == reals[b]['body'] for a, b in zip(path, path[1:]))} within one body type",
          file=sys.stderr)
    m = np.abs(trace.FREQS)
    mid = (m >= 3) & (m <= 10)
    stones = {}  # edge position -> [stone near start, stone near end]
    heap = []
    for k in range(len(path) - 1):
        a, b = path[k], path[k + 1]
        if reals[a]["body"] == reals[b]["body"]:
            heap.append((-D[a, b], k))
    heapq.heapify(heap)
    variants = []
    while len(variants) < needed and heap:
        neg, k = heapq.heappop(heap)
        a, b = path[k], path[k + 1]
        have = stones.setdefault(k, [None, None])
        side = 0 if have[0] is None else 1
        src, dst = (a, b) if side == 0 else (b, a)
        made = None
        for _ in range(6):
            w = rng.uniform(0.25, 0.4)
            target = shapes.shifted(C[dst], shapes.best_offset(C[src], C[dst]))
            c = C[src] + w * (target - C[src])
            recipe = [f"blend {w:.2f} towards {reals[dst]['set']}:{reals[dst]['name']}"]
            if rng.random() < 0.3:
                c = c * (1 + rng.uniform(-0.12, 0.12, size=c.shape) * mid)
                recipe.append("middle harmonics varied")
            c = trace.normalise(c)
            if trace.crosses_itself(trace.synth(c)):
                continue
            if shapes.aligned_distances(c, allC).min() < DISTINCT:
                continue
            made = (c, w, recipe)
            break
        if made is None:
            continue
        c, w, recipe = made
        allC = np.vstack([allC, c[None, :]])
        v = dict(set="variant", name=f"{reals[src]['set']}:{reals[src]['name']} ({'; '.join(recipe)})",
                 body=reals[src]["body"], coeffs=c, base_index=src, weight=w, star=False,
                 colours=palette.blend_variant(reals[src]["colours"], reals[dst]["colours"], w, rng))
        have[side] = len(reals) + len(variants)
        variants.append(v)
        if side == 0:
            heapq.heappush(heap, (neg * 0.6, k))  # the rest of the step can take a second stone
    if len(variants) < needed:
        raise SystemExit(f"only {len(variants)} of {needed} variants could be made")
    order = []
    for k, a in enumerate(path):
        order.append(a)
        first, second = stones.get(k, [None, None])
        order += [x for x in (first, second) if x is not None]  # a, near a, near b, b
    return variants, order


def tour(D, path=None, starts=6):
    """Open path through all outlines, short under D: nearest neighbour from a few starts,
    each improved by 2-opt and or-opt; the shortest wins."""
    n = len(D)
    if path is None:
        best = None
        # outliers make good ends of an open path
        for start in np.argsort(-D.sum(axis=1), kind="stable")[:starts]:
            p = improve(nearest_neighbour(D, int(start)), D)
            length = D[p[:-1], p[1:]].sum()
            if best is None or length < best[0] - 1e-12:
                best = (length, p)
        return best[1]
    return improve(np.array(path), D)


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


def improve(path, D):
    for _ in range(50):
        improved = two_opt(path, D) | or_opt(path, D)
        if not improved:
            break
    return path


def two_opt(p, D):
    n = len(p)
    improved = False
    for i in range(1, n - 1):
        a, b = p[i - 1], p[i]
        c = p[i + 1:]
        d = np.append(p[i + 2:], -1)
        old = D[a, b] + np.where(d >= 0, D[c, np.maximum(d, 0)], 0)
        new = D[a, c] + np.where(d >= 0, D[b, np.maximum(d, 0)], 0)
        gain = old - new
        k = int(np.argmax(gain))
        if gain[k] > 1e-12:
            j = i + 1 + k
            p[i:j + 1] = p[i:j + 1][::-1].copy()
            improved = True
    # reversing a prefix removes only the edge after it
    gain = D[p[:-1], p[1:]] - D[p[0], p[1:]]
    k = int(np.argmax(gain))
    if gain[k] > 1e-12:
        p[:k + 1] = p[:k + 1][::-1].copy()
        improved = True
    return improved


def or_opt(p, D):
    """Move runs of one to three outlines to the place where they fit best."""
    improved = False
    for length in (1, 2, 3):
        i = 1
        while i + length < len(p):
            seg = p[i:i + length].copy()
            prev, nxt = p[i - 1], p[i + length]
            remove_gain = D[prev, seg[0]] + D[seg[-1], nxt] - D[prev, nxt]
            rest = np.concatenate([p[:i], p[i + length:]])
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


def assign_ids(items, order):
    """Popular numbers go to starred outlines; the rest in families (a real one, then its variants)."""
    rng = np.random.default_rng(seed_of("ids"))
    n = len(items)
    ids = [0] * n
    starred = [i for i, it in enumerate(items) if it.get("star")]
    if len(starred) < len(POPULAR):
        raise SystemExit(f"only {len(starred)} starred outlines for {len(POPULAR)} popular numbers")
    starred = starred[:len(POPULAR)]
    for i, pid in zip(rng.permutation(starred), POPULAR):
        ids[int(i)] = pid
    families = {}
    for i, it in enumerate(items):
        if ids[i]:
            continue
        root = it.get("base_index", i)
        families.setdefault(root, []).append(i)
    keys = list(families)
    rng.shuffle(keys)
    taken = set(POPULAR)
    free = (k for k in range(1, n + 1) if k not in taken)
    for key in keys:
        for i in sorted(families[key], key=lambda j: (items[j]["set"] == "variant", j)):
            ids[i] = next(free)
    return ids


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(HERE, "..", "..", "resources"))
    ap.add_argument("--docs", default=os.path.join(HERE, "..", "..", "docs"))
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--prune-report", type=int, metavar="N",
                    help="list the most isolated traced outlines that would leave N, and stop")
    ap.add_argument("--cache", help="file keeping traced outlines between runs (speeds up curation)")
    args = ap.parse_args()

    rows = read_manifest(os.path.join(HERE, "manifest.tsv"))
    traced = trace_all(rows, args.jobs, args.cache)
    failed = [t for t in traced if "error" in t]
    for t in failed:
        print(f"skipped {t['set']}:{t['name']}: {t['error']}", file=sys.stderr)
    traced = [t for t in traced if "error" not in t]
    for t in traced:
        if t["colours"] is None:
            t["colours"] = palette.for_body(t["body"], t["set"], t["name"])
        t["colours"] = tuple(palette.lift(c) for c in t["colours"])

    orient(traced)
    reals, dropped = pick_distinct(traced)
    if len(reals) < MIN_REAL:
        raise SystemExit(f"only {len(reals)} distinct real outlines; {MIN_REAL} needed")
    reals = reals[:COUNT]
    D_real = shapes.distance_matrix(np.array([it["coeffs"] for it in reals]))
    if args.prune_report:
        prune_report(reals, D_real, args.prune_report)
        return
    variants, order = make_variants(reals, COUNT - len(reals), D_real)
    items = reals + variants

    C = np.array([it["coeffs"] for it in items])
    q, scale, back = quantise(C)
    for i, c in enumerate(back):
        if trace.crosses_itself(trace.synth(c)):
            # rounding pushed a tight spot over the edge: damp a little more and store again
            fixed, _ = shapes.untangle(c)
            if fixed is None:
                raise SystemExit(f"{items[i]['name']}: stored outline crosses itself")
            q[i] = quantise_row(fixed, scale)
            back[i] = (q[i, 0::2] + 1j * q[i, 1::2]) / scale
            if trace.crosses_itself(trace.synth(back[i])):
                raise SystemExit(f"{items[i]['name']}: stored outline crosses itself")
    D = shapes.distance_matrix(back)
    path = tour(D, order)

    ids = assign_ids(items, path)
    name_list = names.invent(len(items), seed_of("names"))
    frillo = next(i for i, it in enumerate(items) if (it["set"], it["name"]) == FRILLO_SOURCE)
    name_list = names.place(name_list, frillo, "Frillo")

    pos = np.empty(len(items), int)
    pos[path] = np.arange(len(items))
    meta_items = []
    for k, i in enumerate(path):
        nearest = [int(pos[j]) for j in np.argsort(D[i]) if j != i][:NEAR]
        c1, c2 = items[i]["colours"]
        meta_items.append(dict(id=ids[i], name=name_list[i], c1=c1, c2=c2, near=nearest))
    meta = dict(count=len(items), order=trace.ORDER, scale=scale, items=meta_items)

    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "vyrn-meta.json"), "w", encoding="utf-8") as f:
        f.write(dump_meta(meta))
    with open(os.path.join(args.out, "vyrn.bin"), "wb") as f:
        f.write(q[path].tobytes())

    stats = statistics(items, path, D, reals, variants, dropped, failed, traced, scale)
    with open(os.path.join(HERE, "library-stats.txt"), "w", encoding="utf-8") as f:
        f.write(stats)
    print(stats)

    import render
    os.makedirs(args.docs, exist_ok=True)
    ordered = back[path]
    colours = [items[i]["colours"] for i in path]
    render.contact_sheet(ordered, colours, os.path.join(args.docs, "library.png"))
    # show walks that start at striking creatures spread over the library
    starred = [k for k, i in enumerate(path) if items[i].get("star")]
    starts = [min(starred, key=lambda k: abs(k - f * len(path))) for f in (0.2, 0.5, 0.8)]
    render.morph_gif(ordered, colours, os.path.join(args.docs, "morph.gif"), starts=starts)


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


def statistics(items, path, D, reals, variants, dropped, failed, traced, scale):
    n = len(items)
    tour_d = D[path[:-1], path[1:]]
    iu = np.triu_indices(n, 1)
    pair = D[iu]
    ious = np.array([t["iou"] for t in reals])
    per_set = {}
    for t in reals:
        per_set[t["set"]] = per_set.get(t["set"], 0) + 1
    damped = sum(1 for t in reals if t["damping"])
    worst = min(reals, key=lambda t: t["iou"])
    out = []
    out.append(f"creatures {n}: {len(reals)} traced from source art, {len(variants)} variants")
    out.append(f"manifest lines {len(traced) + len(failed)}; untraceable {len(failed)}; "
               f"dropped as too close to an earlier one {len(dropped)}")
    out.append("traced outlines per source set:")
    for k in sorted(per_set):
        out.append(f"  {k:28s} {per_set[k]}")
    out.append(f"fidelity (overlap over union, order-32 outline vs rasterised silhouette): "
               f"mean {ious.mean():.3f}, median {np.median(ious):.3f}, worst {ious.min():.3f} "
               f"({worst['set']}:{worst['name']})")
    out.append(f"  below 0.90: {(ious < 0.9).sum()}, below 0.85: {(ious < 0.85).sum()}")
    out.append(f"outlines whose upper harmonics were damped to remove self-crossings: {damped}")
    out.append(f"quantisation scale {scale:g}")
    out.append(f"aligned outline distance (RMS over 160 samples, best even offset):")
    out.append(f"  library order neighbours: mean {tour_d.mean():.4f}, max {tour_d.max():.4f}, "
               f"total {tour_d.sum():.1f}")
    out.append(f"  all pairs: mean {pair.mean():.4f}, min {pair.min():.4f}")
    out.append(f"  ratio all pairs / neighbours: {pair.mean() / tour_d.mean():.2f}")
    out.append(f"  distinctness threshold {DISTINCT}")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    main()
