#!/usr/bin/env python3
"""plist_dump.py IN OUT: reads a property list with plistlib and writes it as JSON, so tests can
check what another implementation makes of a file. Data becomes {"$data": hex} (plus "$plist"
when the bytes are themselves a property list), dates {"$date": seconds since 1970, UTC}.
The top level is {"format": "binary" | "xml", "root": ...}."""
import datetime
import json
import plistlib
import sys

EPOCH = datetime.datetime(1970, 1, 1)


def convert(value):
    if isinstance(value, dict):
        return {k: convert(v) for k, v in value.items()}
    if isinstance(value, list):
        return [convert(v) for v in value]
    if isinstance(value, (bytes, bytearray)):
        out = {"$data": bytes(value).hex()}
        try:
            out["$plist"] = convert(plistlib.loads(bytes(value)))
        except Exception:
            pass
        return out
    if isinstance(value, datetime.datetime):
        if value.tzinfo is not None:
            value = value.astimezone(datetime.timezone.utc).replace(tzinfo=None)
        return {"$date": (value - EPOCH).total_seconds()}
    return value


def main():
    raw = open(sys.argv[1], "rb").read()
    fmt = "binary" if raw.startswith(b"bplist00") else "xml"
    doc = {"format": fmt, "root": convert(plistlib.loads(raw))}
    with open(sys.argv[2], "w") as f:
        json.dump(doc, f)


main()
