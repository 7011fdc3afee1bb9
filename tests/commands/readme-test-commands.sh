#!/usr/bin/env bash
# Runs the commands with which the README's Tests section runs some of the
# tests, as written there (the build folder given in place of build/release),
# and checks that each selects and passes at least one test, and that the same
# command with a filter that matches nothing fails instead of passing. ctest
# runs on a copy of the build folder's test lists, so that it does not write
# its logs over those of the ctest run this check is part of.
#
#   readme-test-commands.sh <README.md> <build folder>
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: readme-test-commands.sh <README.md> <build folder>" >&2
    exit 2
fi
readme="$1"
build="$(cd "$2" && pwd)"
cd "$(dirname "$readme")"

# The indented lines of the section, as a reader copies them.
commands="$(awk '/^## / { inside = ($0 == "## Tests") } inside && /^    [^ ]/ { sub(/^    /, ""); print }' "$readme")"
if [ -z "$commands" ]; then
    echo "no commands in the README's Tests section"
    exit 1
fi

failed=0
checked=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
lists="$work/build"
(cd "$build" && find . -name CTestTestfile.cmake -not -path './Testing/*') | while IFS= read -r file; do
    mkdir -p "$lists/$(dirname "$file")"
    cp "$build/$file" "$lists/$file"
done
while IFS= read -r command; do
    here="${command//build\/release/$build}"
    case "$command" in
        "cmake --build "*)
            # Not run while the tests run: the target it names must exist.
            target="$(sed -n "s/.*--target \([^ ]*\).*/\1/p" <<<"$command")"
            if ! ninja -C "$build" -t query "$target" >/dev/null 2>&1; then
                echo "no build target '$target': $command"
                failed=1
            fi
            ;;
        *ctest*)
            here="${command//build\/release/$lists}"
            TMPDIR="$work" bash -c "$here" >"$work/out" 2>&1 </dev/null
            code=$?
            if [ "$code" -ne 0 ] || ! grep -Eq 'tests passed, 0 tests failed out of [1-9]' "$work/out"; then
                echo "exit code $code, or it ran no test: $command"
                tail -n 20 "$work/out"
                failed=1
            fi
            checked=$((checked + 1))
            ;;
        *--gtest_filter=*)
            TMPDIR="$work" bash -c "$here" >"$work/out" 2>&1 </dev/null
            code=$?
            if [ "$code" -ne 0 ] || ! grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?\.' "$work/out"; then
                echo "exit code $code, or it ran no test: $command"
                tail -n 20 "$work/out"
                failed=1
            fi
            checked=$((checked + 1))
            ;;
        *)
            echo "a command this check does not know, to be taught: $command"
            failed=1
            continue
            ;;
    esac
    # The same command selecting nothing fails.
    case "$command" in
        *ctest* | *--gtest_filter=*)
            nothing="$(sed -E "s/(-R |--gtest_filter=)'[^']*'/\1'NoSuchTest'/" <<<"$here")"
            if TMPDIR="$work" bash -c "$nothing" >"$work/out" 2>&1 </dev/null; then
                echo "passed though its filter matches no test: $nothing"
                tail -n 20 "$work/out"
                failed=1
            fi
            ;;
    esac
done <<<"$commands"

if [ "$checked" -eq 0 ]; then
    echo "the README's Tests section runs no test"
    failed=1
fi
exit "$failed"
