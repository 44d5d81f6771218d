#!/usr/bin/python3
"""Lists every candidate source icon: the animals of each installed set, by name.

    /usr/bin/python3 tools/shapegen/candidates.py > tools/shapegen/manifest.tsv

Run once when a set is added; the manifest it writes is then curated by hand
(review.tsv holds the verdict on every line). Only whole animals are listed:
faces and heads read as blobs once reduced to an outer outline.
"""

import json
import os
import unicodedata

import sources

# emoji short names (hyphenated as the icon sets spell them) -> body type
EMOJI = {
    "quadruped": "monkey gorilla orangutan dog guide-dog service-dog poodle cat black-cat tiger leopard "
                 "horse racehorse donkey zebra deer bison ox water-buffalo cow pig boar ram ewe sheep goat "
                 "camel dromedary-camel two-hump-camel bactrian-camel llama giraffe elephant mammoth "
                 "rhinoceros hippopotamus mouse rat rabbit chipmunk beaver hedgehog bat sloth otter skunk "
                 "kangaroo badger moose",
    "bird": "turkey chicken rooster hatching-chick baby-chick front-facing-baby-chick bird black-bird "
            "blackbird penguin dove dove-of-peace eagle duck swan owl dodo flamingo peacock parrot goose "
            "phoenix phoenix-bird",
    "reptile": "crocodile turtle lizard snake dragon sauropod t-rex frog",
    "sea": "spouting-whale whale dolphin seal fish tropical-fish blowfish shark octopus jellyfish crab "
           "lobster shrimp squid snail",
    "insect": "butterfly bug ant honeybee bee beetle lady-beetle lady-bug ladybug cricket cockroach spider "
              "scorpion mosquito fly worm",
}
# pictogram sets: icon name -> body type
PICTOGRAMS = {
    "mdi": {"bird": "bird", "cat": "quadruped", "dog": "quadruped", "dog-side": "quadruped",
            "fish": "sea", "horse": "quadruped", "horse-variant": "quadruped",
            "horse-variant-fast": "quadruped", "rabbit": "quadruped", "rabbit-variant": "quadruped",
            "snake": "reptile", "spider": "insect", "bee": "insect", "butterfly": "insect",
            "duck": "bird", "elephant": "quadruped", "owl": "bird", "penguin": "bird",
            "pig": "quadruped", "pig-variant": "quadruped", "tortoise": "reptile", "turtle": "reptile",
            "jellyfish": "sea", "kangaroo": "quadruped", "unicorn": "quadruped",
            "unicorn-variant": "quadruped", "dolphin": "sea", "shark": "sea", "sheep": "quadruped",
            "cow": "quadruped", "bat": "quadruped", "bug": "insect", "ladybug": "insect",
            "snail": "sea", "rodent": "quadruped", "squirrel": "quadruped", "koala": "quadruped",
            "dinosaur": "reptile", "dragon": "reptile", "feline": "quadruped", "octopus": "sea",
            "bird-variant": "bird", "spider-thread": "insect", "bee-flower": "insect",
            "sheep-variant": "quadruped", "pig-variant-outline": "quadruped", "crab": "sea",
            "cow-off": None, "fish-off": None},
    "fa6-solid": {"cat": "quadruped", "dog": "quadruped", "dove": "bird", "dragon": "reptile",
                  "fish": "sea", "fish-fins": "sea", "frog": "reptile", "hippo": "quadruped",
                  "horse": "quadruped", "kiwi-bird": "bird", "otter": "quadruped", "spider": "insect",
                  "crow": "bird", "shrimp": "sea", "worm": "insect", "mosquito": "insect",
                  "locust": "insect", "cow": "quadruped", "bugs": None, "bug": "insect"},
    "ph": {f"{n}-fill": b for n, b in [("bird", "bird"), ("cat", "quadruped"), ("dog", "quadruped"),
                                      ("fish", "sea"), ("fish-simple", "sea"), ("horse", "quadruped"),
                                      ("butterfly", "insect"), ("cow", "quadruped"),
                                      ("rabbit", "quadruped"), ("bug", "insect"),
                                      ("bug-beetle", "insect"), ("shrimp", "sea"),
                                      ("spider", "insect"), ("bird-simple", "bird")]},
}
EMOJI_SETS = ["fluent-emoji-high-contrast", "noto", "noto-v1", "twemoji", "fxemoji", "emojione",
              "emojione-monotone", "streamline-emojis"]
HIEROGLYPH_BODY = {"E": "quadruped", "G": "bird", "I": "reptile", "K": "sea", "L": "insect"}
# animal symbols of the Symbola font (Unicode names); faces are left out
SYMBOLA_RANGES = [(0x1F400, 0x1F42C), (0x1F980, 0x1F991), (0x1F54A, 0x1F54A), (0x1F577, 0x1F577)]
SYMBOLA_BODY = [("BIRD CHICKEN ROOSTER CHICK PENGUIN DOVE EAGLE DUCK OWL TURKEY", "bird"),
                ("FISH WHALE DOLPHIN OCTOPUS SHELL CRAB SHRIMP SQUID SNAIL", "sea"),
                ("BUG ANT BEE BEETLE SPIDER SCORPION BUTTERFLY", "insect"),
                ("SNAKE TURTLE CROCODILE LIZARD DRAGON FROG", "reptile")]


def emoji_names(prefix):
    with open(os.path.join(sources.ICONIFY_DIR, prefix, "icons.json"), encoding="utf-8") as f:
        icons = json.load(f)["icons"]
    for body, words in EMOJI.items():
        for name in words.split():
            if name in icons:
                yield name, body


def hieroglyphs():
    font = os.path.join(sources.FONT_DIR, sources.FONTS["aegyptus"])
    from PIL import ImageFont
    ImageFont.truetype(font, 10)
    for cp in range(0x13000, 0x13430):
        name = unicodedata.name(chr(cp), "")
        code = name.replace("EGYPTIAN HIEROGLYPH ", "")
        if code[:1] in HIEROGLYPH_BODY and code[1:2].isdigit():
            yield code, HIEROGLYPH_BODY[code[0]]


def symbola():
    for lo, hi in SYMBOLA_RANGES:
        for cp in range(lo, hi + 1):
            name = unicodedata.name(chr(cp), "")
            if not name or "FACE" in name:
                continue
            body = "quadruped"
            for words, b in SYMBOLA_BODY:
                if any(w in name.split() for w in words.split()):
                    body = b
            yield name, body


def openclipart():
    root = os.path.join(sources.OPENCLIPART_DIR, "animals")
    for dirpath, _, files in sorted(os.walk(root)):
        for f in sorted(files):
            if f.endswith(".svg"):
                rel = os.path.relpath(os.path.join(dirpath, f), sources.OPENCLIPART_DIR)
                sub = rel.split("/")[1] if rel.count("/") > 1 else ""
                body = {"birds": "bird", "bugs": "insect", "fish": "sea", "amphibian": "reptile",
                        "reptiles": "reptile", "mammals": "quadruped", "dinosaurs": "reptile", "fantasy": "beast"}.get(sub, "quadruped")
                yield rel, body


def main():
    print("# Candidate source icons of the shape library (written by candidates.py).")
    print("# set\tname\tlicence\tbody\tclose\tstar")
    print("#   close: radius in pixels (at 512 px) of the closing that bridges gaps between the pieces of the art")
    print("#   star: 1 for the most iconic silhouettes; they take the popular numbers and the first places")
    print("#   review.tsv decides which lines go in")
    rows = []
    for s in EMOJI_SETS:
        rows += [(s, n, b) for n, b in emoji_names(s)]
    for s, table in PICTOGRAMS.items():
        with open(os.path.join(sources.ICONIFY_DIR, s, "icons.json"), encoding="utf-8") as f:
            icons = json.load(f)["icons"]
        rows += [(s, n, b) for n, b in table.items() if b and n in icons]
    rows += [("openclipart", n, b) for n, b in openclipart()]
    rows += [("aegyptus", n, b) for n, b in hieroglyphs()]
    rows += [("symbola", n, b) for n, b in symbola()]
    for s, n, b in rows:
        print(f"{s}\t{n}\t{sources.SETS[s]['licence']}\t{b}\t3\t0")


if __name__ == "__main__":
    main()
