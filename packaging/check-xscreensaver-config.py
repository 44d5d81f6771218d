#!/usr/bin/env python3
"""check-xscreensaver-config.py CONFIG.xml [--program PATH]

Checks a hack's settings description the way XScreenSaver's settings program reads it: a
well-formed document whose root <screensaver> is named after the file and labelled; only the
tags and attributes that program knows (it warns about the others and drops them); sliders
and spin buttons with a numeric range holding their default; at most one choice of a <select>
without arg-set; a description. With --program, every switch the page can put on the command
line is run through the program, which must accept it (it is given -help as well, so it
exits at once). Prints what it checked; exits 1 on the first fault."""
import argparse
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

# Attributes each tag may carry, after the settings program's parser (demo-Gtk).
ATTRIBUTES = {
    "command": {"arg"},
    "number": {"id", "type", "arg", "_label", "_low-label", "_high-label", "low", "high", "default", "convert"},
    "boolean": {"id", "_label", "arg-set", "arg-unset"},
    "select": {"id"},
    "option": {"id", "_label", "arg-set"},
    "string": {"id", "_label", "arg"},
    "file": {"id", "_label", "arg"},
    "hgroup": set(),
    "vgroup": set(),
    "xscreensaver-text": set(),
    "xscreensaver-image": set(),
    "xscreensaver-updater": set(),
    "video": {"href"},
    "_description": set(),
}
CONTAINERS = {"hgroup", "vgroup"}


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def number(element, key):
    try:
        return float(element.get(key))
    except (TypeError, ValueError):
        fail(f'<number id="{element.get("id")}"> needs a numeric {key}')


def walk(parent, switches):
    for element in parent:
        tag = element.tag
        if tag not in ATTRIBUTES:
            fail(f"unknown tag <{tag}>: the settings program ignores it")
        extra = set(element.attrib) - ATTRIBUTES[tag]
        if extra:
            fail(f"<{tag}> has attributes the settings program rejects: {sorted(extra)}")
        if tag in CONTAINERS:
            walk(element, switches)
        elif tag == "command":
            switches.append(element.get("arg", "").split())
        elif tag == "number":
            if element.get("type") not in ("slider", "spinbutton"):
                fail(f'<number id="{element.get("id")}"> must be a slider or a spinbutton')
            low, high, default = (number(element, k) for k in ("low", "high", "default"))
            if not low <= default <= high:
                fail(f'<number id="{element.get("id")}">: default {default} outside {low}..{high}')
            arg = element.get("arg", "")
            if "%" not in arg:
                fail(f'<number id="{element.get("id")}">: arg must hold % for the value')
            switches.append(arg.replace("%", element.get("default")).split())
        elif tag == "boolean":
            if not element.get("arg-set") and not element.get("arg-unset"):
                fail(f'<boolean id="{element.get("id")}"> needs arg-set or arg-unset')
            for key in ("arg-set", "arg-unset"):
                if element.get(key):
                    switches.append(element.get(key).split())
        elif tag == "select":
            options = list(element)
            if any(o.tag != "option" for o in options):
                fail(f'<select id="{element.get("id")}"> may hold only <option>s')
            if sum(1 for o in options if not o.get("arg-set")) > 1:
                fail(f'<select id="{element.get("id")}">: more than one option without arg-set')
            for o in options:
                extra = set(o.attrib) - ATTRIBUTES["option"]
                if extra:
                    fail(f"<option> has attributes the settings program rejects: {sorted(extra)}")
                if o.get("arg-set"):
                    switches.append(o.get("arg-set").split())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("config")
    ap.add_argument("--program")
    a = ap.parse_args()

    try:
        root = ET.parse(a.config).getroot()
    except ET.ParseError as e:
        fail(f"{a.config} is not well-formed XML: {e}")
    if root.tag != "screensaver":
        fail("the root element must be <screensaver>")
    name = os.path.splitext(os.path.basename(a.config))[0]
    if root.get("name") != name:
        fail(f'<screensaver name="{root.get("name")}"> must match the file name "{name}": '
             "the settings program finds the page by the program's name")
    if not (root.get("_label") or "").strip():
        fail("<screensaver> needs a _label, the name shown in the list")
    switches = []
    walk(root, switches)
    description = root.find("_description")
    if description is None or not (description.text or "").strip():
        fail('no <_description>: the settings program would show "No description available."')
    print(f'ok: {a.config}: "{root.get("_label")}", {len(list(root))} elements, '
          f"{len(description.text.strip().split())} words of description")

    if a.program:
        for args in switches:
            run = subprocess.run([a.program, *args, "-help"], capture_output=True, text=True, timeout=30)
            if run.returncode != 0:
                fail(f"{a.program} rejects {' '.join(args)}: {run.stderr.strip()}")
            print(f"ok: {os.path.basename(a.program)} accepts {' '.join(args)}")


if __name__ == "__main__":
    main()
