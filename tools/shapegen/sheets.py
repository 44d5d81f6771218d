"""Review sheets: every candidate outline drawn large enough to judge, with its row key.

    /usr/bin/python3 tools/shapegen/shapegen.py --sheets DIR

draws every traced source icon (and every variant the build would use) onto numbered
sheets of 80, coloured by its verdict in review.tsv: green kept, red dropped, white not
yet reviewed. The number in each cell is the candidate's line in the sheet index
(DIR/index.tsv), so a verdict can be written down while looking at the sheet.
"""

import os

from PIL import Image, ImageDraw, ImageFont

import trace

COLS, ROWS, CELL = 10, 8, 124
VERDICT_COLOUR = {"keep": (120, 220, 120), "drop": (235, 90, 80), None: (240, 240, 240)}


def _font(size):
    for path in ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",):
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


def draw(entries, out_dir, prefix):
    """entries: (key, coefficients, verdict) in review order. Writes prefix-NN.png sheets."""
    os.makedirs(out_dir, exist_ok=True)
    small = _font(10)
    per = COLS * ROWS
    files = []
    with open(os.path.join(out_dir, f"{prefix}-index.tsv"), "w", encoding="utf-8") as idx:
        for n, (key, _, verdict) in enumerate(entries):
            idx.write(f"{n}\t{key}\t{verdict or ''}\n")
    for s in range(0, len(entries), per):
        img = Image.new("RGB", (COLS * CELL, ROWS * CELL), (19, 19, 21))
        d = ImageDraw.Draw(img)
        for k, (key, c, verdict) in enumerate(entries[s:s + per]):
            x0, y0 = (k % COLS) * CELL, (k // COLS) * CELL
            d.rectangle([x0, y0, x0 + CELL - 1, y0 + CELL - 1], outline=(50, 50, 56))
            if c is not None:
                z = trace.synth(c, 320)
                r = CELL * 0.36
                cx, cy = x0 + CELL / 2, y0 + CELL / 2 - 6
                pts = [(cx + r * p.real, cy + r * p.imag) for p in z]
                d.line(pts + pts[:1], fill=VERDICT_COLOUR[verdict], width=2)
            label = f"{s + k} {key.split(':', 1)[-1][:17]}"
            d.text((x0 + 3, y0 + CELL - 13), label, fill=(200, 200, 200), font=small)
        path = os.path.join(out_dir, f"{prefix}-{s // per:02d}.png")
        img.save(path)
        files.append(path)
    return files
