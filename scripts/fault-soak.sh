#!/usr/bin/env bash
# The long fault soak: the mailbox controller synchronises against Dovecot
# through a loopback proxy that cuts, stalls and delays connections, ROUNDS
# times (default 200) or until SECONDS have passed (default 1800), then once
# without faults; then SENDS messages (default 20) are sent through a proxy
# that cuts each first attempt during the message data, and retried. Prints
# the figures (rounds, faults injected, messages lost and duplicated, pages
# not saved, sends). Not part of the test run; the test run does a few
# rounds of the same test (tests/fault_soak).
# Usage: scripts/fault-soak.sh [ROUNDS] [SENDS] [SECONDS] [SEED]
# BUILD_DIR (default build-rel) is the build directory to build it in.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-200}
sends=${2:-20}
seconds=${3:-1800}
seed=${4:-}
build=${BUILD_DIR:-$root/build-rel}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRI_BUILD_APP=OFF \
    -DTAVRI_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}" --target fault_soak_test

# The same servers, in the same places, as the CTest fixtures start.
dovecot_state=$build/dovecot-state
smtp_state=$build/test-state/smtp-server
stop_servers() {
  "$root/scripts/smtp-test-server.sh" stop "$smtp_state" || true
  "$root/scripts/dovecot-test-server.sh" stop "$dovecot_state" || true
}
trap stop_servers EXIT
"$root/scripts/dovecot-test-server.sh" start "$dovecot_state"
"$root/scripts/smtp-test-server.sh" start "$smtp_state"

export TAVRI_FAULT_SOAK_ROUNDS=$rounds TAVRI_FAULT_SOAK_SENDS=$sends TAVRI_FAULT_SOAK_SECONDS=$seconds
[ -n "$seed" ] && export TAVRI_FAULT_SOAK_SEED=$seed
# The hard bound: the rounds stop starting after SECONDS; the clean
# synchronisation and the sends get ten minutes more.
timeout $((seconds + 600)) "$build/tests/fault_soak/fault_soak_test"
