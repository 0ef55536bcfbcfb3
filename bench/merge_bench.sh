#!/usr/bin/env bash
# Merge through `tavelkin impose` next to `qpdf --empty --pages f1 f2 ...
# -- out` on the same files: 40 and 160 books of 100 pages, and 1,000
# one-page files. Prints the best time of three runs and the peak memory
# of each, our time as a multiple of qpdf's, the depth of our output's page
# tree (levels, the page included), and how our time grows from 40 to 160
# books (4x the pages: linear is 4x).
# Usage: bench/merge_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours="$(pwd)/$build/cli/src/tavelkin"
bench="$(pwd)/bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source bench/timing.sh
RUNS=${RUNS:-3}

# Levels on the longest path of a file's page tree, the page included,
# as qpdf reads it.
depth() {
  qpdf --json=2 --json-key=qpdf "$1" | python3 -c '
import json, sys
objects = json.load(sys.stdin)["qpdf"][1]
value = lambda ref: objects["obj:" + ref]["value"]
root = value(objects["trailer"]["value"]["/Root"])["/Pages"]
deepest, todo = 0, [(root, 1)]
while todo:
    ref, level = todo.pop()
    kids = value(ref).get("/Kids")
    if kids is None:
        deepest = max(deepest, level)
        continue
    todo.extend((kid, level + 1) for kid in (value(kids) if isinstance(kids, str) else kids))
print(deepest)'
}

cd "$work"
printf '[{"kind": "Merge"}]' > merge.json
python3 "$bench/make_book.py" 100 book.pdf
python3 "$bench/make_book.py" 1 page.pdf
for i in $(seq -w 1 160); do cp book.pdf "b$i.pdf"; done
for i in $(seq -w 1 1000); do cp page.pdf "p$i.pdf"; done

printf "%-22s %9s %9s %7s %9s %9s %7s\n" job "ours ms" "qpdf ms" ratio "ours KiB" "qpdf KiB" levels
declare -A mine
row() {
  local job=$1
  shift
  # Neither tool writes over a file it did not make: each run removes it first.
  read -r ot om < <(measure sh -c 'rm -f out.pdf; exec "$0" impose -j merge.json "$@" -o out.pdf' \
    "$ours" "$@")
  qpdf --check out.pdf >/dev/null 2>&1 || echo "qpdf --check complains about ours ($job)"
  local levels
  levels=$(depth out.pdf)
  read -r qt qm < <(measure sh -c 'rm -f q.pdf; exec qpdf --empty --pages "$@" -- q.pdf' qpdf "$@")
  mine[$job]=$ot
  printf "%-22s %9s %9s %7s %9s %9s %7s\n" "$job" "$ot" "$qt" \
    "$(awk -v a="$ot" -v b="$qt" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" "$om" "$qm" \
    "$levels"
}
row "40 x 100 pages" $(ls b*.pdf | head -n 40)
row "160 x 100 pages" b*.pdf
row "1,000 x 1 page" p*.pdf
awk -v a="${mine[40 x 100 pages]}" -v b="${mine[160 x 100 pages]}" \
  'BEGIN { printf "growth of ours, 40 -> 160 books: %.1fx (linear is 4x)\n", (a > 0 ? b / a : 0) }'
