#!/usr/bin/env bash
# Split through `tavelkin impose` next to `qpdf --split-pages` doing the
# same job on the same generated books of 2,000 and 8,000 pages: parts of 1,
# 10 and 100 pages, every part written to its own file. Prints the best time
# of $RUNS runs (default 3) and the peak memory of each, our time over
# qpdf's, and how our time grows from 2,000 to 8,000 pages (linear is 4x).
# "flat" is the 8,000-page book with all its pages under the root node.
# Both programs run pinned to the same two cores (CORES, default the first
# two this shell may use; CORES= runs unpinned), so a busy machine slows
# both alike.
# Usage: bench/split_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
ours="$root/$build/cli/src/tavelkin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
if [[ -z "${CORES+set}" ]]; then
  CORES=$(taskset -cp $$ 2>/dev/null | awk -F': ' '{ print $2 }' | tr ',' '\n' |
    awk -F- '{ if (NF == 2) { for (i = $1; i <= $2; ++i) print i } else print $1 }' |
    head -n 2 | paste -sd, -)
fi
pin=()
[[ -n "$CORES" ]] && command -v taskset >/dev/null && pin=(taskset -c "$CORES")

# Best of $RUNS runs: the wall-clock time, the processor time (user and
# system) and the system time alone in milliseconds, and the peak resident
# memory in KiB; every run
# starts with a folder `out` holding only the input (no tool here writes
# over a file it did not make), which is not timed. On a busy machine the
# processor times are the steadier figures.
measure() {
  local input=$1 best=999999999 cpu=999999999 sys=999999999 peak=0 start end us c s m
  shift
  for _ in $(seq "${RUNS:-3}"); do
    rm -rf out && mkdir out && cp "$input" out/book.pdf
    start=$(date +%s%N)
    "${pin[@]}" /usr/bin/time -f "%M %U %S" -o mem "$@" >/dev/null
    end=$(date +%s%N)
    us=$(( (end - start) / 1000 ))
    (( us < best )) && best=$us
    read -r m c s < <(tail -n 1 mem |
      awk '{ printf "%d %d %d\n", $1, ($2 + $3) * 1000, $3 * 1000 }')
    (( c < cpu )) && cpu=$c
    (( s < sys )) && sys=$s
    (( m > peak )) && peak=$m
  done
  rm -rf out
  awk -v us="$best" -v c="$cpu" -v s="$sys" -v m="$peak" \
    'BEGIN { printf "%.1f %d %d %s\n", us / 1000, c, s, m }'
}

python3 "$root/bench/make_book.py" 2000 book2000.pdf
python3 "$root/bench/make_book.py" 8000 book8000.pdf
python3 "$root/bench/make_book.py" 8000 flat8000.pdf --fanout flat

[[ ${#pin[@]} -gt 0 ]] && echo "(both pinned to cores $CORES)"
printf "%-5s %5s %5s | %8s %8s %6s %8s | %8s %8s %6s %8s | %6s %6s\n" book pages parts ours-ms \
  ours-cpu sys ours-KiB qpdf-ms qpdf-cpu sys qpdf-KiB ratio cpu
declare -A mine
for chunk in 1 10 100; do
  printf '[{"kind": "Split", "chunkSize": %s}]' "$chunk" > split.json
  for book in book2000 book8000 flat8000; do
    pages=${book//[a-z]/}
    read -r t c s m < <(measure "$book.pdf" "$ours" impose -j split.json out/book.pdf)
    read -r qt qc qs qm < <(measure "$book.pdf" qpdf --split-pages="$chunk" out/book.pdf \
      out/part.pdf)
    printf "%-5s %5s %5s | %8s %8s %6s %8s | %8s %8s %6s %8s | %5.2fx %5.2fx\n" \
      "${book//[0-9]/}" "$pages" "$chunk" "$t" "$c" "$s" "$m" "$qt" "$qc" "$qs" "$qm" \
      "$(awk -v a="$t" -v b="$qt" 'BEGIN { print a / b }')" \
      "$(awk -v a="$c" -v b="$qc" 'BEGIN { print a / (b > 0 ? b : 1) }')"
    mine[$book-$chunk]=$t
    mine[cpu-$book-$chunk]=$c
  done
done
echo "(ms: wall clock, cpu: user + system, sys: system alone; ratio: ours over qpdf's;"
echo " both write every part)"
for chunk in 1 10 100; do
  awk -v a="${mine[book2000-$chunk]}" -v b="${mine[book8000-$chunk]}" \
    -v ca="${mine[cpu-book2000-$chunk]}" -v cb="${mine[cpu-book8000-$chunk]}" -v c="$chunk" \
    'BEGIN { printf "growth of ours, parts of %s, 2,000 -> 8,000 pages: %.1fx (cpu %.1fx; linear is 4x)\n", c, b / a, cb / ca }'
done
