#!/usr/bin/env bash
# Checks that a plug-in library shows the host nothing but its entry points:
# every other symbol of the program and of the framework inside it stays
# hidden, and no symbol is bound STB_GNU_UNIQUE. A host that loads the VST3
# and the LV2 into one process would otherwise have the dynamic linker join
# their symbols: the unique ones (function-local statics of templates, such as
# the holders of shared resources) across separately loaded libraries, so one
# format would draw with, and later crash on, objects the other one built.
#
#   check-plugin-exports.sh <library> <entry point>...
set -euo pipefail

usage() {
    [ -n "${1:-}" ] && echo "check-plugin-exports.sh: $1" >&2
    echo "usage: tests/host/check-plugin-exports.sh <library> <entry point>..." >&2
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}" >&2
    exit 2
}

for arg in "$@"; do
    case "$arg" in
        --help | -h) usage ;;
        -*) usage "unknown option: $arg" ;;
    esac
done
[ $# -ge 2 ] || usage "takes a library and at least one entry point"

library="$1"
shift

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

command -v readelf >/dev/null || fail "readelf is missing (Debian package binutils)"
[ -f "$library" ] || fail "no library at $library"

symbols="$(readelf -W --dyn-syms "$library")" || fail "readelf cannot read $library"

# Columns: Num: Value Size Type Bind Vis Ndx Name; defined ones have a section.
unique="$(awk '$5 == "UNIQUE" { print $8 }' <<<"$symbols" | c++filt)"
[ -z "$unique" ] || fail "$(basename "$library") binds $(wc -l <<<"$unique") symbols STB_GNU_UNIQUE, among them:
$(head -n 10 <<<"$unique")"

exported="$(awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" { sub(/@.*/, "", $8); print $8 }' <<<"$symbols" | sort -u)"
expected="$(printf '%s\n' "$@" | sort -u)"
extra="$(comm -23 <(echo "$exported") <(echo "$expected") | c++filt)"
missing="$(comm -13 <(echo "$exported") <(echo "$expected"))"
[ -z "$missing" ] || fail "$(basename "$library") does not export: $missing"
[ -z "$extra" ] || fail "$(basename "$library") exports $(wc -l <<<"$extra") symbols besides its entry points, among them:
$(head -n 10 <<<"$extra")"
echo "$(basename "$library") exports its entry points alone: $*"
