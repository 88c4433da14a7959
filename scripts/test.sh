#!/usr/bin/env bash
# Builds everything with AddressSanitizer/UBSan and runs every test: unit,
# integration (the test servers are started by CTest fixtures), screens and
# the Debian package (a Release build of the app, built by its test). No test
# runs the benchmarks, so they are not built here (see README).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-tests
BUILD_DIR=$build "$root/scripts/build.sh" -DTAVRI_SANITIZE=ON -DTAVRI_BUILD_BENCH=OFF -DTAVRI_TESTS_LINE_TABLES=ON
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
