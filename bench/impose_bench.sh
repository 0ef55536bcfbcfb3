#!/usr/bin/env bash
# The page-list steps through `tavelkin impose` next to `qpdf --empty
# --pages` and `mutool merge` doing the same job on the same generated
# books of 2,000 and 10,000 pages: reversing a book, repeating it twice
# ("2*all") and merging two books. Prints the best time of five runs, the
# peak memory and the output size (as a multiple of the input's) of each,
# and how our time grows from 2,000 to 10,000 pages. "reverse-os" reverses
# the book with its objects in object streams.
# Usage: bench/impose_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours="$(pwd)/$build/cli/src/tavelkin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf '[{"kind": "Shuffle", "pageRange": "last-1"}]' > reverse.json
printf '[{"kind": "Shuffle", "pageRange": "2*all"}]' > twice.json
printf '[{"kind": "Merge"}]' > merge.json

# Best of five runs in milliseconds, peak resident memory in KiB, and the
# size of out.pdf; every run starts without out.pdf (no tool here writes
# over a file it did not make).
measure() {
  local best=999999999 start end us
  for _ in 1 2 3 4 5; do
    rm -f out.pdf
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    us=$(( (end - start) / 1000 ))
    (( us < best )) && best=$us
  done
  rm -f out.pdf
  /usr/bin/time -f "%M" -o mem "$@" >/dev/null
  awk -v us="$best" -v m="$(cat mem)" -v s="$(stat -c %s out.pdf)" \
    'BEGIN { printf "%.1f %s %s\n", us / 1000, m, s }'
}

printf "%-8s %6s %-7s %10s %10s %7s\n" job pages tool ms KiB size
declare -A mine
for pages in 2000 10000; do
  python3 "$OLDPWD/bench/make_book.py" "$pages" a.pdf
  cp a.pdf b.pdf
  input=$(stat -c %s a.pdf)
  row() {
    read -r t m s < <(measure "${@:3}")
    printf "%-8s %6s %-7s %10s %10s %6.2fx\n" "$1" "$pages" "$2" "$t" "$m" \
      "$(awk -v s="$s" -v i="$input" 'BEGIN { print s / i }')"
    [ "$2" = ours ] && mine[$1-$pages]=$t
    return 0
  }
  row reverse ours "$ours" impose -j reverse.json a.pdf -o out.pdf
  # The same book with its objects packed in object streams: new numbers
  # stay clear of what the members refer to, which are read for it.
  qpdf --object-streams=generate a.pdf packed.pdf
  row reverse-os ours "$ours" impose -j reverse.json packed.pdf -o out.pdf
  row reverse qpdf qpdf --empty --pages a.pdf z-1 -- out.pdf
  row reverse mutool mutool merge -o out.pdf a.pdf N-1
  row twice ours "$ours" impose -j twice.json a.pdf -o out.pdf
  row twice qpdf qpdf --empty --pages a.pdf 1-z a.pdf 1-z -- out.pdf
  row twice mutool mutool merge -o out.pdf a.pdf 1-N a.pdf 1-N
  row merge ours "$ours" impose -j merge.json a.pdf b.pdf -o out.pdf
  row merge qpdf qpdf --empty --pages a.pdf b.pdf -- out.pdf
  row merge mutool mutool merge -o out.pdf a.pdf b.pdf
done
echo "(size: the output as a multiple of one input book)"
for job in reverse twice merge; do
  awk -v a="${mine[$job-2000]}" -v b="${mine[$job-10000]}" -v j="$job" \
    'BEGIN { printf "growth of ours, %s, 2,000 -> 10,000 pages: %.1fx (linear is 5x)\n", j, b / a }'
done
