#!/usr/bin/env bash
# The page walk with every page's boxes, next to `qpdf --show-pages`, on
# generated flat and nested page trees of 2,000 and 10,000 pages. Prints
# the time of each, their ratio and the peak memory of each.
# Usage: bench/page_walk_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours="$build/bench/page_walk_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A page tree of `pages` pages, `fanout` kids per node ("flat": all under
# the root), each page with its own small content stream and boxes
# inherited from the root.
generate() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
pages, fanout, path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
fanout = pages if fanout == "flat" else int(fanout)
objs = {}
counter = [3]
def new():
    counter[0] += 1
    return counter[0]
def build(node, parent, first, n):
    kids = []
    if n <= fanout:
        for i in range(n):
            content, page = new(), new()
            text = f"BT /F1 24 Tf 72 400 Td (Page {first + i + 1}) Tj ET"
            objs[content] = f"<< /Length {len(text)} >>\nstream\n{text}\nendstream"
            objs[page] = (f"<< /Type /Page /Parent {node} 0 R /Contents {content} 0 R "
                          f"/TrimBox [10 10 602 782] >>")
            kids.append(page)
    else:
        per = fanout
        while per * fanout < n:
            per *= fanout
        for start in range(0, n, per):
            kid = new()
            build(kid, node, first + start, min(per, n - start))
            kids.append(kid)
    extra = "" if parent else " /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>"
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
    out += (f"{offsets[n]:010d} 00000 n\r\n" if n in offsets else "0000000000 65535 f\r\n").encode()
out += f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
open(path, "wb").write(out)
PY
}

source bench/timing.sh

printf "%-12s %7s %10s %10s %7s %10s %10s\n" tree pages "ours ms" "qpdf ms" ratio "ours KiB" "qpdf KiB"
declare -A ours_time
for shape in flat 10; do
  for pages in 2000 10000; do
    file="$work/$shape-$pages.pdf"
    generate "$pages" "$shape" "$file"
    read -r ot om < <(measure "$ours" "$file")
    read -r qt qm < <(measure qpdf --show-pages "$file")
    ours_time[$shape-$pages]=$ot
    ratio=$(awk -v a="$ot" -v b="$qt" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    label=$([ "$shape" = flat ] && echo flat || echo "nested/$shape")
    printf "%-12s %7s %10s %10s %7s %10s %10s\n" "$label" "$pages" "$ot" "$qt" "$ratio" "$om" "$qm"
  done
done
for shape in flat 10; do
  awk -v a="${ours_time[$shape-2000]}" -v b="${ours_time[$shape-10000]}" -v s="$shape" \
    'BEGIN { printf "growth %s 2,000 -> 10,000 pages: %.1fx (linear is 5x)\n", s, (a > 0 ? b / a : 0) }'
done
