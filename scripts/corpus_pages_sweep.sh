#!/usr/bin/env bash
# Every page of every clean corpus file copied and imported, rendered at
# 72 dpi (a point a pixel) and compared pixel for pixel with the source:
# the exhaustive form of the ImportPages/CorpusPages tests, which render
# at the lowest resolution that still shows a misplaced page.
# Usage: scripts/corpus_pages_sweep.sh [build-dir] [dpi]   (default: build 72)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
export TAVELKIN_CORPUS_PAGES_DPI=${2:-72}
cmake --build "$build" --target corvel_pdf_tests
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --timeout 1200 -R '^ImportPages/CorpusPages\.'
