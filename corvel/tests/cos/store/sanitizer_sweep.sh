#!/usr/bin/env bash
# Builds corvel-probe with clang's AddressSanitizer and
# UndefinedBehaviorSanitizer in its own build folder and runs it over the
# whole corpus: any report of the sanitizers fails the file's run and the
# sweep.
#
# Usage: corvel/tests/cos/store/sanitizer_sweep.sh [--probe-only] [BUILD_DIR [CMAKE_ARG...]]
#   (default BUILD_DIR: build-asan; CMAKE_ARGs are added when configuring it).
#   Without --probe-only the document store's unit tests are built and run
#   under the sanitizers as well.
# The corpus lies in the shared folder: TAVELKIN_SHARED_DIR, else ../shared
# beside the project. A missing corpus folder skips the sweep.
set -euo pipefail
if [ -n "${TAVELKIN_SHARED_DIR:-}" ]; then shared=$(realpath -m "$TAVELKIN_SHARED_DIR"); fi
cd "$(dirname "$0")/../../../.."
shared=${shared:-$(realpath -m ../shared)}
probe_only=0
if [ "${1:-}" = "--probe-only" ]; then probe_only=1; shift; fi
build=${1:-build-asan}
if [ $# -gt 0 ]; then shift; fi
# The sanitizer build is clang's and holds the fuzz targets too (scripts/test
# builds them there). A folder configured with another compiler is
# configured afresh: CMake cannot change the compiler of a configured folder
# and keep its settings.
if [ -f "$build/CMakeCache.txt" ] \
    && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$build/CMakeCache.txt"; then
  echo "$build was configured with another compiler: configuring it again with clang"
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTAVELKIN_SANITIZE=ON -DTAVELKIN_FUZZ=ON -DTAVELKIN_BENCH=OFF \
  -DTAVELKIN_SHARED_DIR="$shared" "$@" >/dev/null
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if [ "$probe_only" = 1 ]; then
  cmake --build "$build" --target corvel-probe
else
  cmake --build "$build" --target corvel-probe corvel_store_tests
  "$build/corvel/tests/corvel_store_tests" --gtest_brief=1
fi
status=0
# With the qpdf comparisons, so that the probe's --stream path runs under
# the sanitizers too (on the encrypted files).
python3 corvel/tests/cos/store/corpus_sweep.py "$build/corvel/tools/corvel-probe" "$shared/corpus/qpdf" \
  || status=$?
if [ "$status" = 77 ]; then exit 0; fi
exit "$status"
