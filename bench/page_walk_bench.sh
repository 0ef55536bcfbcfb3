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
  python3 bench/make_book.py "$1" "$3" 612 792 --fanout "$2" \
    --text "BT /F1 24 Tf 72 400 Td (Page {n}) Tj ET" --page-keys " /TrimBox [10 10 602 782]"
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
