"""Invented creature names: pronounceable, unique, 4 to 10 letters, never an English word."""

import os

import numpy as np

ONSETS = ["b", "br", "d", "dr", "f", "fl", "fr", "g", "gl", "gr", "h", "k", "kr", "l", "m",
          "n", "p", "pl", "pr", "r", "s", "sk", "sl", "sn", "sp", "st", "t", "th", "tr", "v",
          "vr", "w", "z", "sh", "ch", "j", "qu", "y"]
VOWELS = ["a", "e", "i", "o", "u", "a", "e", "i", "o", "ai", "ea", "io", "ou", "y"]
MIDDLES = ["", "", "", "l", "n", "r", "s", "m", "nd", "nt", "rk", "lv", "sk", "st", "rr", "ll",
           "ff", "nn", "zz", "mb", "ph"]
ENDINGS = ["", "", "n", "r", "x", "l", "s", "th", "k", "sh", "m", "o", "a", "ix", "ax", "ek",
           "is", "or", "ul", "yn", "el", "ino", "ette", "ark", "ion"]
WORDS = "/usr/share/dict/words"


def _dictionary():
    if not os.path.exists(WORDS):
        raise SystemExit(f"{WORDS} is missing: install the Debian package wamerican")
    with open(WORDS, encoding="utf-8", errors="ignore") as f:
        return {w.strip().lower() for w in f}


def _one(rng):
    syllables = rng.choice([2, 2, 2, 3, 3])
    parts = []
    for k in range(syllables):
        onset = ONSETS[rng.integers(len(ONSETS))] if (k == 0 or rng.random() < 0.8) else ""
        parts.append(onset + VOWELS[rng.integers(len(VOWELS))])
        if k + 1 < syllables:
            parts.append(MIDDLES[rng.integers(len(MIDDLES))])
    parts.append(ENDINGS[rng.integers(len(ENDINGS))])
    return "".join(parts)


def _pronounceable(w):
    vowels = set("aeiouy")
    run = 0
    for ch in w:
        run = 0 if ch in vowels else run + 1
        if run > 2:
            return False
    return not any(w[i] == w[i + 1] == w[i + 2] for i in range(len(w) - 2))


def invent(n, seed):
    rng = np.random.default_rng(seed)
    words = _dictionary()
    seen = {"frillo"}
    out = []
    while len(out) < n:
        w = _one(rng)
        if not 4 <= len(w) <= 10 or not _pronounceable(w) or w in seen or w in words:
            continue
        seen.add(w)
        out.append(w.capitalize())
    return out


def place(names, index, name):
    names = list(names)
    names[index] = name
    return names
