#!/usr/bin/env python3
"""Writes the package's copyright file in Debian's machine-readable format from LICENSE (the
code's licence; the Apache License 2.0 is referred to in Debian's common licences) and
CREDITS.md (the artwork the shape library derives from).

    make-copyright.py LICENSE CREDITS.md OUT

Each "## " section of CREDITS.md names its source, authors and licence ("- Authors:",
"- Licence:", with a quoted licence text where there is one). A licence this script does not
know stops it, so a new source cannot slip into the package with a wrong licence."""
import re
import sys

# Licence line of CREDITS.md -> short name in the copyright file.
KNOWN_LICENCES = [
    (r"\(CC BY 3\.0\)", "CC-BY-3.0"),
    (r"\(CC BY 4\.0\)", "CC-BY-4.0"),
    (r"^MIT\b", "Expat"),
    (r"^Apache License 2\.0", "Apache-2.0"),
    (r"Public Domain Dedication", "CC-PDDC"),
    (r"Creative Commons Attribution 4\.0", "CC-BY-4.0"),
    (r"Fonts are free for any use", "Aegyptus-Symbola"),
]
LIBRARY_FILES = "usr/share/umbrascope/vyrn-meta.json usr/share/umbrascope/vyrn.bin"


def field_text(text):
    """Text as the body of a copyright-file field: every line indented, blank lines as '.'."""
    lines = text.strip("\n").split("\n")
    return "\n".join(" " + line.rstrip() if line.strip() else " ." for line in lines)


def sections(credits):
    """(title, fields, quoted licence text) for every '### ' artwork set of the '## The artwork'
    section. A '- Copyright …' line counts as the set's author."""
    artwork = re.split(r"^## ", credits, flags=re.M)
    artwork = next((b for b in artwork if b.startswith("The artwork")), "")
    out = []
    for block in re.split(r"^### ", artwork, flags=re.M)[1:]:
        title, _, body = block.partition("\n")
        fields, key = {}, None
        quoted = []
        for line in body.split("\n"):
            m = re.match(r"- (\w+): (.*)", line) or re.match(r"- (Copyright)\b(.*)", line)
            if m:
                key = m.group(1)
                fields[key] = m.group(2).strip()
            elif line.lstrip().startswith(">"):
                quoted.append(re.sub(r"^\s*> ?", "", line))
                key = None
            elif key and line.startswith("  ") and line.strip():
                fields[key] += " " + line.strip()
            else:
                key = None
        out.append((title.strip(), fields, "\n".join(quoted)))
    if not out:
        sys.exit("make-copyright.py: CREDITS.md has no artwork sets under '## The artwork'")
    return out


def short_name(licence, title):
    for pattern, name in KNOWN_LICENCES:
        if re.search(pattern, licence):
            return name
    sys.exit(f"make-copyright.py: unknown licence in CREDITS.md section '{title}': {licence}")


def apache_body(licence_text):
    """Debian ships the Apache License 2.0 in /usr/share/common-licenses and asks packages to
    point there rather than repeat it; a LICENSE that is anything else is copied whole."""
    words = licence_text.split()
    if (" ".join(words[:6]) == "Apache License Version 2.0, January 2004"
            and "END OF TERMS AND CONDITIONS" in " ".join(words)):
        return ("Licensed under the Apache License, Version 2.0 (the \"License\"); you may not use\n"
                "this software except in compliance with the License.\n\n"
                "On Debian systems, the complete text of the Apache License, Version 2.0 can be\n"
                "found in \"/usr/share/common-licenses/Apache-2.0\".")
    return licence_text


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    licence_text = open(sys.argv[1], encoding="utf-8").read()
    credits = open(sys.argv[2], encoding="utf-8").read()

    holders, names, bodies = [], [], {}
    for title, fields, quoted in sections(credits):
        licence = fields.get("Licence")
        authors = fields.get("Authors") or fields.get("Author") or fields.get("Copyright")
        if not authors and re.search(r"public domain", licence or "", re.I):
            authors = "its contributors, who dedicated it to the public domain"
        if not licence or not authors:
            sys.exit(f"make-copyright.py: CREDITS.md section '{title}' lacks an author or a licence")
        name = short_name(licence, title)
        holders.append(f"{authors} ({title})")
        if name not in names:
            names.append(name)
        if name != "Apache-2.0" and name not in bodies:
            bodies[name] = licence + ("\n\n" + quoted if quoted else "")

    out = [
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
        "Upstream-Name: Umbrascope",
        "",
        "Files: *",
        "Copyright: The Umbrascope developers",
        "License: Apache-2.0",
        "",
        f"Files: {LIBRARY_FILES}",
        "Copyright: The Umbrascope developers (outlines, variants, names and colours)",
        field_text("\n".join(holders)),
        "License: " + " and ".join(names),
        "Comment: The creature outlines derive from the artwork credited below; this is",
        " CREDITS.md, which is also installed beside the library.",
        " .",
        field_text(credits),
        "",
        "License: Apache-2.0",
        field_text(apache_body(licence_text)),
    ]
    for name, body in bodies.items():
        out += ["", f"License: {name}", field_text(body)]
    with open(sys.argv[3], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
