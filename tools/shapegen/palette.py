"""The two characteristic colours of each creature.

Coloured art gives its own colours; monochrome art gets a pair from its body type's
palette, so that the set reads as a bestiary rather than as random noise. Every colour
is lifted to a lightness that shows on the dark backgrounds the strands are drawn on.
"""

import colorsys
import hashlib

import numpy as np

# hue ranges (degrees) and saturation per body type for monochrome art
BODY_HUES = {
    "quadruped": [(18, 42, 0.70), (0, 15, 0.55), (45, 60, 0.60)],
    "head": [(20, 40, 0.65), (350, 360, 0.55)],
    "bird": [(190, 215, 0.75), (40, 55, 0.85), (330, 350, 0.70), (95, 130, 0.65)],
    "fish": [(175, 200, 0.75), (200, 225, 0.70), (20, 35, 0.90)],
    "sea": [(330, 355, 0.70), (270, 300, 0.55), (180, 190, 0.70)],
    "insect": [(50, 70, 0.85), (80, 110, 0.70), (280, 310, 0.60)],
    "reptile": [(95, 140, 0.65), (60, 80, 0.70), (150, 165, 0.60)],
    "serpent": [(70, 100, 0.70), (0, 15, 0.75), (160, 175, 0.65)],
    "beast": [(265, 290, 0.60), (350, 360, 0.75), (10, 20, 0.85)],
}
# ochre, red ochre, turquoise, lapis, malachite, gold: the pigments of the painted signs
EGYPTIAN = ["#d9a441", "#c8553d", "#3fb8af", "#4a6fd1", "#5fae5a", "#e8c45a"]


def _hex(rgb):
    r, g, b = (int(round(max(0, min(1, v)) * 255)) for v in rgb)
    return f"#{r:02x}{g:02x}{b:02x}"


def _rgb(hexstr):
    v = int(hexstr.lstrip("#"), 16)
    return np.array([(v >> 16) & 255, (v >> 8) & 255, v & 255]) / 255.0


def visible(rgb):
    """Same hue, lightness kept between 0.45 and 0.80 and a perceived brightness of at
    least 0.28, so it glows on black (a pure blue of lightness 0.45 still looks dark)."""
    h, l, s = colorsys.rgb_to_hls(*rgb)
    l = min(0.80, max(0.45, l))
    while l < 0.80 and _luma(colorsys.hls_to_rgb(h, l, s)) < 0.28:
        l += 0.02
    return colorsys.hls_to_rgb(h, l, s)


def _luma(rgb):
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]


def lift(hexstr):
    return _hex(visible(_rgb(hexstr)))


def is_coloured(rgba):
    px = rgba[rgba[..., 3] > 200][:, :3] / 255.0
    if len(px) == 0:
        return False
    mx, mn = px.max(axis=1), px.min(axis=1)
    sat = (mx - mn) / np.maximum(mx, 1e-6)
    return float(np.mean((sat > 0.25) & (mx > 0.2))) > 0.08


def _kmeans(px, k, iters=12):
    # deterministic start: points spread along the brightness order
    order = np.argsort(px.sum(axis=1), kind="stable")
    centres = px[order[np.linspace(0, len(px) - 1, k).astype(int)]].copy()
    for _ in range(iters):
        lab = np.argmin(((px[:, None, :] - centres[None]) ** 2).sum(axis=2), axis=1)
        for j in range(k):
            sel = px[lab == j]
            if len(sel):
                centres[j] = sel.mean(axis=0)
    counts = np.bincount(lab, minlength=k)
    return centres, counts


def from_art(rgba, mask):
    px = rgba[rgba[..., 3] > 200][:, :3].astype(float) / 255.0
    if len(px) > 4000:  # a sample is enough for six colour clusters
        px = px[:: len(px) // 4000 + 1]
    centres, counts = _kmeans(px, 6)
    mx, mn = centres.max(axis=1), centres.min(axis=1)
    sat = (mx - mn) / np.maximum(mx, 1e-6)
    # outlines and highlights are not the creature's colour: weight by saturation too
    score = counts * (0.35 + sat) * (mx > 0.15)
    ranked = list(np.argsort(-score, kind="stable"))
    c1 = centres[ranked[0]]
    c2 = None
    for j in ranked[1:]:
        if counts[j] > 0.03 * counts.sum() and np.abs(centres[j] - c1).sum() > 0.35:
            c2 = centres[j]
            break
    if c2 is None:
        h, l, s = colorsys.rgb_to_hls(*c1)
        c2 = colorsys.hls_to_rgb((h + 0.08) % 1, min(0.85, l + 0.2), s * 0.8)
    return _hex(visible(c1)), _hex(visible(c2))


def _unit(*parts):
    d = hashlib.sha256("/".join(parts).encode()).digest()
    return [b / 255.0 for b in d]


def for_body(body, set_name, name):
    u = _unit(set_name, name)
    if set_name == "aegyptus":
        i = int(u[0] * len(EGYPTIAN)) % len(EGYPTIAN)
        j = (i + 1 + int(u[1] * (len(EGYPTIAN) - 1))) % len(EGYPTIAN)
        return EGYPTIAN[i], EGYPTIAN[j]
    ranges = BODY_HUES.get(body, BODY_HUES["quadruped"])
    lo, hi, sat = ranges[int(u[2] * len(ranges)) % len(ranges)]
    hue = (lo + (hi - lo) * u[3]) / 360.0
    c1 = colorsys.hls_to_rgb(hue, 0.55 + 0.12 * u[4], sat)
    # the second colour is a neighbouring hue, lighter or darker, as markings would be
    shift = (0.06 + 0.10 * u[5]) * (1 if u[6] < 0.5 else -1)
    c2 = colorsys.hls_to_rgb((hue + shift) % 1, 0.68 - 0.18 * u[7], min(1, sat * 0.9))
    return _hex(visible(c1)), _hex(visible(c2))


def blend_variant(ca, cb, w, rng):
    out = []
    for x, y in zip(ca, cb):
        rgb = (1 - w) * _rgb(x) + w * _rgb(y)
        h, l, s = colorsys.rgb_to_hls(*rgb)
        rgb = colorsys.hls_to_rgb((h + rng.uniform(-0.03, 0.03)) % 1, l, s)
        out.append(_hex(visible(rgb)))
    return tuple(out)


def shift_hue(hexstr, amount):
    """The same colour with its hue turned by `amount` (a fraction of the circle)."""
    h, l, s = colorsys.rgb_to_hls(*_rgb(hexstr))
    return _hex(visible(colorsys.hls_to_rgb((h + amount) % 1, l, s)))
