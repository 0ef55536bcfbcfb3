#!/usr/bin/env python3
"""Where the bytes of a written PDF go: the objects written outside object
streams (bytes in the file) and those packed into object streams (decoded
bytes), summed by kind (/Type and /Subtype, or the kind of value). Compares
two outputs of one input side by side, e.g. a booklet and a grid.

Usage: bench/output_bytes.py OUT.pdf [OTHER.pdf ...]
Reads files as this program writes them (objects one after another, object
streams compressed with Flate); a file of another writer may be read only
in part.
"""
import collections
import re
import sys
import zlib


def kind(body):
    t = re.search(rb"/Type\s*/(\w+)", body)
    s = re.search(rb"/Subtype\s*/(\w+)", body)
    k = (t.group(1).decode() if t else "-") + "/" + (s.group(1).decode() if s else "-")
    if re.search(rb">>\s*stream\r?\n", body):
        return k + " stream"
    if k == "-/-":
        if re.match(rb"\s*\[", body):
            return "array"
        if re.match(rb"\s*<<", body):
            return "dictionary"
        return "other"
    return k


def tally(path):
    data = open(path, "rb").read()
    direct, packed = collections.Counter(), collections.Counter()
    counts = collections.Counter()
    for m in re.finditer(rb"\d+ \d+ obj\s*(.*?)endobj", data, re.S):
        body = m.group(1)
        k = kind(body)
        direct[k] += len(m.group(0))
        counts["direct " + k] += 1
        if k != "ObjStm/- stream":
            continue
        first = int(re.search(rb"/First (\d+)", body).group(1))
        raw = body[body.index(b"stream") + 6:].lstrip(b"\r\n")
        decoded = zlib.decompressobj().decompress(raw)
        offsets = [int(v) for v in decoded[:first].split()][1::2]
        for i, at in enumerate(offsets):
            end = offsets[i + 1] if i + 1 < len(offsets) else len(decoded) - first
            member = kind(decoded[first + at:first + end])
            packed[member] += end - at
            counts["packed " + member] += 1
    return len(data), direct, packed, counts


for path in sys.argv[1:]:
    size, direct, packed, counts = tally(path)
    print(f"{path}: {size} bytes")
    for label, table in (("outside object streams", direct), ("packed (decoded)", packed)):
        print(f"  {label}:")
        for k, v in table.most_common():
            where = "direct " if table is direct else "packed "
            print(f"    {k:32s} {counts[where + k]:7d} objects {v:10d} bytes")
