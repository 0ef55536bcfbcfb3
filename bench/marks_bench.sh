#!/usr/bin/env bash
# ColorBar, CutterMarks and HeaderFooter over every page of generated books
# of 2,000 and 10,000 pages (bench/make_book.py: inherited MediaBox and
# resources), each run through `tavelkin impose`, next to `qpdf --overlay`
# stamping a one-page PDF onto every page of the same book (the nearest
# outside tool that decorates every page). Prints the best
# time of three runs (one run when it takes over ten seconds) and the peak
# memory, the ratio of our time to the peer's, and the growth from 2,000 to
# 10,000 pages (linear is 5x); then, over the shared corpus, the median and
# 90th percentile of each step's output size as a multiple of its input's
# (ColorBar, CutterMarks after a quarter turn, HeaderFooter), next to that of
# no step at all (every output carries the steps as an attached file).
# Usage: bench/marks_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tavelkin="$build/cli/src/tavelkin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
cat > "$work/rotate-cuttermarks.json" <<'JSON'
[{"kind": "Rotate", "degrees": 90, "pageRange": "all"},
 {"kind": "CutterMarks", "shape": "circle", "size": 8.0, "margin": 4.0,
  "locations": "cornersAndEdges", "spacing": 150.0, "layer": "Regmarks", "pageRange": "",
  "keyMarkLocation": "westNorthWest", "keyMarkDistance": 40.0, "dielines": true,
  "dielinesColor": "#FF00ff", "dielinesLayer": "Die", "side": "inside", "box": "trim"}]
JSON
cat > "$work/headerfooter.json" <<'JSON'
[{"kind": "HeaderFooter", "text": "[file-name] page [page-number:000] of [page-count]",
  "fontName": "Helvetica", "fontSizeInPoints": 9.0, "row": "bottom", "column": "right",
  "alternateSides": true, "margins": 12.0}]
JSON
python3 bench/make_book.py 1 "$work/stamp.pdf" 612 792

source bench/timing.sh
source bench/corpus_sizes.sh
RUNS=${RUNS:-3}
printf "%-14s %6s %9s %9s %8s\n" step pages "ms" "KiB" "vs peer"
declare -A t
for pages in 2000 10000; do
  in="$work/book-$pages.pdf"
  python3 bench/make_book.py "$pages" "$in" 612 792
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
echo '[]' > "$work/none.json"
echo "corpus output size / input size:"
corpus_sizes "no step (attached steps only)" "$work/none.json"
for step in colorbar rotate-cuttermarks headerfooter; do
  corpus_sizes "$step" "$work/$step.json"
done
