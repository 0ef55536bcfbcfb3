#!/usr/bin/env python3
"""A book of N pages, each showing "Page k" in Helvetica, under a balanced
page tree of ten kids per node: the input of the impose benchmarks and of
the bundled example. The other benchmark scripts build their books with
page_tree() and write_pdf().

Usage: bench/make_book.py PAGES OUT.pdf [WIDTH HEIGHT] [--fanout N|flat]
           [--text CONTENT] [--page-keys KEYS]
CONTENT is the page's content stream with {n} for its number; KEYS are
added to every page dictionary.
"""
import argparse


def page_tree(objs, counter, node, parent, first, n, fanout, text, page_keys, root_keys):
    """The pages first + 1 .. first + n under `node`, at most `fanout` kids
    a node; object numbers come from counter[0] up."""

    def new():
        counter[0] += 1
        return counter[0]

    kids = []
    if n <= fanout:
        for i in range(n):
            content, page = new(), new()
            body = text.format(n=first + i + 1)
            objs[content] = f"<< /Length {len(body)} >>\nstream\n{body}\nendstream"
            objs[page] = f"<< /Type /Page /Parent {node} 0 R /Contents {content} 0 R{page_keys} >>"
            kids.append(page)
    else:
        per = fanout
        while per * fanout < n:
            per *= fanout
        for start in range(0, n, per):
            kid = new()
            page_tree(objs, counter, kid, node, first + start, min(per, n - start), fanout, text,
                      page_keys, root_keys)
            kids.append(kid)
    extra = "" if parent else root_keys
    par = f" /Parent {parent} 0 R" if parent else ""
    objs[node] = (f"<< /Type /Pages /Count {n} /Kids [{' '.join(f'{k} 0 R' for k in kids)}]"
                  f"{par}{extra} >>")


def write_pdf(objs, path):
    """Objects (text or bytes) by number as a PDF 1.4 file with a classic
    cross-reference table; missing numbers are free entries."""
    out = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for n in sorted(objs):
        offsets[n] = len(out)
        body = objs[n] if isinstance(objs[n], bytes) else objs[n].encode()
        out += f"{n} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    size = max(objs) + 1
    out += f"xref\n0 {size}\n0000000000 65535 f\r\n".encode()
    for n in range(1, size):
        out += (f"{offsets[n]:010d} 00000 n\r\n" if n in offsets
                else "0000000000 65535 f\r\n").encode()
    out += f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as f:
        f.write(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pages", type=int)
    parser.add_argument("path")
    parser.add_argument("size", nargs="*", default=["420", "595"])
    parser.add_argument("--fanout", default="10")
    parser.add_argument("--text", default="BT /F1 48 Tf 72 300 Td (Page {n}) Tj ET")
    parser.add_argument("--page-keys", default="")
    args = parser.parse_args()
    width, height = args.size if len(args.size) == 2 else ("420", "595")
    fanout = args.pages if args.fanout == "flat" else int(args.fanout)
    objs = {1: "<< /Type /Catalog /Pages 2 0 R >>",
            3: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    root_keys = f" /MediaBox [0 0 {width} {height}] /Resources << /Font << /F1 3 0 R >> >>"
    page_tree(objs, [3], 2, 0, 0, args.pages, fanout, args.text, args.page_keys, root_keys)
    write_pdf(objs, args.path)


if __name__ == "__main__":
    main()
