#!/usr/bin/env bash
# ColorBar, CutterMarks and HeaderFooter over every page of generated books
# of 2,000 and 10,000 pages, each run through `tavelkin impose`, next to
# `qpdf --overlay` stamping a one-page PDF onto every page of the same book
# (the nearest outside tool that decorates every page). Prints the best
# time of three runs and the peak memory of each, the ratio to the peer,
# and the growth from 2,000 to 10,000 pages (linear is 5x).
# Usage: bench/marks_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tavelkin="$build/cli/src/tavelkin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

generate() {
  python3 - "$1" "$2" <<'PY'
import sys
pages, path = int(sys.argv[1]), sys.argv[2]
objs = {1: "<< /Type /Catalog /Pages 2 0 R >>",
        3: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
page_ids = list(range(4, 4 + 2 * pages, 2))
for i, page in enumerate(page_ids):
    text = f"BT /F1 24 Tf 72 700 Td (Page {i + 1}) Tj ET 0.2 0.4 0.8 rg 72 72 468 560 re f"
    objs[page + 1] = f"<< /Length {len(text)} >>\nstream\n{text}\nendstream"
    objs[page] = (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /TrimBox [18 18 594 774] "
                  f"/Contents {page + 1} 0 R /Resources << /Font << /F1 3 0 R >> >> >>")
objs[2] = f"<< /Type /Pages /Count {pages} /Kids [{' '.join(f'{p} 0 R' for p in page_ids)}] >>"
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
PY
}

cat > "$work/colorbar.json" <<'JSON'
[{"kind": "ColorBar", "pageRange": "", "cmyk": true, "spot": true, "location": "bottom",
  "width": 10.0, "longMargin": 4.0, "shortMargin": 20.0, "fullToneRectangles": true,
  "halfToneRectangles": true, "fullHalfToneTriangles": true, "crossHairs": true,
  "hexagons": true, "starBursts": true, "repeat": true}]
JSON
cat > "$work/cuttermarks.json" <<'JSON'
[{"kind": "CutterMarks", "shape": "circle", "size": 8.0, "margin": 4.0,
  "locations": "cornersAndEdges", "spacing": 150.0, "layer": "Regmarks", "pageRange": "",
  "keyMarkLocation": "westNorthWest", "keyMarkDistance": 40.0, "dielines": true,
  "dielinesColor": "#FF00ff", "dielinesLayer": "Die", "side": "inside", "box": "trim"}]
JSON
cat > "$work/headerfooter.json" <<'JSON'
[{"kind": "HeaderFooter", "text": "[file-name] page [page-number:000] of [page-count]",
  "fontName": "Helvetica", "fontSizeInPoints": 9.0, "row": "bottom", "column": "right",
  "alternateSides": true, "margins": 12.0}]
JSON
python3 - "$work/stamp.pdf" <<'PY'
import sys
text = "BT /F1 9 Tf 480 20 Td (page stamp) Tj ET"
objs = {1: "<< /Type /Catalog /Pages 2 0 R >>", 2: "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> >>",
        4: f"<< /Length {len(text)} >>\nstream\n{text}\nendstream",
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
out = bytearray(b"%PDF-1.4\n"); offsets = {}
for n in sorted(objs):
    offsets[n] = len(out); out += f"{n} 0 obj\n{objs[n]}\nendobj\n".encode()
xref = len(out)
out += b"xref\n0 6\n0000000000 65535 f\r\n" + b"".join(f"{offsets[n]:010d} 00000 n\r\n".encode() for n in range(1, 6))
out += f"trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
open(sys.argv[1], "wb").write(out)
PY

source bench/timing.sh
RUNS=${RUNS:-3}
printf "%-14s %6s %9s %9s %8s\n" step pages "ms" "KiB" "vs peer"
declare -A t
for pages in 2000 10000; do
  in="$work/book-$pages.pdf"
  generate "$pages" "$in"
  read -r pt pm < <(measure qpdf "$in" --overlay "$work/stamp.pdf" --repeat=1 -- "$work/peer.pdf")
  printf "%-14s %6s %9s %9s %8s\n" "qpdf --overlay" "$pages" "$pt" "$pm" "1.00"
  for step in colorbar cuttermarks headerfooter; do
    out="$work/out-$step.pdf"
    read -r ot om < <(measure sh -c 'rm -f "$3"; exec "$0" impose -j "$1" -o "$3" "$2"' \
      "$tavelkin" "$work/$step.json" "$in" "$out")
    t[$step-$pages]=$ot
    qpdf --check "$out" >/dev/null 2>&1 || echo "qpdf --check complains about $step ($pages pages)"
    printf "%-14s %6s %9s %9s %8s\n" "$step" "$pages" "$ot" "$om" \
      "$(awk -v a="$ot" -v b="$pt" 'BEGIN { printf "%.2f", a / b }')"
  done
done
for step in colorbar cuttermarks headerfooter; do
  awk -v a="${t[$step-2000]}" -v b="${t[$step-10000]}" -v s="$step" \
    'BEGIN { printf "growth %-12s 2,000 -> 10,000 pages: %.1fx (linear is 5x)\n", s, (a > 0 ? b / a : 0) }'
done
