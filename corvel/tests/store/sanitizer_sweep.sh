#!/usr/bin/env bash
# Builds corvel-probe with AddressSanitizer and UndefinedBehaviorSanitizer in
# its own build folder and runs it over the whole corpus: any report of the
# sanitizers fails the file's run and the sweep.
#
# Usage: corvel/tests/store/sanitizer_sweep.sh [BUILD_DIR]  (default: build-asan)
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build-asan}
cmake -S . -B "$build" -G Ninja -DTAVELKIN_SANITIZE=ON -DTAVELKIN_BENCH=OFF >/dev/null
cmake --build "$build" --target corvel-probe corvel_store_tests
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$build/corvel/tests/corvel_store_tests" --gtest_brief=1
python3 corvel/tests/store/corpus_sweep.py "$build/corvel/tools/corvel-probe" ../shared/corpus/qpdf --no-qpdf
