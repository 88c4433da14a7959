#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each named
# target (default: all of fuzz/targets.cmake) for SECONDS (default 60), one
# after the other, with a lowered priority. Not part of the test run: the
# seeds and regression cases are replayed by the fuzz-replay tests instead.
# New corpus entries stay in build-fuzz/fuzz-corpus/<target>; crashes, hangs
# and leaks land in build-fuzz/fuzz-artifacts/<target> (never in the working
# directory). A crash found becomes
# a file in fuzz/regressions/<target> together with its fix.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
"$root/scripts/install-deps.sh"
if ! command -v clang++ >/dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get install -y -q --no-install-recommends clang
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(sed -n '/^set(TAVRI_FUZZ_TARGETS$/,/)/p' "$root/fuzz/targets.cmake" | grep -o '[a-z_]*_fuzz')
fi
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTAVRI_BUILD_FUZZ=ON \
  -DTAVRI_BUILD_APP=OFF -DTAVRI_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}" --target "${targets[@]}"
# ASan's default 256 MB quarantine of freed memory, spread over the size
# classes of ever larger inputs, makes a long run's resident memory climb
# for hours although the code under test keeps nothing (see HeapWatch in
# fuzz/fuzz_support.h); a smaller quarantine keeps the runs within bounds.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$target
  artifacts=$build/fuzz-artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  cp -n "$root"/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  max_len=65536
  case $target in
    imap_framing_fuzz|imap_line_reader_fuzz) max_len=16384 ;;
    attachment_name_fuzz|mail_dates_fuzz|header_decoding_fuzz) max_len=4096 ;;
  esac
  echo "== $target for ${seconds}s"
  nice -n 10 "$build/fuzz/$target" -max_len=$max_len -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" \
    2>&1 | tee "$build/fuzz-artifacts/$target.log" | grep -E '^#[0-9]+ *(DONE|INITED)|ERROR|SUMMARY|stat::' || true
done
