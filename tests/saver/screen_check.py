#!/usr/bin/env python3
"""screen_check.py IMAGE.ppm [--lit FRACTION] [--colour R,G,B ...] [--background R,G,B]
                           [--within X,Y,W,H] [--beyond X,Y,W,H]

Checks a screenshot (binary PPM): --lit asks that at least FRACTION of the pixels differ from
the background (black unless --background says otherwise); each --colour asks for at least 20
pixels within 60 of that colour; --background asks that the four corners hold that colour;
--within asks that every lit pixel lies inside the rectangle, --beyond that at least 20 lie
outside it. Prints what it found; exits 1 when a check fails."""
import argparse
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit("not an 8-bit binary PPM")
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + 3 * w * h]


def colour(text):
    return tuple(int(v) for v in text.split(","))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("image")
    ap.add_argument("--lit", type=float, default=0.0)
    ap.add_argument("--colour", type=colour, action="append", default=[])
    ap.add_argument("--background", type=colour)
    ap.add_argument("--within", type=colour)
    ap.add_argument("--beyond", type=colour)
    a = ap.parse_args()
    w, h, px = read_ppm(a.image)
    bg = a.background or (0, 0, 0)
    lit = 0
    near = [0] * len(a.colour)
    outside = {"within": 0, "beyond": 0}

    def out_of(rect, x, y):
        return rect and not (rect[0] <= x < rect[0] + rect[2] and rect[1] <= y < rect[1] + rect[3])

    for i in range(0, len(px), 3):
        r, g, b = px[i], px[i + 1], px[i + 2]
        if abs(r - bg[0]) + abs(g - bg[1]) + abs(b - bg[2]) > 24:
            lit += 1
            x, y = (i // 3) % w, (i // 3) // w
            outside["within"] += 1 if out_of(a.within, x, y) else 0
            outside["beyond"] += 1 if out_of(a.beyond, x, y) else 0
            for k, c in enumerate(a.colour):
                if (r - c[0]) ** 2 + (g - c[1]) ** 2 + (b - c[2]) ** 2 <= 60 ** 2:
                    near[k] += 1
    ok = True
    fraction = lit / (w * h)
    print(f"{w}x{h}: {fraction:.4f} of the pixels lit against {bg}")
    if fraction < a.lit:
        print(f"  too dark: want at least {a.lit}")
        ok = False
    for c, n in zip(a.colour, near):
        print(f"  {n} pixels near {c}")
        if n < 20:
            ok = False
    if a.within:
        print(f"  {outside['within']} lit pixels outside {a.within}")
        ok = ok and outside["within"] == 0
    if a.beyond:
        print(f"  {outside['beyond']} lit pixels outside {a.beyond}")
        ok = ok and outside["beyond"] >= 20
    if a.background:
        for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
            i = 3 * (y * w + x)
            p = tuple(px[i:i + 3])
            if sum(abs(p[k] - bg[k]) for k in range(3)) > 12:
                print(f"  corner {x},{y} is {p}, not the background")
                ok = False
    sys.exit(0 if ok else 1)


main()
