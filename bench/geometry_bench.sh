#!/usr/bin/env bash
# The geometry steps through `tavelkin impose` over every page of generated
# books of 2,000 and 10,000 pages: Rotate by 45 degrees, Resize to A4 with
# a bleed, and Nudge (a shift and a turn). Prints the best time of five
# runs and the peak memory of each, how both grow from 2,000 to 10,000
# pages, and, as a floor for reading and writing the same book, qpdf
# turning every page by a quarter turn (/Rotate only).
# Usage: bench/geometry_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours="$(pwd)/$build/cli/src/tavelkin"
bench=$(pwd)/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$bench/timing.sh"
cd "$work"

printf '[{"kind": "Rotate", "degrees": 45, "pageRange": ""}]' > rotate.json
printf '[{"kind": "Resize", "paperWidth": 595, "paperHeight": 842, "preserveAspectRatio": true, "pageRange": "", "bleeds": 9}]' > resize.json
printf '[{"kind": "Nudge", "nudges": [{"action": {"kind": "translate", "x": 5, "y": 7}, "pageRange": ""}, {"action": {"kind": "rotate", "degrees": 2}, "pageRange": "odd"}]}]' > nudge.json

# Every run writes a new out.pdf: the program never writes over a file.
fresh() { rm -f out.pdf; exec "$@"; }
export -f fresh

printf "%-7s %6s %-5s %10s %10s\n" job pages tool ms KiB
declare -A ms kib
for pages in 2000 10000; do
  python3 "$bench/make_book.py" "$pages" book.pdf
  for job in rotate resize nudge; do
    read -r t m < <(measure bash -c "fresh '$ours' impose -j $job.json book.pdf -o out.pdf")
    printf "%-7s %6s %-5s %10s %10s\n" "$job" "$pages" ours "$t" "$m"
    ms[$job-$pages]=$t
    kib[$job-$pages]=$m
  done
  read -r t m < <(measure bash -c "fresh qpdf --rotate=+90:1-z book.pdf out.pdf")
  printf "%-7s %6s %-5s %10s %10s\n" quarter "$pages" qpdf "$t" "$m"
done
for job in rotate resize nudge; do
  awk -v a="${ms[$job-2000]}" -v b="${ms[$job-10000]}" -v ma="${kib[$job-2000]}" \
    -v mb="${kib[$job-10000]}" -v j="$job" \
    'BEGIN { printf "%s, 2,000 -> 10,000 pages: time %.1fx (linear is 5x), memory %.1fx\n", j, b / a, mb / ma }'
done
