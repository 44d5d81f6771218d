"""Source art: finding a manifest entry's artwork and rasterising it to RGBA."""

import json
import os
import subprocess
import tempfile
import unicodedata

import numpy as np
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ICONIFY_DIR = os.path.join(HERE, "node_modules", "@iconify-json")
OPENCLIPART_DIR = "/usr/share/openclipart/svg"
FONT_DIR = "/usr/share/fonts/truetype/ancient-scripts"
FONTS = {"aegyptus": "AegyptusR_hint.ttf", "gardiner": "Gardiner_hint.ttf", "abydos": "AbydosR_hint.ttf",
         "symbola": "Symbola_hint.ttf"}

# Every source set the manifest may name: licence, authors and where the art comes from.
SETS = {
    "fluent-emoji-high-contrast": dict(kind="iconify", licence="MIT"),
    "fluent-emoji-flat": dict(kind="iconify", licence="MIT"),
    "noto": dict(kind="iconify", licence="Apache-2.0"),
    "noto-v1": dict(kind="iconify", licence="Apache-2.0"),
    "twemoji": dict(kind="iconify", licence="CC-BY-4.0"),
    "fxemoji": dict(kind="iconify", licence="Apache-2.0"),
    "mdi": dict(kind="iconify", licence="Apache-2.0"),
    "fa6-solid": dict(kind="iconify", licence="CC-BY-4.0"),
    "emojione": dict(kind="iconify", licence="CC-BY-4.0"),
    "emojione-monotone": dict(kind="iconify", licence="CC-BY-4.0"),
    "ph": dict(kind="iconify", licence="MIT"),
    "streamline-emojis": dict(kind="iconify", licence="CC-BY-4.0"),
    "openclipart": dict(kind="svgfile", licence="public-domain"),
    "aegyptus": dict(kind="glyph", licence="free-any-use"),
    "gardiner": dict(kind="glyph", licence="free-any-use"),
    "abydos": dict(kind="glyph", licence="free-any-use"),
    "symbola": dict(kind="glyph", licence="free-any-use"),
}

RASTER = 512  # pixels on the longer side; enough to keep thin legs and horns

_iconify_cache = {}


def iconify_set(prefix):
    if prefix not in _iconify_cache:
        with open(os.path.join(ICONIFY_DIR, prefix, "icons.json"), encoding="utf-8") as f:
            _iconify_cache[prefix] = json.load(f)
    return _iconify_cache[prefix]


def iconify_svg(prefix, name):
    data = iconify_set(prefix)
    icon = data["icons"].get(name)
    if icon is None:
        raise KeyError(f"{prefix}:{name} not in the installed set")
    w = icon.get("width", data.get("width", 16))
    h = icon.get("height", data.get("height", 16))
    left = icon.get("left", data.get("left", 0))
    top = icon.get("top", data.get("top", 0))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" '
            f'xmlns:xlink="http://www.w3.org/1999/xlink" '
            f'viewBox="{left} {top} {w} {h}" width="{RASTER}" height="{RASTER}">'
            f'{icon["body"]}</svg>')


def rsvg(svg_path, size=RASTER):
    out = subprocess.run(
        ["rsvg-convert", "-w", str(size), "-h", str(size), "--keep-aspect-ratio",
         "-f", "png", svg_path],
        check=True, capture_output=True).stdout
    fd, tmp = tempfile.mkstemp(suffix=".png")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(out)
        img = Image.open(tmp).convert("RGBA")
        img.load()
    finally:
        os.unlink(tmp)
    return img


def glyph_char(set_name, name):
    """Manifest name -> character: Gardiner codes for the hieroglyphs, Unicode names otherwise."""
    if set_name in ("aegyptus", "gardiner", "abydos"):
        return unicodedata.lookup("EGYPTIAN HIEROGLYPH " + name)
    return unicodedata.lookup(name)


def render_glyph(set_name, ch, size=RASTER):
    font = ImageFont.truetype(os.path.join(FONT_DIR, FONTS[set_name]), int(size * 0.8))
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    bbox = d.textbbox((0, 0), ch, font=font)
    w, h = bbox[2] - bbox[0], bbox[3] - bbox[1]
    d.text(((size - w) / 2 - bbox[0], (size - h) / 2 - bbox[1]), ch, font=font,
           fill=(0, 0, 0, 255))
    return img


def rasterise(set_name, name):
    """RGBA image (numpy uint8, H x W x 4) of one source icon, transparent background."""
    kind = SETS[set_name]["kind"]
    if kind == "iconify":
        fd, tmp = tempfile.mkstemp(suffix=".svg")
        try:
            with os.fdopen(fd, "w", encoding="utf-8") as f:
                f.write(iconify_svg(set_name, name))
            img = rsvg(tmp)
        finally:
            os.unlink(tmp)
    elif kind == "svgfile":
        img = rsvg(os.path.join(OPENCLIPART_DIR, name))
    else:
        img = render_glyph(set_name, glyph_char(set_name, name))
    return np.asarray(img)
