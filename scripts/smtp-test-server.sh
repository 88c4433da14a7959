#!/usr/bin/env bash
# Starts or stops the SMTP test server (scripts/smtp-test-server.py) for the
# sending integration tests. The server picks free loopback ports and writes
# them to STATE_DIR/state.json; the tests read that file.
# Usage: smtp-test-server.sh start STATE_DIR | stop STATE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=${1:?usage: smtp-test-server.sh start|stop STATE_DIR}
state=${2:?usage: smtp-test-server.sh start|stop STATE_DIR}

stop_server() {
  if [ -f "$state/server.pid" ]; then
    pid=$(cat "$state/server.pid")
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$state/server.pid"
  fi
}

case $action in
  start)
    stop_server
    rm -rf "$state/mail" "$state"/commands-*.log "$state/state.json"
    mkdir -p "$state"
    "$here/make-test-certs.sh" "$state/certs"
    # Own session and no inherited descriptors, so CTest does not wait on it.
    setsid /usr/bin/python3 "$here/smtp-test-server.py" --state-dir "$state" --certs "$state/certs" \
      </dev/null >"$state/server.log" 2>&1 &
    echo $! >"$state/server.pid"
    for _ in $(seq 200); do
      [ -f "$state/state.json" ] && exit 0
      if ! kill -0 "$(cat "$state/server.pid")" 2>/dev/null; then
        echo "SMTP test server exited:" >&2; cat "$state/server.log" >&2; exit 1
      fi
      sleep 0.1
    done
    echo "SMTP test server did not start in time" >&2
    stop_server
    exit 1
    ;;
  stop)
    stop_server
    ;;
  *)
    echo "usage: smtp-test-server.sh start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
