#!/usr/bin/env bash
# Builds the libFuzzer target for the message-inspection path with clang and
# runs it for SECONDS (default 60). Not part of the test run.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/scripts/install-deps.sh"
if ! command -v clang++ >/dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get install -y -q --no-install-recommends clang
fi
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTAVRI_BUILD_FUZZ=ON \
  -DTAVRI_BUILD_APP=OFF -DTAVRI_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target message_report_fuzz
corpus=$build/fuzz-corpus
mkdir -p "$corpus"
cp -n "$root"/fuzz/corpus/message_report/* "$corpus"/ 2>/dev/null || true
exec "$build/fuzz/message_report_fuzz" -max_len=65536 -max_total_time="$seconds" "$corpus"
