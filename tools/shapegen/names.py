"""Invented creature names.

Two to four syllables built from simple onsets and vowels, 4 to 10 letters, never more
than two vowels or two consonants in a row (and no doubled vowel), no two names within one letter of each
other (one insertion, deletion or substitution), no word of the English, German,
French, Spanish, Italian, Portuguese, Dutch, Swedish, Danish, Norwegian or Polish word
lists Debian ships, nothing vulgar or offensive inside, and no echo of a brand or a
well-known fictional name (blocked.txt). The word lists are read from fixed paths and
checked against their recorded checksums, so the same names come out on every machine.
"""

import hashlib
import os
import unicodedata

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))

# Debian package, file, sha256 of the file shipped in Debian 12
WORD_LISTS = [
    ("wamerican", "/usr/share/dict/american-english", "9f513f1ceadb6a01c5485b7dbdfd5118dc66cd70b59cae2851292112d4066a32"),
    ("wbritish", "/usr/share/dict/british-english", "7424d6682301dc86f73b0a5c8c53f0ba4c9f0a41fb2d1cb7e5fe7f8a04f15fb0"),
    ("wngerman", "/usr/share/dict/ngerman", "4864ca7300aae638c611114092ed566ba232b35e42280fcfb5509c5d121b307d"),
    ("wfrench", "/usr/share/dict/french", "33b3a15b7c47c4b85aaafa7c8b41d3fee9c7ca1383381bb8f710372ce7474f06"),
    ("wspanish", "/usr/share/dict/spanish", "6b26adc955ec682e41e98d626d0ed1f778511065ee1f7f19c28e8b3cb574b9b6"),
    ("witalian", "/usr/share/dict/italian", "096f728b7b63073f32604dfaa7c5dbf5b2d32123880f0b05fe462670630f6218"),
    ("wportuguese", "/usr/share/dict/portuguese", "0ae13d0be0b580a4f279e64c963371824092d05acca48a2523f562c228144536"),
    ("wdutch", "/usr/share/dict/dutch", "2e5128e8e7f9a5bdfc427c784c839986b0df1386cc53aef90ed2df71644f3987"),
    ("wswedish", "/usr/share/dict/swedish", "0e001d6362d9a06105354c4e5de3b4cbc320a327dcb59dc1a42c48f3b7231513"),
    ("wdanish", "/usr/share/dict/danish", "ed3f6ec15d32402c143539a1c0ec8f57b454a0fa758e23e7a2156b0a1119942b"),
    ("wnorwegian", "/usr/share/dict/bokmaal", "bf709795972479081fef367f4056ba89f66486a6c7c26d8aed1f1a3276ec6f3a"),
    ("wpolish", "/usr/share/dict/polish", "e9d92b97896378f7907ee9b77e7ef3c26da4fc596bdf9de0262520c3c471f2b1"),
]

# first onsets may be clusters; later ones are single consonants or a soft pair, so names
# stay easy to say: Ko-ra-lin, Bri-se-ta, Mo-lu-ven
FIRST_ONSETS = ["b", "br", "d", "dr", "f", "fl", "fr", "g", "gl", "gr", "h", "k", "kr", "l", "m",
                "n", "p", "pl", "pr", "r", "s", "sk", "sl", "sn", "st", "t", "tr", "v", "w", "z",
                "sh", "th", "ch", "b", "d", "k", "l", "m", "n", "p", "r", "s", "t", "v"]
ONSETS = ["b", "d", "f", "g", "k", "l", "m", "n", "p", "r", "s", "t", "v", "z", "sh", "th", "ch",
          "l", "n", "r", "r", "l", "m", "v"]
NUCLEI = ["a", "e", "i", "o", "u", "a", "e", "i", "o", "a", "o", "i", "ai", "ou", "ia", "ea"]
CODAS = ["", "", "", "", "", "", "n", "r", "l", "m", "s"]
FINALS = ["", "", "", "n", "r", "l", "s", "x", "th", "sh", "k", "m"]
VOWELS = set("aeiouy")


def fold(word):
    """Lower case without accents: 'Vénus' -> 'venus'."""
    w = unicodedata.normalize("NFKD", word.strip().lower())
    return "".join(ch for ch in w if not unicodedata.combining(ch))


def dictionary():
    words = set()
    for package, path, digest in WORD_LISTS:
        if not os.path.exists(path):
            raise SystemExit(f"{path} is missing: install the Debian package {package}")
        with open(path, "rb") as f:
            data = f.read()
        if hashlib.sha256(data).hexdigest() != digest:
            raise SystemExit(f"{path} differs from the list the names were made with ({package})")
        for line in data.split(b"\n"):
            line = line.split(b"/")[0].strip()
            if not 4 <= len(line) <= 24:
                continue
            w = line.lower().decode() if line.isascii() else fold(line.decode("utf-8", "ignore"))
            if len(w) <= 10:
                words.add(w)
    return words


def blocked():
    """(substrings that may appear nowhere in a name, names a name may not echo)."""
    inside, echo = [], []
    with open(os.path.join(HERE, "blocked.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            kind, word = line.split(None, 1)
            (inside if kind == "inside" else echo).append(fold(word))
    return inside, echo


def _deletes(w):
    return {w[:i] + w[i + 1:] for i in range(len(w))}


class NearIndex:
    """Finds words within one edit of any word added, through their one-letter deletions."""

    def __init__(self):
        self.words = set()
        self.keys = {}

    def add(self, w):
        self.words.add(w)
        for d in _deletes(w):
            self.keys.setdefault(d, set()).add(w)

    def near(self, w):
        if w in self.words or w in self.keys:  # equal, or w is one deletion of a word
            return True
        return any(d in self.words or d in self.keys for d in _deletes(w))


def syllables(w):
    """Vowel groups: the syllable count of an invented name."""
    n, prev = 0, False
    for ch in w:
        v = ch in VOWELS
        if v and not prev:
            n += 1
        prev = v
    return n


def well_formed(w):
    if not 4 <= len(w) <= 10 or not 2 <= syllables(w) <= 4:
        return False
    run_v = run_c = 0
    for ch in w:
        if ch in VOWELS:
            run_v, run_c = run_v + 1, 0
        else:
            run_v, run_c = 0, run_c + 1
        if run_v > 2 or run_c > 2:
            return False
    return not any(w[i] == w[i + 1] and w[i] in VOWELS for i in range(len(w) - 1))


def _one(rng):
    n = int(rng.choice([2, 2, 2, 2, 3, 3, 3, 4]))
    out = FIRST_ONSETS[rng.integers(len(FIRST_ONSETS))]
    for k in range(n):
        if k:
            out += ONSETS[rng.integers(len(ONSETS))]
        out += NUCLEI[rng.integers(len(NUCLEI))]
        if k + 1 < n:
            out += CODAS[rng.integers(len(CODAS))]
    return out + FINALS[rng.integers(len(FINALS))]


def acceptable(w, words, inside, echo, echo_index):
    return (well_formed(w) and w not in words and not any(b in w for b in inside)
            and not echo_index.near(w) and not any(e in w for e in echo if len(e) >= 5))


def invent(n, seed, reserved=("frillo",)):
    """n names; the reserved ones come first, in order, and are checked like the rest."""
    rng = np.random.default_rng(seed)
    words = dictionary()
    inside, echo = blocked()
    echo_index = NearIndex()
    for e in echo:
        echo_index.add(e)
    taken = NearIndex()
    out = []
    for w in reserved:
        if not acceptable(w, words, inside, echo, echo_index) or taken.near(w):
            raise SystemExit(f"reserved name {w} fails the name rules")
        taken.add(w)
        out.append(w.capitalize())
    while len(out) < n:
        w = _one(rng)
        if taken.near(w) or not acceptable(w, words, inside, echo, echo_index):
            continue
        taken.add(w)
        out.append(w.capitalize())
    return out

