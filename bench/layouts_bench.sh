#!/usr/bin/env bash
# NupBook and Monkey through `tavelkin impose` on generated books: a
# 4-up NupBook of 2,000 and 4,000 A6 pages, and a Monkey run of 1,000 and
# 2,000 pages of six mixed sizes on SRA3 sheets. Prints the best time of
# three runs, the peak memory and the output size, and how time and memory
# grow when the pages double (about 2x means linear).
# Usage: bench/layouts_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
ours="$root/$build/cli/src/tavelkin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

marks='"cropMarks": false, "centerMarks": false, "lineLength": 0.0, "lineThickness": 0.0,
  "lineDistance": 0.0, "fourColorBlack": false, "bleeds": "noBleeds", "fixedBleedLeft": 0.0,
  "fixedBleedTop": 0.0'
cat > nupbook.json <<JSON
[{"kind": "NupBook", "nup": 4, "binding": "perfect", "bindingGutterWidth": 10.0,
  "bindingGutterCreep": 0.0, "otherGutterWidth": 10.0, "otherGutterCreep": 0.0,
  "creepDir": "outward", "direction": "leftToRight", "leftMargin": 20.0, "topMargin": 20.0,
  "whiteBorder": false, "marksInGutters": false, $marks}]
JSON
cat > monkey.json <<JSON
[{"kind": "Monkey", "paperWidth": 907.0, "paperHeight": 1276.0, "pageOrder": "sequential",
  "doubleSided": false, "repeat": 1, "center": false, "leftMargin": 20.0, "topMargin": 20.0,
  "verticalGutterWidth": 8.0, "horizontalGutterWidth": 8.0, $marks}]
JSON

# A book whose pages take six sizes in turn, each with its own MediaBox.
mixed_book() {
  python3 - "$1" "$2" <<'PY'
import sys
pages, path = int(sys.argv[1]), sys.argv[2]
sizes = [(298, 420), (420, 298), (200, 300), (595, 420), (150, 150), (250, 400)]
out = bytearray(b"%PDF-1.7\n")
offsets = {}
def obj(num, body):
    offsets[num] = len(out)
    out.extend(f"{num} 0 obj\n{body}\nendobj\n".encode())
obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
kids = []
for k in range(pages):
    w, h = sizes[k % len(sizes)]
    text = f"BT /F1 24 Tf 10 {h / 2} Td (Page {k + 1}) Tj ET"
    obj(4 + 2 * k, f"<< /Length {len(text)} >>\nstream\n{text}\nendstream")
    obj(5 + 2 * k, f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {w} {h}] "
                   f"/Contents {4 + 2 * k} 0 R /Resources << /Font << /F1 3 0 R >> >> >>")
    kids.append(f"{5 + 2 * k} 0 R")
obj(2, f"<< /Type /Pages /Count {pages} /Kids [{' '.join(kids)}] >>")
size = 4 + 2 * pages
xref = len(out)
out.extend(f"xref\n0 {size}\n0000000000 65535 f \n".encode())
for n in range(1, size):
    out.extend(f"{offsets[n]:010d} 00000 n \n".encode() if n in offsets else b"0000000000 65535 f \n")
out.extend(f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode())
open(path, "wb").write(out)
PY
}

measure() {
  local best=999999999 start end us
  for _ in 1 2 3; do
    rm -f out.pdf
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    us=$(( (end - start) / 1000 ))
    (( us < best )) && best=$us
  done
  rm -f out.pdf
  /usr/bin/time -f "%M" -o mem "$@" >/dev/null 2>&1
  qpdf --check out.pdf >/dev/null 2>&1 || echo "qpdf --check failed on $*" >&2
  awk -v us="$best" -v m="$(cat mem)" -v s="$(stat -c %s out.pdf 2>/dev/null || echo 0)" \
    'BEGIN { printf "%.1f %s %s\n", us / 1000, m, s }'
}

printf "%-8s %6s %10s %10s %12s\n" job pages ms KiB bytes
declare -A t m
for job in nupbook monkey; do
  for scale in 1 2; do
    if [ $job = nupbook ]; then
      pages=$((2000 * scale))
      python3 "$root/bench/make_book.py" "$pages" in.pdf 298 420
    else
      pages=$((1000 * scale))
      mixed_book "$pages" in.pdf
    fi
    read -r ms kib bytes < <(measure "$ours" impose -j $job.json in.pdf -o out.pdf)
    printf "%-8s %6s %10s %10s %12s\n" $job $pages "$ms" "$kib" "$bytes"
    t[$job-$scale]=$ms
    m[$job-$scale]=$kib
  done
  awk -v a="${t[$job-1]}" -v b="${t[$job-2]}" -v c="${m[$job-1]}" -v d="${m[$job-2]}" -v j=$job \
    'BEGIN { printf "%-8s pages x2: time x%.2f, memory x%.2f\n", j, b / a, d / c }'
done
