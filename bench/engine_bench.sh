#!/usr/bin/env bash
# The imposition engine through `tavelkin impose` next to the Debian
# imposition tools on the same generated A5 book: a 2-up saddle-stitched
# booklet (one saddle, as the peers make it) and an 8-up grid (4 x 2). Prints
# the best time of three runs (one run when it takes over ten seconds), the
# peak memory and the output size (as a multiple of the input's), the ratio
# of our time to the fastest peer's, and how our time grows from 2,000 to
# 10,000 pages, and over the shared corpus the median and 90th percentile
# of our output size as a multiple of the input's. A peer that is not installed is skipped with a line saying
# so; the peers are tools for this benchmark only (apt-get install
# texlive-extra-utils texlive-latex-recommended libpodofo-utils
# bookletimposer).
# Usage: bench/engine_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
ours="$root/$build/cli/src/tavelkin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

crop='"cropMarks": false, "centerMarks": false, "lineLength": 18.0, "lineThickness": 0.25,
  "lineDistance": 6.0, "fourColorBlack": false, "bleeds": "noBleeds", "fixedBleedLeft": 0.0,
  "fixedBleedTop": 0.0'
cat > booklet.json <<JSON
[{"kind": "Booklet", "paperWidth": 840.0, "paperHeight": 595.0, "center": false,
  "leftMargin": 0.0, "topMargin": 0.0, "verticalGutterWidth": 0.0, "sheetsPerSaddle": 0,
  $crop}]
JSON
cat > grid.json <<JSON
[{"kind": "Grid", "paperWidth": 1680.0, "paperHeight": 1190.0, "center": false,
  "leftMargin": 0.0, "topMargin": 0.0, "verticalGutterWidth": 0.0, "columns": 4, "rows": 2,
  "doubleSided": false, $crop}]
JSON

# A 2-up booklet plan for podofoimpose: sheet s shows pages N-2s and 2s+1 on
# its front and 2s+2 and N-2s-1 on its back.
podofo_plan() {
  local n=$1 s
  printf '$PageWidth=840\n$PageHeight=595\n'
  for ((s = 0; s < n / 4; s++)); do
    printf '%d; %d; 0; 0; 0;\n%d; %d; 0; 420; 0;\n' $((n - 2 * s)) $((2 * s + 1)) $((2 * s + 1)) $((2 * s + 1))
    printf '%d; %d; 0; 0; 0;\n%d; %d; 0; 420; 0;\n' $((2 * s + 2)) $((2 * s + 2)) $((n - 2 * s - 1)) $((2 * s + 2))
  done
}

# Best of three runs in milliseconds, peak resident memory in KiB, and the
# size of out.pdf.
measure() {
  local best=999999999 start end us
  for _ in 1 2 3; do
    rm -f out.pdf
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    us=$(( (end - start) / 1000 ))
    (( us < best )) && best=$us
  done
  rm -f out.pdf
  /usr/bin/time -f "%M" -o mem "$@" >/dev/null 2>&1 || true
  awk -v us="$best" -v m="$(cat mem)" -v s="$(stat -c %s out.pdf 2>/dev/null || echo 0)" \
    'BEGIN { printf "%.1f %s %s\n", us / 1000, m, s }'
}

have() { command -v "$1" >/dev/null 2>&1; }

printf "%-8s %6s %-15s %10s %10s %7s\n" job pages tool ms KiB size
declare -A mine best_peer
for pages in 2000 10000; do
  python3 "$root/bench/make_book.py" "$pages" a.pdf 420 595
  input=$(stat -c %s a.pdf)
  podofo_plan "$pages" > plan.txt
  row() {
    local job=$1 tool=$2 t m s start end
    shift 2
    rm -f out.pdf
    start=$(date +%s%N)
    if ! /usr/bin/time -f "%M" -o mem "$@" >/dev/null 2>&1 || [ ! -s out.pdf ]; then
      echo "$job $pages $tool: failed on this input, skipped"
      return 0
    fi
    end=$(date +%s%N)
    # A run of more than ten seconds is measured once.
    if (( (end - start) / 1000000 > 10000 )); then
      read -r t m s < <(awk -v us="$(( (end - start) / 1000 ))" -v m="$(cat mem)" \
        -v s="$(stat -c %s out.pdf)" 'BEGIN { printf "%.1f %s %s\n", us / 1000, m, s }')
    else
      read -r t m s < <(measure "$@")
    fi
    printf "%-8s %6s %-15s %10s %10s %6.2fx\n" "$job" "$pages" "$tool" "$t" "$m" \
      "$(awk -v s="$s" -v i="$input" 'BEGIN { print s / i }')"
    if [ "$tool" = tavelkin ]; then
      mine[$job-$pages]=$t
    elif [ -z "${best_peer[$job-$pages]:-}" ] ||
         awk -v a="$t" -v b="${best_peer[$job-$pages]}" 'BEGIN { exit !(a < b) }'; then
      best_peer[$job-$pages]=$t
    fi
  }
  row booklet tavelkin "$ours" impose -j booklet.json a.pdf -o out.pdf
  if have pdfjam; then
    row booklet pdfjam pdfjam --booklet true --landscape --papersize '{595bp,840bp}' \
      --outfile out.pdf a.pdf
  else
    echo "booklet $pages pdfjam: not installed (texlive-extra-utils), skipped"
  fi
  if have podofoimpose; then
    row booklet podofoimpose podofoimpose a.pdf out.pdf plan.txt
  else
    echo "booklet $pages podofoimpose: not installed (libpodofo-utils), skipped"
  fi
  if have bookletimposer; then
    row booklet bookletimposer bookletimposer -a -o out.pdf a.pdf
  else
    echo "booklet $pages bookletimposer: not installed (bookletimposer), skipped"
  fi
  row grid8 tavelkin "$ours" impose -j grid.json a.pdf -o out.pdf
  if have pdfjam; then
    row grid8 pdfjam pdfjam --nup 4x2 --papersize '{1190bp,1680bp}' --landscape \
      --outfile out.pdf a.pdf
  else
    echo "grid8 $pages pdfjam: not installed (texlive-extra-utils), skipped"
  fi
done
echo "(size: the output as a multiple of the input book)"
for job in booklet grid8; do
  for pages in 2000 10000; do
    if [ -n "${best_peer[$job-$pages]:-}" ]; then
      awk -v a="${mine[$job-$pages]}" -v b="${best_peer[$job-$pages]}" -v j="$job" -v p="$pages" \
        'BEGIN { printf "%s, %s pages: our time / fastest peer = %.2f\n", j, p, a / b }'
    fi
  done
  awk -v a="${mine[$job-2000]}" -v b="${mine[$job-10000]}" -v j="$job" \
    'BEGIN { printf "growth of ours, %s, 2,000 -> 10,000 pages: %.1fx (linear is 5x)\n", j, b / a }'
done
cd "$root"
source bench/corpus_sizes.sh
tavelkin=$ours
echo '[]' > "$work/none.json"
echo "corpus output size / input size:"
corpus_sizes "no step (attached steps only)" "$work/none.json"
corpus_sizes booklet "$work/booklet.json"
corpus_sizes grid8 "$work/grid.json"
