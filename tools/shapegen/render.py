"""Pictures of the library: a contact sheet in library order and a few morphs."""

import numpy as np
from PIL import Image, ImageDraw

import shapes
import trace

BACKGROUND = (19, 19, 21)


def _points(c, cx, cy, r, n=trace.SAMPLES):
    z = trace.synth(c, n)
    return [(cx + r * p.real, cy + r * p.imag) for p in z]


def _rgb(hexstr):
    v = int(hexstr.lstrip("#"), 16)
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255)


def contact_sheet(C, colours, path, cols=41, cell=48, ss=3):
    """Every outline at its 160 engine samples, left to right, top to bottom."""
    rows = (len(C) + cols - 1) // cols
    big = Image.new("RGB", (cols * cell * ss, rows * cell * ss), BACKGROUND)
    d = ImageDraw.Draw(big)
    r = cell * ss * 0.42
    for i, c in enumerate(C):
        cx = (i % cols + 0.5) * cell * ss
        cy = (i // cols + 0.5) * cell * ss
        pts = _points(c, cx, cy, r)
        d.line(pts + pts[:1], fill=_rgb(colours[i][0]), width=ss + 1, joint="curve")
    big.resize((cols * cell, rows * cell), Image.LANCZOS).save(path, optimize=True)


def morph_gif(C, colours, path, starts, steps=3, size=240, hold=8, frames=20):
    """A walk of a few steps from each start, holding each creature and morphing as the engine does."""
    imgs = []
    for s in starts:
        for k in range(s, min(s + steps, len(C) - 1)):
            a, b = C[k], C[k + 1]
            off = shapes.best_offset(a, b)
            za = trace.synth(a)
            zb = np.roll(trace.synth(b), -off)  # point k moves towards point k + offset
            ca, cb = np.array(_rgb(colours[k][0])), np.array(_rgb(colours[k + 1][0]))
            for f in range(hold + frames):
                m = 0.0 if f < hold else (1 - np.cos(np.pi * (f - hold + 1) / frames)) / 2
                z = za + m * (zb - za)
                col = tuple(int(v) for v in ca + m * (cb - ca))
                imgs.append(_frame(z, col, size))
    imgs[0].save(path, save_all=True, append_images=imgs[1:], duration=40, loop=0,
                 optimize=True)


def _frame(z, col, size, ss=2):
    im = Image.new("RGB", (size * ss, size * ss), BACKGROUND)
    d = ImageDraw.Draw(im)
    r = size * ss * 0.38
    pts = [(size * ss / 2 + r * p.real, size * ss / 2 + r * p.imag) for p in z]
    d.line(pts + pts[:1], fill=col, width=3 * ss, joint="curve")
    return im.resize((size, size), Image.LANCZOS).quantize(64)
