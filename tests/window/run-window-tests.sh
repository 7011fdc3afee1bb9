#!/usr/bin/env bash
# Runs the window-test application on a virtual X display of its own, with a
# temporary home folder. Arguments after the binary go to GoogleTest:
#
#   run-window-tests.sh build/release/tests/window/korvane_window_tests --gtest_filter='Popup*'
set -euo pipefail

binary="$1"
shift
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home"

xvfb-run -a -s '-screen 0 1440x900x24' "$binary" "$@"
