"""From a rasterised icon to order-32 Fourier coefficients of its outer outline."""

import numpy as np
from scipy import ndimage
from skimage import measure

ORDER = 32
DENSE = 2048     # arc-length samples taken from the traced contour
SAMPLES = 160    # samples per outline in the engine
FREQS = np.array([f for m in range(1, ORDER + 1) for f in (m, -m)])  # +1, -1, +2, -2, ...


def disk(r):
    y, x = np.ogrid[-r:r + 1, -r:r + 1]
    return x * x + y * y <= r * r


def silhouette(rgba, close_px=3, alpha_min=96):
    """Largest filled piece of the icon, as a boolean mask.

    Closing first bridges the hairline gaps that line-art icons leave between
    strokes, so that filling the holes gives the body and not just its strokes.
    """
    mask = rgba[..., 3] >= alpha_min
    pad = close_px * 2 + 2
    mask = np.pad(mask, pad)
    if close_px > 0:
        mask = ndimage.binary_closing(mask, structure=disk(close_px))
    mask = ndimage.binary_fill_holes(mask)
    labels, n = ndimage.label(mask)
    if n == 0:
        return mask[pad:-pad, pad:-pad], 0.0
    sizes = ndimage.sum(mask, labels, range(1, n + 1))
    keep = int(np.argmax(sizes)) + 1
    share = float(sizes[keep - 1] / sizes.sum())
    return (labels == keep)[pad:-pad, pad:-pad], share


def outer_contour(mask):
    """Outer boundary of a filled mask as an (N, 2) array of (x, y), y pointing down."""
    soft = ndimage.gaussian_filter(np.pad(mask, 4).astype(float), 0.8)
    contours = measure.find_contours(soft, 0.5)
    best = max(contours, key=lambda c: abs(_area(c[:, ::-1])))
    xy = best[:, ::-1] - 4.0  # (row, col) -> (x, y)
    if np.allclose(xy[0], xy[-1]):
        xy = xy[:-1]
    return xy


def _area(xy):
    x, y = xy[:, 0], xy[:, 1]
    return 0.5 * np.sum(x * np.roll(y, -1) - np.roll(x, -1) * y)


def resample(xy, n=DENSE):
    closed = np.vstack([xy, xy[:1]])
    seg = np.hypot(*np.diff(closed, axis=0).T)
    s = np.concatenate([[0], np.cumsum(seg)])
    t = np.linspace(0, s[-1], n, endpoint=False)
    return np.stack([np.interp(t, s, closed[:, 0]), np.interp(t, s, closed[:, 1])], axis=1)


def coefficients(xy):
    """Complex coefficients c_f for f in FREQS of the closed curve x + i y."""
    z = xy[:, 0] + 1j * xy[:, 1]
    spec = np.fft.fft(z) / len(z)
    return np.array([spec[f % len(z)] for f in FREQS])


_BASIS = {}


def synth(c, n=SAMPLES):
    """Sample the curve sum c_f e^{i f t} at n points (complex)."""
    if n not in _BASIS:
        t = 2 * np.pi * np.arange(n) / n
        _BASIS[n] = np.exp(1j * np.outer(t, FREQS))
    return _BASIS[n] @ c


def signed_area(c):
    """Area enclosed by the curve, positive when it runs with increasing angle."""
    return np.pi * np.sum(FREQS * np.abs(c) ** 2)


def normalise(c):
    """Same direction, size and starting point for every outline.

    Direction: with increasing angle in (x, y) as stored, so the engine's normals
    point outwards. Size: the larger half-side of the bounding box is one unit.
    Start: the parameter is turned so that the +1 coefficient is real and positive.
    """
    if signed_area(c) < 0:
        c = c[reverse_index()]
    z = synth(c, 1024)
    half = max(np.ptp(z.real), np.ptp(z.imag)) / 2
    c = c / half
    tau = -np.angle(c[0])  # c[0] is frequency +1
    return c * np.exp(1j * FREQS * tau)


def reverse_index():
    # reversing the parameter swaps +f and -f, which sit next to each other
    idx = np.arange(2 * ORDER)
    return idx ^ 1


def crosses_itself(z):
    """True when the closed polygon z (complex samples) has two non-adjacent edges that intersect."""
    a = z
    b = np.roll(z, -1)
    n = len(z)
    ax, ay, bx, by = a.real, a.imag, b.real, b.imag
    # orientation tests of every edge pair at once
    def orient(px, py, qx, qy, rx, ry):
        return (qx - px) * (ry - py) - (qy - py) * (rx - px)
    P = (ax[:, None], ay[:, None], bx[:, None], by[:, None])
    Q = (ax[None, :], ay[None, :], bx[None, :], by[None, :])
    d1 = orient(P[0], P[1], P[2], P[3], Q[0], Q[1])
    d2 = orient(P[0], P[1], P[2], P[3], Q[2], Q[3])
    d3 = orient(Q[0], Q[1], Q[2], Q[3], P[0], P[1])
    d4 = orient(Q[0], Q[1], Q[2], Q[3], P[2], P[3])
    hit = (d1 * d2 < 0) & (d3 * d4 < 0)
    i, j = np.triu_indices(n, 2)
    keep = ~((i == 0) & (j == n - 1))
    return bool(hit[i[keep], j[keep]].any())


def trace(rgba, close_px=3):
    """Order-32 coefficients of an icon's silhouette, plus the mask they came from."""
    mask, share = silhouette(rgba, close_px)
    xy = resample(outer_contour(mask))
    return coefficients(xy), mask, share
