#!/bin/sh
# Runs a command with two tiny file systems of its own, in a private mount
# namespace that disappears with it:
#   $TAVRI_SMALL_TMPFS/full      a 256 KiB tmpfs (fills up quickly)
#   $TAVRI_SMALL_TMPFS/readonly  a read-only tmpfs
# Needs the right to create a mount namespace (root); exits 77 (skipped)
# when it cannot.
set -eu
if [ "$#" -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
fi
if ! unshare -m true 2>/dev/null; then
    echo "$0: cannot create a mount namespace here; skipping" >&2
    exit 77
fi
base=$(mktemp -d "${TMPDIR:-/tmp}/tavri-tmpfs.XXXXXX")
trap 'rm -rf "$base"' EXIT INT TERM
status=0
unshare -m sh -c '
    set -e
    mount --make-rprivate / 2>/dev/null || true
    base=$1
    shift
    mkdir -p "$base/full" "$base/readonly"
    mount -t tmpfs -o size=256k,mode=0755 tmpfs "$base/full"
    mount -t tmpfs -o size=64k,mode=0755 tmpfs "$base/readonly"
    mount -o remount,ro "$base/readonly"
    TAVRI_SMALL_TMPFS=$base exec "$@"' sh "$base" "$@" || status=$?
exit "$status"
