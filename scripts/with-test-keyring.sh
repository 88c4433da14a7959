#!/bin/sh
# Runs a command inside a private D-Bus session with a fresh, unlocked GNOME
# Keyring (Secret Service), in a throw-away home directory:
#   scripts/with-test-keyring.sh COMMAND [ARGS...]
# The session bus, the keyring daemon and the directory go away afterwards.
set -eu
if [ "$#" -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
fi
for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$0: $tool is not installed (see scripts/install-deps.sh)" >&2
        exit 1
    fi
done

base=$(mktemp -d "${TMPDIR:-/tmp}/tavri-keyring.XXXXXX")
trap 'rm -rf "$base"' EXIT INT TERM
mkdir -p "$base/home" "$base/data" "$base/config" "$base/cache" "$base/run"
chmod 700 "$base/run"
export HOME="$base/home" XDG_DATA_HOME="$base/data" XDG_CONFIG_HOME="$base/config" \
       XDG_CACHE_HOME="$base/cache" XDG_RUNTIME_DIR="$base/run"

status=0
dbus-run-session -- sh -c '
    printf %s test-keyring-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$@"' sh "$@" || status=$?
exit "$status"
