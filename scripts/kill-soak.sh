#!/usr/bin/env bash
# Kills a process that keeps saving the message cache with SIGKILL at random
# moments, KILLS times (default 1000) or for at most SECONDS (default 900),
# and checks after every kill that the cache file holds the whole old or the
# whole new text and restores without a lost message; then the same number of
# kills of a process that saves through the saved-state store (journal appends
# and whole writes), checking that each restart finds the last acknowledged
# save (or the one in flight) exactly. Not part of the test run.
# Usage: scripts/kill-soak.sh [KILLS] [SECONDS] [SEED]
# BUILD_DIR (default build-dev) is the build directory to build it in.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kills=${1:-1000}
seconds=${2:-900}
build=${BUILD_DIR:-$root/build-dev}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DTAVRI_BUILD_APP=OFF -DTAVRI_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target storage_kill_soak storage_cache_writer_helper \
  storage_journal_kill_soak storage_journal_writer_helper
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
"$build/tests/storage/storage_kill_soak" "$build/tests/storage/storage_cache_writer_helper" \
  "$work/cache" "$kills" "$seconds" ${3:+"$3"}
"$build/tests/storage/storage_journal_kill_soak" "$build/tests/storage/storage_journal_writer_helper" \
  "$work/journal" "$kills" "$seconds" ${3:+"$3"}
