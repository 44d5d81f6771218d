"""Pictures of the library: the favourites and every outline in library order, and a morph walk."""

import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont

import checks
import trace

BACKGROUND = (19, 19, 21)


def _rgb(hexstr):
    v = int(hexstr.lstrip("#"), 16)
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255)


def _font(size):
    path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    return ImageFont.truetype(path, size) if os.path.exists(path) else ImageFont.load_default()


def _outline(d, c, cx, cy, r, colour, width):
    z = trace.synth(c)
    pts = [(cx + r * p.real, cy + r * p.imag) for p in z]
    d.line(pts + pts[:1], fill=colour, width=width, joint="curve")


def contact_sheet(C, colours, favourites, labels, path, cols=41, cell=48, ss=3):
    """The favourites (popular numbers) large with their names, then every outline at its
    160 engine samples, left to right, top to bottom, in library order."""
    fav_cols, fav_cell = 11, cell * cols // 11
    fav_rows = (len(favourites) + fav_cols - 1) // fav_cols
    rows = (len(C) + cols - 1) // cols
    head = fav_rows * fav_cell
    W = cols * cell
    big = Image.new("RGB", (W * ss, (head + 12 + rows * cell) * ss), BACKGROUND)
    d = ImageDraw.Draw(big)
    font = _font(11 * ss)
    for n, k in enumerate(favourites):
        x0, y0 = (n % fav_cols) * fav_cell * ss, (n // fav_cols) * fav_cell * ss
        _outline(d, C[k], x0 + fav_cell * ss / 2, y0 + fav_cell * ss * 0.45, fav_cell * ss * 0.34,
                 _rgb(colours[k][0]), 2 * ss)
        d.text((x0 + fav_cell * ss / 2, y0 + fav_cell * ss * 0.93), labels[k], fill=(170, 170, 176),
               font=font, anchor="ms")
    d.line([(0, (head + 6) * ss), (W * ss, (head + 6) * ss)], fill=(60, 60, 66), width=ss)
    for i, c in enumerate(C):
        cx = (i % cols + 0.5) * cell * ss
        cy = (head + 12 + (i // cols + 0.5) * cell) * ss
        _outline(d, c, cx, cy, cell * ss * 0.42, _rgb(colours[i][0]), ss + 1)
    big.resize((W, head + 12 + rows * cell), Image.LANCZOS).save(path, optimize=True)


def morph_gif(C, colours, path, start, steps, size=240, hold=10, frames=24):
    """A walk along the library from `start`: each creature held, then morphed into the next
    as the engine's main strand draws it (low-detail dip, next outline widened), noise left out."""
    imgs = []
    n = len(C)
    for k in range(start, start + steps):
        a, b = C[k % n], C[(k + 1) % n]
        ca, cb = np.array(_rgb(colours[k % n][0])), np.array(_rgb(colours[(k + 1) % n][0]))
        fa, la = trace.synth(a), trace.synth(checks.low(a))
        fb, lb = trace.synth(b), trace.synth(checks.low(b))
        sigma = checks.engine_shift(fa, fb)
        fb, lb = np.roll(fb, -sigma), np.roll(lb, -sigma)
        for f in range(hold + frames):
            m = 0.0 if f < hold else (1 - np.cos(np.pi * (f - hold + 1) / frames)) / 2
            w = checks.DIP * np.sin(np.pi * m)
            src = fa + w * (la - fa)
            dst = (1 + (checks.WIDEN - 1) * m) * (fb + w * (lb - fb))
            z = src + m * (dst - src)
            col = tuple(int(v) for v in ca + m * (cb - ca))
            imgs.append(_frame(z, col, size))
    imgs[0].save(path, save_all=True, append_images=imgs[1:], duration=40, loop=0, optimize=True)


def _frame(z, col, size, ss=2):
    im = Image.new("RGB", (size * ss, size * ss), BACKGROUND)
    d = ImageDraw.Draw(im)
    r = size * ss * 0.38
    pts = [(size * ss / 2 + r * p.real, size * ss / 2 + r * p.imag) for p in z]
    d.line(pts + pts[:1], fill=col, width=3 * ss, joint="curve")
    return im.resize((size, size), Image.LANCZOS).quantize(64)
