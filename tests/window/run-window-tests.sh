#!/usr/bin/env bash
# Runs the window-test application on a virtual X display of its own, with a
# temporary home folder. The binary defaults to the Release build's; arguments
# after it go to GoogleTest. A filter that matches no test fails.
#
#   tests/window/run-window-tests.sh
#   tests/window/run-window-tests.sh build/release/tests/window/korvane_window_tests --gtest_filter='WindowTest.*'
set -euo pipefail

usage() {
    [ -n "${1:-}" ] && echo "run-window-tests.sh: $1" >&2
    echo "usage: tests/window/run-window-tests.sh [binary] [--gtest_... arguments]" >&2
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}" >&2
    exit 2
}

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
binary="$root/build/release/tests/window/korvane_window_tests"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    binary="$1"
    shift
fi
for arg in "$@"; do
    case "$arg" in
        --help | -h) usage ;;
        --gtest_*) ;;
        *) usage "not a GoogleTest argument: $arg" ;;
    esac
done
[ -x "$binary" ] || usage "no window-test binary at $binary (cmake --build build/release --target korvane_window_tests)"

# Listing needs no display; GoogleTest itself passes a run of no tests.
listed="$("$binary" --gtest_list_tests "$@")"
if ! grep -q '^  ' <<<"$listed"; then
    echo "run-window-tests.sh: no window test matches $*" >&2
    exit 1
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home"

xvfb-run -a -s '-screen 0 1440x900x24' "$binary" "$@"
