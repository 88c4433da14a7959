#!/usr/bin/env bash
# Compares what two builds of tavrimail-tool make of the same inputs, to show
# that a change to the decoders changed no result.
#
#   scripts/compare-decoders.sh OLD_TOOL NEW_TOOL COMMAND:DIR...
#
# COMMAND is inspect, parse-fetch or stored; every file in DIR goes through
# that command of both tools, and any difference in output or exit status is
# printed. Exit status 0 when everything agrees. Useful inputs: the corpus that
# `gmime_baseline_bench --write-corpus DIR` writes, and fuzzing corpora.
set -u
if [ $# -lt 3 ]; then
    echo "usage: $0 OLD_TOOL NEW_TOOL COMMAND:DIR..." >&2
    exit 2
fi
old=$1 new=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
differences=0
files=0
for argument in "$@"; do
    command=${argument%%:*}
    dir=${argument#*:}
    while IFS= read -r -d '' file; do
        files=$((files + 1))
        "$old" "$command" "$file" >"$work/old" 2>&1; old_status=$?
        "$new" "$command" "$file" >"$work/new" 2>&1; new_status=$?
        if [ $old_status -ne $new_status ] || ! cmp -s "$work/old" "$work/new"; then
            differences=$((differences + 1))
            echo "DIFFERS: $command $file (status $old_status -> $new_status)"
            diff <(head -c 20000 "$work/old") <(head -c 20000 "$work/new") | head -20
        fi
    done < <(find "$dir" -type f -print0 | sort -z)
done
echo "$files inputs compared, $differences differ"
[ $differences -eq 0 ]
