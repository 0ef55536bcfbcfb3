#!/usr/bin/env bash
# Object parser throughput on a 2,000-page file made with qpdf, next to
# `qpdf --check` on the same file as a reference figure.
# Usage: bench/parse_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
corpus=../shared/corpus/qpdf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 182 copies of an 11-page file: 2,002 pages, objects written one per block
# and no object streams, so the benchmark finds every object by its line.
args=()
for _ in $(seq 182); do args+=("$corpus/11-pages.pdf"); done
qpdf --empty --pages "${args[@]}" -- "$work/big-packed.pdf"
qpdf --qdf --object-streams=disable "$work/big-packed.pdf" "$work/big.pdf"
size=$(stat -c %s "$work/big.pdf")
echo "file: $((size / 1024)) KiB, $(qpdf --show-npages "$work/big.pdf") pages"

TAVELKIN_BENCH_PDF="$work/big.pdf" "$build/bench/parse_bench" --benchmark_filter=BM_ParseIndirectObjects

start=$(date +%s.%N)
qpdf --check "$work/big.pdf" >/dev/null
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v b="$size" \
  'BEGIN { t = e - s; printf "qpdf --check: %.1f ms, %.1f MB/s over the whole file (reference)\n", t * 1000, b / t / 1e6 }'
