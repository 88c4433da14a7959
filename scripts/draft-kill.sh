#!/usr/bin/env bash
# Types into the composer in a process of its own, kills it with SIGKILL a few
# seconds (2.5 to 4) after the typing stopped, and checks that the next start
# finds everything typed so far in its one draft in "Rascunhos"; ROUNDS times
# (default 4), each round reopening the draft and typing more, for at most
# SECONDS (default 120). The profile is a throw-away directory.
# Usage: scripts/draft-kill.sh TYPIST [ROUNDS] [SECONDS]
set -euo pipefail
typist=$1
rounds=${2:-4}
seconds=${3:-120}
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_DOCUMENTS_DIR=$work/documents
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_DOCUMENTS_DIR"
deadline=$((SECONDS + seconds))
for round in $(seq 1 "$rounds"); do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "time is up after $((round - 1)) rounds" >&2
    exit 1
  fi
  coproc TYPIST { exec "$typist" type "$round"; }
  pid=$TYPIST_PID
  line=
  if ! read -r -t 60 line <&"${TYPIST[0]}" || [ "$line" != typed ]; then
    echo "round $round: the typist did not finish typing" >&2
    exit 1
  fi
  # 2.5 to 4 seconds after the last key.
  sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 2.5 + (r % 151) / 100 }')"
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  if ! "$typist" check "$round"; then
    echo "round $round: the draft was not there after the kill" >&2
    exit 1
  fi
  echo "round $round: killed, draft whole"
done
echo "$rounds kills, every draft whole"
