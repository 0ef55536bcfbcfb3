#!/usr/bin/env bash
# Peak memory and time of the heavy jobs through `tavelkin impose` on books
# whose every page carries its own 100 KB image, not compressed (made by
# bench/make_image_book.py): Booklet, Grid 8-up, Cards 10-up, NupBook 4-up,
# a Split into parts of 1, a reverse (Shuffle) and a Merge of two books,
# next to qpdf doing the Split (--split-pages), the reverse (--pages . z-1)
# and the Merge (--empty --pages) on the same books. Beside each figure
# stands the budget a run keeps to: 40 MB and 12 KB for each page of the
# job (the pages of every input). With BASELINE=/path/to/tavelkin the same
# jobs also run through that build, for a before-and-after comparison.
# Not a test: run it by hand after a build.
# Usage: bench/memory_bench.sh [BUILD_DIR]
#   PAGES="2000 8000" (the book sizes), RUNS=1 (best time of that many),
#   BOOKS=folder (keeps the books there between runs: an 8,000-page book is
#   800 MB and takes minutes to write).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
ours="$root/$build/cli/src/tavelkin"
baseline=${BASELINE:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
books=${BOOKS:-$work}
mkdir -p "$books"

steps() {  # the steps file of a job
  case $1 in
    booklet) cat "$root/examples/booklet-a5-sra3.json" ;;
    grid8) echo '[{"kind": "Grid", "paperWidth": 1680.0, "paperHeight": 1190.0, "center": false,
      "leftMargin": 0.0, "topMargin": 0.0, "verticalGutterWidth": 0.0, "columns": 4, "rows": 2,
      "doubleSided": false, "cropMarks": false, "centerMarks": false, "lineLength": 18.0,
      "lineThickness": 0.25, "lineDistance": 6.0, "fourColorBlack": false,
      "bleeds": "noBleeds", "fixedBleedLeft": 0.0, "fixedBleedTop": 0.0}]' ;;
    cards) cat "$root/examples/cards-10up-sra3.json" ;;
    nupbook4) cat "$root/examples/nupbook-4up.json" ;;
    split1) echo '[{"kind": "Split", "chunkSize": 1}]' ;;
    reverse) cat "$root/examples/reverse.json" ;;
    merge2) cat "$root/examples/merge-files.json" ;;
  esac
}

# Runs a command in a fresh folder `out` (not timed); prints the best wall
# time of $RUNS runs in seconds and the largest peak resident memory in MB.
measure() {
  local best=999999 peak=0 start end s m
  for _ in $(seq "${RUNS:-1}"); do
    rm -rf "$work/out" && mkdir "$work/out"
    # A Split writes its parts beside its input: a link to the book in out/.
    [[ ${link_book:-} ]] && ln -s "$link_book" "$work/out/book.pdf"
    start=$(date +%s%N)
    if ! /usr/bin/time -f "%M" -o "$work/mem" "$@" >/dev/null 2>"$work/err"; then
      echo "failed failed"; sed 's/^/  /' "$work/err" >&2; return
    fi
    end=$(date +%s%N)
    s=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.2f", ns / 1e9 }')
    awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }' && best=$s
    m=$(( $(tail -n 1 "$work/mem") / 1024 ))
    (( m > peak )) && peak=$m
  done
  rm -rf "$work/out"
  echo "$best $peak"
}

printf "%-8s %5s | %7s %7s | %7s %7s | %7s %7s | %6s\n" job pages ours-s ours-MB \
  base-s base-MB qpdf-s qpdf-MB budget
for pages in ${PAGES:-2000 8000}; do
  book="$books/images$pages.pdf"
  [[ -s $book ]] || python3 "$root/bench/make_image_book.py" "$pages" "$book"
  for job in booklet grid8 cards nupbook4 split1 reverse merge2; do
    steps "$job" > "$work/$job.json"
    inputs=("$book")
    [[ $job == merge2 ]] && inputs=("$book" "$book")
    job_pages=$(( pages * ${#inputs[@]} ))
    budget=$(( 40 + job_pages * 12 / 1024 ))
    link_book=
    args=(impose -j "$work/$job.json" -o "$work/out/result.pdf" "${inputs[@]}")
    if [[ $job == split1 ]]; then
      link_book=$book
      args=(impose -j "$work/$job.json" "$work/out/book.pdf")
    fi
    read -r t m < <(measure "$ours" "${args[@]}")
    bt=-; bm=-
    [[ -n $baseline ]] && read -r bt bm < <(measure "$baseline" "${args[@]}")
    link_book=
    qt=-; qm=-
    case $job in
      split1) read -r qt qm < <(measure qpdf --split-pages "$book" "$work/out/part.pdf") ;;
      reverse) read -r qt qm < <(measure qpdf "$book" --pages . z-1 -- "$work/out/result.pdf") ;;
      merge2) read -r qt qm < <(measure qpdf --empty --pages "$book" "$book" -- "$work/out/result.pdf") ;;
    esac
    printf "%-8s %5s | %7s %7s | %7s %7s | %7s %7s | %6s\n" "$job" "$job_pages" "$t" "$m" \
      "$bt" "$bm" "$qt" "$qm" "$budget"
  done
done
echo "(s: wall clock; MB: peak resident memory; budget: 40 MB + 12 KB a page of the job, in MB)"
