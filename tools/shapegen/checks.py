"""What the engine draws, without its noise: the checks every shipped outline must pass.

The engine blends each outline towards its seven-harmonic version: by a quarter where
the noise mask is full (v = 1) and by up to 60 % more in the middle of a morph (the
dip), then morphs point k of the current outline towards point k + s of the next
one, widened by the spread factor, with s the engine's own best even offset. Noise
offsets and the ripple are left out; the mask is taken at its two extremes.
"""

import numba
import numpy as np

import trace

LOW = 7            # harmonic pairs of the low-detail outline
SOFT = 0.25        # low-detail weight where the mask is full
DIP = 0.6          # extra low-detail weight at the middle of a morph
WIDEN = 1.05       # the next outline's spread factor at the default spread (1.04 ... 1.06)
MORPH_STEPS = np.round(np.arange(0.05, 0.96, 0.05), 2)
MASKS = (0.0, 1.0)
# the held outline: mask off and on; the low-detail outline itself; the deepest dip
HOLD_WEIGHTS = (0.0, SOFT, SOFT + DIP * (1 - SOFT), 1.0)

_LOWPASS = (np.abs(trace.FREQS) <= LOW).astype(float)


def low(c):
    return c * _LOWPASS


@numba.njit(cache=False)
def _crosses(xs, ys):
    n = xs.shape[0]
    for i in range(n):
        ax, ay = xs[i], ys[i]
        ex, ey = xs[(i + 1) % n] - ax, ys[(i + 1) % n] - ay
        for j in range(i + 2, n):
            if i == 0 and j == n - 1:
                continue
            px, py = xs[j], ys[j]
            fx, fy = xs[(j + 1) % n] - px, ys[(j + 1) % n] - py
            rx, ry = px - ax, py - ay
            c_ir = ex * ry - ey * rx
            c_ie = ex * fy - ey * fx
            if c_ir * (c_ir + c_ie) >= 0:
                continue
            c_jr = fx * ry - fy * rx
            if c_jr * (c_jr + c_ie) < 0:
                return True
    return False


def crosses_batch(Z):
    """For each closed polygon (row of complex samples), whether two non-adjacent edges cross."""
    Z = np.atleast_2d(Z)
    return np.array([_crosses(np.ascontiguousarray(z.real), np.ascontiguousarray(z.imag)) for z in Z])


def held_crosses(c):
    """Whether the outline, blended towards its low-detail version as the engine may draw it
    while holding or in a morph's dip, crosses itself."""
    full, lo = trace.synth(c), trace.synth(low(c))
    return bool(crosses_batch(np.array([full + w * (lo - full) for w in HOLD_WEIGHTS])).any())


def engine_shift(a, b):
    """The engine's alignment: the even offset s whose b[k + s] lies closest to a[k] over
    every fourth sample; the smallest s on a tie."""
    k = np.arange(0, trace.SAMPLES, 4)
    s = np.arange(0, trace.SAMPLES, 2)
    idx = (k[None, :] + s[:, None]) % trace.SAMPLES
    cost = np.sum(np.abs(a[k][None, :] - b[idx]) ** 2, axis=1)
    return int(s[int(np.argmin(cost))])


def morph_polygons(ca, cb, widen=WIDEN):
    fa, la = trace.synth(ca), trace.synth(low(ca))
    fb, lb = trace.synth(cb), trace.synth(low(cb))
    sigma = engine_shift(fa, fb)
    fb, lb = np.roll(fb, -sigma), np.roll(lb, -sigma)  # to-curve sample k + sigma at position k
    out = []
    for m in MORPH_STEPS:
        dip = DIP * np.sin(np.pi * m)
        for v in MASKS:
            w = SOFT * v + dip * (1 - SOFT * v)
            src = fa + w * (la - fa)
            dst = widen * (fb + w * (lb - fb))
            out.append(src + m * (dst - src))
    return np.array(out)


def morph_crosses(ca, cb, widen=WIDEN):
    """Whether the main strand crosses itself at any moment of the morph from a to b."""
    return bool(crosses_batch(morph_polygons(ca, cb, widen)).any())
