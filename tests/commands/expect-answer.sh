#!/usr/bin/env bash
# Runs one command in an empty folder with a temporary home and checks its
# answer: the exit code, a pattern its output (stdout and stderr, read as one
# text, so . matches line ends too) must hold, and that it wrote nothing into
# the folder (an answer does none of the command's work).
#
#   expect-answer.sh <exit code> <extended regex> <command> [arguments]
set -uo pipefail

if [ $# -lt 3 ]; then
    echo "usage: expect-answer.sh <exit code> <extended regex> <command> [arguments]" >&2
    exit 2
fi
expected="$1"
pattern="$2"
shift 2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/cwd"
output="$(cd "$work/cwd" && HOME="$work/home" "$@" 2>&1 </dev/null)"
code=$?
# A debug build of the framework prints its version before anything else.
output="${output#JUCE v*$'\n'}"

failed=0
if [ "$code" -ne "$expected" ]; then
    echo "exit code $code, expected $expected"
    failed=1
fi
if ! grep -Ezq -- "$pattern" <<<"$output"; then
    echo "the output does not match: $pattern"
    failed=1
fi
if [ -n "$(ls -A "$work/cwd")" ]; then
    echo "it wrote into its folder: $(ls -A "$work/cwd" | tr '\n' ' ')"
    failed=1
fi
if [ "$failed" -ne 0 ]; then
    echo "--- $* said:"
    printf '%s\n' "$output" | head -n 40
fi
exit "$failed"
