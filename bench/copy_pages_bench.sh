#!/usr/bin/env bash
# Copying every page of a book into a new document, and importing every
# page as a Form XObject (each placed alone on a sheet), next to
# `mutool merge -o out in` and `qpdf --empty --pages in 1-z -- out`, on
# generated books of 2,000 and 10,000 pages that share one font and one
# image and link each page to the next. Prints the best time of three runs,
# the peak memory and the output size of each, the ratios to the faster
# peer and to the input size, and the growth from 2,000 to 10,000 pages.
# Usage: bench/copy_pages_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours="$build/bench/copy_pages_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

generate() {
  python3 - "$1" "$2" <<'PY'
import sys, zlib
sys.path.insert(0, "bench")
from make_book import write_pdf
pages, path = int(sys.argv[1]), sys.argv[2]
objs = {}
counter = [4]
def new():
    counter[0] += 1
    return counter[0]
objs[1] = "<< /Type /Catalog /Pages 2 0 R >>"
objs[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
pixels = zlib.compress(bytes((x * 7 + y * 13) % 256 for y in range(128) for x in range(128 * 3)))
objs[4] = (b"<< /Type /XObject /Subtype /Image /Width 128 /Height 128 /ColorSpace /DeviceRGB "
           b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n" % len(pixels)) + pixels + b"\nendstream"
page_ids = [new() for _ in range(pages)]
for i, page in enumerate(page_ids):
    content, link = new(), new()
    text = f"BT /F1 24 Tf 72 700 Td (Page {i + 1}) Tj ET q 128 0 0 128 72 400 cm /Im1 Do Q"
    objs[content] = f"<< /Length {len(text)} >>\nstream\n{text}\nendstream"
    target = page_ids[(i + 1) % pages]
    objs[link] = (f"<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [72 700 200 730] "
                  f"/P {page} 0 R /Dest [{target} 0 R /Fit] >>")
    objs[page] = (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {content} 0 R "
                  f"/Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >> >> "
                  f"/Annots [{link} 0 R] >>")
objs[2] = f"<< /Type /Pages /Count {pages} /Kids [{' '.join(f'{p} 0 R' for p in page_ids)}] >>"
write_pdf(objs, path)
PY
}

source bench/timing.sh
RUNS=${RUNS:-3}

printf "%-8s %6s %-14s %9s %9s %10s %8s %8s\n" what pages tool "ms" "KiB" "out bytes" "vs fast" "vs in"
declare -A t
for pages in 2000 10000; do
  in="$work/book-$pages.pdf"
  generate "$pages" "$in"
  insize=$(stat -c %s "$in")
  read -r mt mm < <(measure mutool merge -o "$work/mutool.pdf" "$in")
  read -r qt qm < <(measure qpdf --empty --pages "$in" 1-z -- "$work/qpdf.pdf")
  fast=$(awk -v a="$mt" -v b="$qt" 'BEGIN { print (a < b ? a : b) }')
  row() {
    printf "%-8s %6s %-14s %9s %9s %10s %8s %8s\n" "$1" "$pages" "$2" "$3" "$4" "$5" \
      "$(awk -v a="$3" -v b="$fast" 'BEGIN { printf "%.2f", a / b }')" \
      "$(awk -v a="$5" -v b="$insize" 'BEGIN { printf "%.2f", a / b }')"
  }
  row copy "mutool merge" "$mt" "$mm" "$(stat -c %s "$work/mutool.pdf")"
  row copy "qpdf --pages" "$qt" "$qm" "$(stat -c %s "$work/qpdf.pdf")"
  for mode in copy import; do
    # Our program never writes over an existing file: each run removes it first.
    read -r ot om < <(measure sh -c 'rm -f "$3"; exec "$0" "$1" "$2" "$3"' \
      "$ours" "$mode" "$in" "$work/ours-$mode.pdf")
    t[$mode-$pages]=$ot
    qpdf --check "$work/ours-$mode.pdf" >/dev/null 2>&1 || echo "qpdf --check complains about ours ($mode, $pages pages)"
    row "$mode" ours "$ot" "$om" "$(stat -c %s "$work/ours-$mode.pdf")"
  done
  t[mutool-$pages]=$mt
done
for k in copy import mutool; do
  awk -v a="${t[$k-2000]}" -v b="${t[$k-10000]}" -v s="$k" \
    'BEGIN { printf "growth %-6s 2,000 -> 10,000 pages: %.1fx (linear is 5x)\n", s, (a > 0 ? b / a : 0) }'
done
