#!/bin/sh
# Usage: version_line_check.sh TAVRIMAIL VERSION
# The version answer is exactly one line, ended: "tavrimail VERSION" and LF.
out=$("$1" --version; echo .) || exit 1
expected=$(printf 'tavrimail %s\n.' "$2")
[ "$out" = "$expected" ] && exit 0
printf 'got: ' >&2
printf '%s' "$out" | od -c >&2
exit 1
