#!/usr/bin/env python3
"""Writes the package's Debian changelog from the releases in the AppStream metainfo, so the
release notes are kept in one place.

    make-changelog.py METAINFO PACKAGE REVISION MAINTAINER OUT

OUT is written compressed (gzip, without a timestamp, so the same input gives the same bytes)."""
import datetime
import gzip
import sys
import textwrap
import xml.etree.ElementTree as ET


def entries(release):
    """The release's notes as changelog items: one per paragraph or list item."""
    description = release.find("description")
    if description is None:
        return ["New upstream release."]
    items = []
    for element in description.iter():
        if element.tag in ("p", "li") and (element.text or "").strip():
            items.append(" ".join(element.text.split()))
    return items or ["New upstream release."]


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    metainfo, package, revision, maintainer, out = sys.argv[1:]
    releases = ET.parse(metainfo).getroot().findall("releases/release")
    if not releases:
        sys.exit(f"make-changelog.py: {metainfo} lists no release")
    blocks = []
    for release in releases:
        version = release.get("version")
        date = datetime.datetime.strptime(release.get("date"), "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
        lines = [f"{package} ({version}-{revision}) unstable; urgency=medium", ""]
        for item in entries(release):
            lines += textwrap.wrap(item, width=78, initial_indent="  * ", subsequent_indent="    ")
        lines += ["", f" -- {maintainer}  {date.strftime('%a, %d %b %Y %H:%M:%S +0000')}"]
        blocks.append("\n".join(lines) + "\n")
    with open(out, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as f:
        f.write("\n".join(blocks).encode("utf-8"))


if __name__ == "__main__":
    main()
