#!/usr/bin/env python3
"""Checks the layering of src/: a folder includes only from the folders below it, the core
includes no toolkit header, and the shape library sees only the settings model.

Usage: check-layers.py [SRC]   (default: the src folder beside this script)
Prints every include that breaks a rule and exits 1, or exits 0 when there is none.
"""
import pathlib
import re
import sys

# Lower numbers are lower layers. A folder may include its own headers and those of folders
# with a smaller number; folders of equal number do not know each other.
LAYERS = {
    "platform": 0,
    "settings": 1,
    "install": 1,
    "shapes": 2,
    "engine": 3,
    "render": 4,
    "preview": 5,
    "cli": 6,
    "saver": 6,
    "idle": 6,
    "ui": 6,
    "app": 7,
}

# Plain C++ only: these build without the toolkit (the core-only configuration).
CORE = {"platform", "settings", "install", "shapes", "engine"}
# Qt-bound parts inside a core folder.
CORE_EXCEPTIONS = ("platform/qt/", "platform/Mac")

# The settings model; everything else in settings/ is persistence.
SETTINGS_MODEL = {"settings/VyrnSettings.h", "settings/EnumTraits.h", "settings/JsonFields.h",
                  "settings/VyrnPlaybackState.h"}
MODEL_ONLY = {"shapes"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
TOOLKIT = re.compile(r"^(Q[A-Za-z]*|Qt[A-Za-z]*/.*)$")


def check(src: pathlib.Path) -> list[str]:
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".mm") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        folder = rel.split("/")[0]
        if folder not in LAYERS:
            if "/" in rel:
                faults.append(f"{rel}: the folder {folder}/ has no place in the layer list")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        core = folder in CORE and not rel.startswith(CORE_EXCEPTIONS)
        for m in INCLUDE.finditer(text):
            kind, name = m.groups()
            line = text.count("\n", 0, m.start()) + 1
            where = f"{rel}:{line}"
            if kind == "<":
                if core and TOOLKIT.match(name):
                    faults.append(f"{where}: the core includes the toolkit header <{name}>")
                continue
            target = name.split("/")[0]
            if "/" not in name or target not in LAYERS or target == folder:
                continue
            if core and name.startswith(CORE_EXCEPTIONS):
                faults.append(f'{where}: the core includes the toolkit part "{name}"')
            elif LAYERS[target] >= LAYERS[folder]:
                faults.append(f'{where}: {folder}/ (layer {LAYERS[folder]}) includes "{name}" '
                              f"from {target}/ (layer {LAYERS[target]})")
            elif folder in MODEL_ONLY and target == "settings" and name not in SETTINGS_MODEL:
                faults.append(f'{where}: {folder}/ may see only the settings model, not "{name}"')
    return faults


def main() -> int:
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    faults = check(src)
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) break the layering", file=sys.stderr)
        return 1
    print(f"layering holds in {src}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
