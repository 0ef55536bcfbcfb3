#!/usr/bin/env python3
"""A book of N pages, each showing "Page k" in Helvetica, under a balanced
page tree of ten kids per node: the input of the impose benchmarks and of
the bundled example.

Usage: bench/make_book.py PAGES OUT.pdf [WIDTH HEIGHT]
"""
import sys

pages = int(sys.argv[1])
path = sys.argv[2]
width, height = (sys.argv[3], sys.argv[4]) if len(sys.argv) > 4 else ("420", "595")
objs = {}
counter = [3]


def new():
    counter[0] += 1
    return counter[0]


def build(node, parent, first, n):
    kids = []
    if n <= 10:
        for i in range(n):
            content, page = new(), new()
            text = f"BT /F1 48 Tf 72 300 Td (Page {first + i + 1}) Tj ET"
            objs[content] = f"<< /Length {len(text)} >>\nstream\n{text}\nendstream"
            objs[page] = f"<< /Type /Page /Parent {node} 0 R /Contents {content} 0 R >>"
            kids.append(page)
    else:
        per = 10
        while per * 10 < n:
            per *= 10
        for start in range(0, n, per):
            kid = new()
            build(kid, node, first + start, min(per, n - start))
            kids.append(kid)
    extra = ("" if parent else
             f" /MediaBox [0 0 {width} {height}] /Resources << /Font << /F1 3 0 R >> >>")
    par = f" /Parent {parent} 0 R" if parent else ""
    objs[node] = (f"<< /Type /Pages /Count {n} /Kids [{' '.join(f'{k} 0 R' for k in kids)}]"
                  f"{par}{extra} >>")


objs[1] = "<< /Type /Catalog /Pages 2 0 R >>"
objs[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
build(2, 0, 0, pages)
out = bytearray(b"%PDF-1.4\n")
offsets = {}
for n in sorted(objs):
    offsets[n] = len(out)
    out += f"{n} 0 obj\n{objs[n]}\nendobj\n".encode()
xref = len(out)
size = max(objs) + 1
out += f"xref\n0 {size}\n0000000000 65535 f\r\n".encode()
for n in range(1, size):
    out += f"{offsets[n]:010d} 00000 n\r\n".encode()
out += f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
open(path, "wb").write(out)
