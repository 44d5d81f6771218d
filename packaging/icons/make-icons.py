#!/usr/bin/env python3
"""Draws the application icon: a night-blue tile with a creature traced by three glowing
strands, like the saver itself; a plainer small-size drawing for 16-32 px; and a one-colour
symbolic variant. The creature is a closed curve given by its lowest Fourier terms, so it is
smooth at every size.

    packaging/icons/make-icons.py [OUT_DIR]    (default: resources/icons/app)

Writes the SVGs and, with rsvg-convert, the hicolor PNGs (png/SIZE/...). Run it by hand after
changing the drawing; the output is committed."""
import cmath
import math
import os
import subprocess
import sys

APP_ID = "org.umbrascope.Umbrascope"
SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
SMALL = 32  # this size and below use the small drawing

# A sitting creature facing right, in a 100-unit box (y down): tail curled over its back,
# pointed ears, a snout. Only its lowest harmonics are kept.
SILHOUETTE = [
    (24, 10), (14, 16), (9, 28), (12, 42), (18, 52), (13, 62), (13, 74), (20, 85),
    (32, 91), (48, 92), (62, 91), (74, 90), (76, 84), (70, 80), (69, 70), (72, 60),
    (78, 52), (86, 47), (95, 43), (95, 36), (88, 31), (85, 25), (83, 10), (76, 19),
    (70, 19), (63, 8), (60, 22), (58, 32), (50, 38), (38, 41), (29, 40), (22, 34),
    (20, 26), (24, 19), (31, 17), (32, 12),
]
HARMONICS = 16


def polygon_samples(points, n):
    """n points spaced evenly by arc length along the closed polygon."""
    pts = [complex(x, y) for x, y in points]
    edges = [(pts[i], pts[(i + 1) % len(pts)]) for i in range(len(pts))]
    lengths = [abs(b - a) for a, b in edges]
    total = sum(lengths)
    out, edge, walked = [], 0, 0.0
    for k in range(n):
        target = total * k / n
        while walked + lengths[edge] < target:
            walked += lengths[edge]
            edge += 1
        a, b = edges[edge]
        out.append(a + (b - a) * ((target - walked) / lengths[edge]))
    return out


def fourier(samples, harmonics):
    n = len(samples)
    return {k: sum(z * cmath.exp(-2j * math.pi * k * i / n) for i, z in enumerate(samples)) / n
            for k in range(-harmonics, harmonics + 1)}


def curve(coeffs, n=240, wobble=()):
    """Points of the curve; wobble adds (harmonic, amplitude, phase) terms, the way the saver's
    strands drift apart."""
    terms = dict(coeffs)
    for k, amp, phase in wobble:
        terms[k] = terms.get(k, 0) + amp * cmath.exp(1j * phase)
    return [sum(c * cmath.exp(2j * math.pi * k * i / n) for k, c in terms.items()) for i in range(n)]


def fit(points, box):
    """Scales and centres the points into box = (x, y, w, h)."""
    xs = [p.real for p in points]
    ys = [p.imag for p in points]
    s = min(box[2] / (max(xs) - min(xs)), box[3] / (max(ys) - min(ys)))
    cx, cy = (max(xs) + min(xs)) / 2, (max(ys) + min(ys)) / 2
    return lambda z: complex(box[0] + box[2] / 2 + (z.real - cx) * s, box[1] + box[3] / 2 + (z.imag - cy) * s)


def path(points):
    return "M" + " L".join(f"{p.real:.2f} {p.imag:.2f}" for p in points) + " Z"


def ring(points, width):
    """The outline as a filled band (outer and inner edge, even-odd), for the symbolic icon:
    recolouring toolkits replace fills, not strokes."""
    n = len(points)
    outer, inner = [], []
    for i in range(n):
        t = points[(i + 1) % n] - points[i - 1]
        normal = complex(t.imag, -t.real) / abs(t)
        outer.append(points[i] + normal * width / 2)
        inner.append(points[i] - normal * width / 2)
    return path(outer) + " " + path(inner[::-1])


STRANDS = [  # colour, width on the 128 grid, wobble; drawn in this order
    ("#9fd8ff", 1.6, ((2, 2.0, 3.6), (3, 1.2, 5.1))),
    ("#ffd166", 2.0, ((2, 2.0, 0.7), (3, 1.4, 2.0))),
    ("#ff8a3d", 2.8, ()),
]


def tile(size, radius):
    """A night-blue tile with a faint light behind the creature and a light rim, so it stands
    out on dark panels as well as light ones."""
    m = size * 0.0625
    return f"""  <defs>
    <linearGradient id="night" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#2e3170"/>
      <stop offset="1" stop-color="#12123a"/>
    </linearGradient>
    <radialGradient id="halo" cx="0.5" cy="0.55" r="0.5">
      <stop offset="0" stop-color="#5660d8" stop-opacity="0.55"/>
      <stop offset="1" stop-color="#5660d8" stop-opacity="0"/>
    </radialGradient>
  </defs>
  <rect x="{m}" y="{m}" width="{size - 2 * m}" height="{size - 2 * m}" rx="{radius}" fill="url(#night)"/>
  <rect x="{m}" y="{m}" width="{size - 2 * m}" height="{size - 2 * m}" rx="{radius}" fill="url(#halo)"/>
  <rect x="{m + 0.5}" y="{m + 0.5}" width="{size - 2 * m - 1}" height="{size - 2 * m - 1}" rx="{radius - 0.5}" fill="none" stroke="#ffffff" stroke-opacity="0.25"/>
"""


def app_svg(coeffs):
    place = fit(curve(coeffs), (24, 22, 80, 84))
    # A soft warm halo under the main strand: the saver's glow, without filters (which some
    # icon renderers ignore).
    main = [place(z) for z in curve(coeffs)]
    parts = [f'  <path d="{path(main)}" fill="none" stroke="#ffb070" stroke-opacity="0.16" stroke-width="8" '
             'stroke-linejoin="round"/>']
    for colour, width, wobble in STRANDS:
        pts = [place(z) for z in curve(coeffs, wobble=wobble)]
        parts.append(f'  <path d="{path(pts)}" fill="none" stroke="{colour}" stroke-width="{width}" '
                     'stroke-linejoin="round"/>')
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">\n'
            + tile(128, 26) + "\n".join(parts) + "\n</svg>\n")


def small_svg(coeffs):
    """16-32 px: one bold strand with one warm echo, drawn on a 32-unit grid."""
    base = curve(coeffs, wobble=())
    place = fit(base, (5.5, 5, 21, 22))
    main = [place(z) for z in base]
    echo = [place(z) for z in curve(coeffs, wobble=STRANDS[1][2])]
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">\n'
            + tile(32, 7)
            + f'  <path d="{path(echo)}" fill="none" stroke="#ffd166" stroke-opacity="0.55" stroke-width="1.3" stroke-linejoin="round"/>\n'
            + f'  <path d="{path(main)}" fill="none" stroke="#ff9a52" stroke-width="2.1" stroke-linejoin="round"/>\n'
            + "</svg>\n")


def symbolic_svg(coeffs):
    place = fit(curve(coeffs), (1.5, 1, 13, 14))
    pts = [place(z) for z in curve(coeffs, n=160)]
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">\n'
            f'  <path d="{ring(pts, 1.6)}" fill="#2e3436" fill-rule="evenodd"/>\n'
            "</svg>\n")


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "icons", "app")
    os.makedirs(out, exist_ok=True)
    coeffs = fourier(polygon_samples(SILHOUETTE, 512), HARMONICS)
    files = {
        f"{APP_ID}.svg": app_svg(coeffs),
        f"{APP_ID}-small.svg": small_svg(coeffs),
        f"{APP_ID}-symbolic.svg": symbolic_svg(coeffs),
    }
    for name, text in files.items():
        with open(os.path.join(out, name), "w") as f:
            f.write(text)
    for size in SIZES:
        source = f"{APP_ID}-small.svg" if size <= SMALL else f"{APP_ID}.svg"
        folder = os.path.join(out, "png", str(size))
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o",
                        os.path.join(folder, f"{APP_ID}.png"), os.path.join(out, source)], check=True)
    print(f"icons written to {out}")


if __name__ == "__main__":
    main()
