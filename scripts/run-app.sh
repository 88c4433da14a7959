#!/usr/bin/env bash
# Builds and starts the application.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$root/build "$root/scripts/build.sh" -DTAVRI_BUILD_BENCH=OFF
exec "$root/build/src/app/tavrimail" "$@"
